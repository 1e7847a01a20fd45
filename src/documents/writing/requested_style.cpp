#include "documents/writing/requested_style.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "support/ascii.h"

namespace wexmoor {
namespace {

using U128 = unsigned __int128;

constexpr U128 kU128Max = ~U128{0};
constexpr U128 kTwoTo127 = U128{1} << 127;

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

struct Magnitude {
  bool valid = false;  // one or more digits of the base, value below 2^128
  U128 value = 0;
};

// Stops at the first digit that would take the value to 2^128 or beyond, so a long
// run costs no more than the digits that fit.
template <unsigned Base>
Magnitude magnitude_of(std::string_view digits) {
  // value * Base + digit stays below 2^128 exactly when value < kLimit, or value ==
  // kLimit and digit <= kLastDigit.
  constexpr U128 kLimit = kU128Max / Base;
  constexpr unsigned kLastDigit = static_cast<unsigned>(kU128Max % Base);
  if (digits.empty()) return {};
  U128 value = 0;
  for (char c : digits) {
    const int digit = digit_value(c, static_cast<int>(Base));
    if (digit < 0) return {};
    if (value > kLimit || (value == kLimit && static_cast<unsigned>(digit) > kLastDigit)) {
      return {};
    }
    value = value * Base + static_cast<unsigned>(digit);
  }
  return {.valid = true, .value = value};
}

struct SignedText {
  bool negative = false;
  std::string_view body;
};

// Drops one leading "+" or "-".
SignedText split_sign(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    return {.negative = text.front() == '-', .body = text.substr(1)};
  }
  return {.negative = false, .body = text};
}

bool is_null_word(std::string_view text) {
  return is_one_of(text, {"", "~", "null", "Null", "NULL"});
}

bool is_boolean_word(std::string_view text) {
  return is_one_of(text, {"true", "True", "TRUE", "false", "False", "FALSE"});
}

// "0x1F", "+0o17", "-0b101": lower-case prefix letters, at least one digit, and a value
// below 2^128 (at most 2^127 when negative).
bool is_radix_integer(std::string_view text) {
  const SignedText signed_text = split_sign(text);
  const std::string_view body = signed_text.body;
  if (body.size() < 2 || body[0] != '0') return false;
  const std::string_view digits = body.substr(2);
  Magnitude magnitude;
  switch (body[1]) {
    case 'x':
      magnitude = magnitude_of<16>(digits);
      break;
    case 'o':
      magnitude = magnitude_of<8>(digits);
      break;
    case 'b':
      magnitude = magnitude_of<2>(digits);
      break;
    default:
      return false;
  }
  if (!magnitude.valid) return false;
  return !signed_text.negative || magnitude.value <= kTwoTo127;
}

// From -2^127 to 2^128-1.
bool is_decimal_integer(std::string_view text) {
  const SignedText signed_text = split_sign(text);
  const Magnitude magnitude = magnitude_of<10>(signed_text.body);
  if (!magnitude.valid) return false;
  return !signed_text.negative || magnitude.value <= kTwoTo127;
}

bool is_special_float(std::string_view text) {
  return is_one_of(text, {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf",
                          "-.INF", ".nan", ".NaN", ".NAN"});
}

// "00", "0123", "-007": a zero followed by more digits.
bool is_zero_led_run(std::string_view text) {
  const std::string_view body = split_sign(text).body;
  if (body.size() < 2 || body[0] != '0') return false;
  for (char c : body) {
    if (!is_decimal_digit(c)) return false;
  }
  return true;
}

// Sign, digits with at most one point among them (one digit at least), then an
// optional exponent with at least one digit.
bool has_decimal_number_grammar(std::string_view text) {
  std::size_t at = 0;
  const std::size_t end = text.size();
  if (at < end && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t mantissa_digits = 0;
  bool seen_point = false;
  for (; at < end; ++at) {
    if (is_decimal_digit(text[at])) {
      ++mantissa_digits;
    } else if (text[at] == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (mantissa_digits == 0) return false;
  if (at < end && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < end && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t exponent_start = at;
    while (at < end && is_decimal_digit(text[at])) ++at;
    if (at == exponent_start) return false;
  }
  return at == end;
}

// Only called on texts with the decimal number grammar, which strtod reads in full.
bool is_finite_as_double(std::string_view number) {
  std::array<char, 64> small;
  std::string large;
  const char* terminated = nullptr;
  if (number.size() < small.size()) {
    std::memcpy(small.data(), number.data(), number.size());
    small[number.size()] = '\0';
    terminated = small.data();
  } else {
    large.assign(number);
    terminated = large.c_str();
  }
  return std::isfinite(std::strtod(terminated, nullptr));
}

bool is_decimal_float(std::string_view text) {
  return has_decimal_number_grammar(text) && is_finite_as_double(text);
}

}  // namespace

bool resolves_to_non_text(std::string_view text) {
  if (text.empty()) return true;  // the empty null
  // Each word list and number grammar starts with bytes of its own, so the
  // first byte picks the few that can match; most names match none (every
  // grammar tried instead: a 1M run 1.02 times the time, AMD EPYC).
  switch (text.front()) {
    case '~':
    case 'n':
    case 'N':
      return is_null_word(text);
    case 't':
    case 'T':
    case 'f':
    case 'F':
      return is_boolean_word(text);
    case '.':
      return is_special_float(text) || is_decimal_float(text);
    case '+':
    case '-':
      if (is_special_float(text)) return true;
      break;
    default:
      if (!is_decimal_digit(text.front())) return false;
      break;
  }
  // The zero-led run goes before the float so that long runs of zero-led digits
  // never reach strtod.
  return is_radix_integer(text) || is_decimal_integer(text) || is_zero_led_run(text) ||
         is_decimal_float(text);
}

bool holds_unicode_line_separator(std::string_view text) {
  // Both are E2 80 A8 and E2 80 A9; most texts hold no E2 byte at all.
  for (std::size_t at = text.find('\xE2'); at != std::string_view::npos;
       at = text.find('\xE2', at + 1)) {
    if (text.size() - at >= 3 && text[at + 1] == '\x80' &&
        (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

bool is_ascii_line(std::string_view text) {
  const auto stops = [](std::uint64_t word) {
    return (word & kHighBitOfEachByte) | bytes_equal_to(word, '\n');
  };
  const auto goes_on = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\n'; };
  return run_end(text, 0, stops, goes_on) == text.size();
}

RequestedStyle style_by_grammar(std::string_view text) {
  return resolves_to_non_text(text) ? RequestedStyle::SingleQuoted : RequestedStyle::Any;
}

RequestedStyle requested_style(std::string_view text) {
  // libyaml counts U+2028 and U+2029 as line breaks and writes them raw in
  // single-quoted and literal scalars, with indentation after them that a YAML
  // 1.2 reader keeps as content. Double-quoted, they are escaped (\L, \P) on one
  // line and read back unchanged.
  if (holds_unicode_line_separator(text)) return RequestedStyle::DoubleQuoted;
  if (text.find('\n') != std::string_view::npos) return RequestedStyle::Literal;
  return style_by_grammar(text);
}

}  // namespace wexmoor
