#pragma once
// The diagnostics folder: how the run writes out what it echoes and what went
// wrong, for the documents and the converter above it, on nothing but support/.
// It holds the text forms of echoes and reports (here, with the Unicode classes
// of the quoted form in unicode_tables.h), the failure value of every console and
// file operation (io_error.h), and the fatal report that ends a failing run
// (fatal_report.h) with the trace of its call stack (stack_trace.h).
//
// Text forms used in console echoes and diagnostics: the quoted form of a text,
// the decimal form of integers, and the record, tuple, list and map debug forms.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace wexmoor {

// The text between double quotes, with escapes for quotes, backslashes, controls,
// non-printable characters and grapheme extenders. The input should be valid UTF-8;
// an ill-formed byte sequence shows as U+FFFD.
std::string quoted(std::string_view text);
// Exact matches for std::string arguments, so that argument-dependent lookup never
// prefers std::quoted (from <iomanip>) at a call that passes a std::string; the
// pointer overload keeps string literals unambiguous.
inline std::string quoted(const std::string& text) {
  return quoted(std::string_view(text));
}
inline std::string quoted(std::string& text) {
  return quoted(std::string_view(text));
}
inline std::string quoted(const char* text) {
  return quoted(std::string_view(text));
}
void append_quoted(std::string& out, std::string_view text);
// The quoted form without its two quotes. Each character is written on its own,
// so the quoted form of a text cut between characters is the pieces' forms one
// after the other.
void append_quoted_inner(std::string& out, std::string_view text);

// Digits without grouping or padding; negative values get a leading "-".
std::string decimal(std::uint64_t value);
std::string decimal(std::int64_t value);
void append_decimal(std::string& out, std::uint64_t value);
void append_decimal(std::string& out, std::int64_t value);

// Other integer types (int, unsigned, long long, ...) without a cast at every call.
template <std::integral Integer>
requires(!std::same_as<Integer, bool>) std::string decimal(Integer value) {
  if constexpr (std::is_signed_v<Integer>) {
    return decimal(static_cast<std::int64_t>(value));
  } else {
    return decimal(static_cast<std::uint64_t>(value));
  }
}

// "true" or "false".
std::string_view boolean_form(bool value);

// A named field of a record form; `form` is already a debug form.
struct Field {
  std::string_view name;
  std::string_view form;
};

// `Name { a: x, b: y }`, or `Name` alone when there are no fields.
std::string record_form(std::string_view name, std::initializer_list<Field> fields);
// `Name(x, y)`.
std::string tuple_form(std::string_view name, std::initializer_list<std::string_view> parts);
// `[x, y]`.
std::string list_form(std::span<const std::string> elements);
// `{k: v, k2: v2}`.
std::string map_form(std::span<const std::pair<std::string, std::string>> entries);

}  // namespace wexmoor
