// Quotes arbitrary bytes and checks the form: one line of valid UTF-8 between
// two quotes; and for UTF-8 input, the forms of its characters one by one in a
// row (each a text too short for the sixteen- and eight-byte loops, so written
// byte by byte). The input comes in a buffer of its own size, so that a loop
// reading past its end trips the address sanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diagnostics/text_forms.h"
#include "support/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string form = wexmoor::quoted(text);
  if (form.size() < 2 || form.front() != '"' || form.back() != '"') std::abort();
  if (form.find('\n') != std::string::npos || !wexmoor::is_valid_utf8(form)) std::abort();
  if (!wexmoor::is_valid_utf8(text)) return 0;
  std::string by_characters = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = wexmoor::utf8_sequence_length(static_cast<unsigned char>(text[at]));
    wexmoor::append_quoted_inner(by_characters, text.substr(at, length));
    at += length;
  }
  by_characters += '"';
  if (by_characters != form) std::abort();
  return 0;
}
