#pragma once
// The buffer libyaml's output is collected in, and its last check before it
// becomes the output text.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "diagnostics/io_error.h"
#include "documents/writer.h"
#include "documents/writing/emitter.h"

namespace wexmoor {

// Appends to `buffer`. Its first growth goes straight to the expected size:
// growing a text of hundreds of megabytes by doubling would hold the old and the
// new storage at once, and touch both. Past the estimate it grows by half.
class OutputBuffer final : public OutputSink {
 public:
  OutputBuffer(std::string& buffer, std::size_t expected_size)
      : buffer_(buffer), expected_size_(expected_size) {}
  std::expected<void, IoError> write(std::string_view bytes) override;

 private:
  std::string& buffer_;
  std::size_t expected_size_;
};

// The writer error for the first ill-formed or unfinished UTF-8 sequence, if any.
std::expected<void, WriterError> check_output_utf8(std::string_view output);

}  // namespace wexmoor
