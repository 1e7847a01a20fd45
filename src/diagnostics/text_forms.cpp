#include "diagnostics/text_forms.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "diagnostics/unicode_tables.h"
#include "support/ascii.h"
#include "support/memory.h"
#include "support/utf8.h"

namespace wexmoor {
namespace {

// Bytes that the quoted form copies unchanged, in whole runs.
constexpr bool is_plain_ascii(char c) {
  return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
}

// The high bit of each byte of `word` that is not plain ASCII; only the lowest
// counts.
constexpr std::uint64_t non_plain_bytes(std::uint64_t word) {
  return (word & kHighBitOfEachByte) | bytes_below(word, 0x20) | bytes_equal_to(word, 0x7F) |
         bytes_equal_to(word, '"') | bytes_equal_to(word, '\\');
}

// The end of the run of plain ASCII that starts at `pos`, eight bytes at a
// time. The quoted form of a 15 MB output text costs 13 instructions a byte
// with it, 22 without; the rest goes to the escapes (a line feed ends every
// line) and the characters outside ASCII.
std::size_t plain_run_end(std::string_view text, std::size_t pos) {
  return run_end(text, pos, non_plain_bytes, is_plain_ascii);
}

void append_escape(std::string& out, char32_t code_point) {
  std::array<char, 8> digits;
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(),
                                    static_cast<std::uint32_t>(code_point), 16);
  out += "\\u{";
  out.append(digits.data(), result.ptr);
  out += '}';
}

// One character that is not plain ASCII.
void append_character(std::string& out, char32_t code_point) {
  switch (code_point) {
    case U'\0':
      out += "\\0";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'"':
      out += "\\\"";
      return;
    case U'\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (is_grapheme_extender(code_point) || !is_printable(code_point)) {
    append_escape(out, code_point);
  } else {
    // Encoded afresh rather than copied, so ill-formed input leaves valid UTF-8 behind.
    append_utf8(out, code_point);
  }
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  std::array<char, std::numeric_limits<Integer>::digits10 + 2> digits;
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

template <typename Item, typename AppendItem>
void append_separated(std::string& out, const Item* first, const Item* last,
                      AppendItem append_item) {
  for (const Item* item = first; item != last; ++item) {
    if (item != first) out += ", ";
    append_item(*item);
  }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  append_quoted_inner(out, text);
  out += '"';
}

void append_quoted_inner(std::string& out, std::string_view text) {
  // Room for an escape in every eighth byte, so that a long text is quoted
  // without growing its copy.
  reserve_large(out, out.size() + text.size() + text.size() / 8 + 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t run_end = plain_run_end(text, pos);
    out.append(text, pos, run_end - pos);
    pos = run_end;
    if (pos == text.size()) break;
    const DecodedCodePoint decoded = decode_utf8(text, pos);
    append_character(out, decoded.code_point);
    pos += decoded.length;
  }
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

void append_decimal(std::string& out, std::uint64_t value) {
  append_integer(out, value);
}
void append_decimal(std::string& out, std::int64_t value) {
  append_integer(out, value);
}

std::string decimal(std::uint64_t value) {
  std::string out;
  append_decimal(out, value);
  return out;
}

std::string decimal(std::int64_t value) {
  std::string out;
  append_decimal(out, value);
  return out;
}

std::string_view boolean_form(bool value) {
  return value ? "true" : "false";
}

std::string record_form(std::string_view name, std::initializer_list<Field> fields) {
  std::string out(name);
  if (fields.size() == 0) return out;
  out += " { ";
  append_separated(out, fields.begin(), fields.end(), [&out](const Field& field) {
    out += field.name;
    out += ": ";
    out += field.form;
  });
  out += " }";
  return out;
}

std::string tuple_form(std::string_view name, std::initializer_list<std::string_view> parts) {
  std::string out(name);
  out += '(';
  append_separated(out, parts.begin(), parts.end(), [&out](std::string_view part) { out += part; });
  out += ')';
  return out;
}

std::string list_form(std::span<const std::string> elements) {
  std::string out = "[";
  append_separated(out, elements.data(), elements.data() + elements.size(),
                   [&out](const std::string& element) { out += element; });
  out += ']';
  return out;
}

std::string map_form(std::span<const std::pair<std::string, std::string>> entries) {
  std::string out = "{";
  append_separated(out, entries.data(), entries.data() + entries.size(),
                   [&out](const std::pair<std::string, std::string>& entry) {
                     out += entry.first;
                     out += ": ";
                     out += entry.second;
                   });
  out += '}';
  return out;
}

}  // namespace wexmoor
