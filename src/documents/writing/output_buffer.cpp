#include "documents/writing/output_buffer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "diagnostics/text_forms.h"
#include "support/utf8.h"

namespace wexmoor {

std::expected<void, WriterError> check_output_utf8(std::string_view output) {
  const std::optional<Utf8Error> error = first_utf8_error(output);
  if (!error) return {};
  std::string message;
  // Output ending in "ab" and the bytes E2 82 gives "incomplete utf-8 byte sequence from index 2",
  // with no length.
  if (error->ends_inside_sequence()) {
    message = "incomplete utf-8 byte sequence from index ";
    append_decimal(message, std::uint64_t{error->index});
  } else {
    message = "invalid utf-8 sequence of ";
    append_decimal(message, std::uint64_t{error->length});
    message += " bytes from index ";
    append_decimal(message, std::uint64_t{error->index});
  }
  // Same Error form as a sink failure in EventEmitter::refusal().
  return std::unexpected(WriterError{tuple_form("Error", {quoted(message)})});
}

}  // namespace wexmoor
