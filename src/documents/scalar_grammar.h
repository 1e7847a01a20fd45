#pragma once
// The grammar of the numbers and words a plain scalar may spell, for the two
// that ask it: the reader's scalar resolution, which decides the node a plain
// scalar becomes, and the writer's style check, which quotes a text that a
// reader would take for something else. It lives here, beside both, so that
// neither holds a copy of it. What each takes of it (its bounds, its prefixes,
// its words) is its own choice, stated in one table beside its code with the
// reason for each: scalar_resolution.cpp and requested_style.cpp.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "support/ascii.h"

namespace wexmoor::scalar_grammar {

// A text with one leading "+" or "-", if it has one, taken off.
struct SignedText {
  bool negative = false;
  std::string_view body;
};

constexpr SignedText split_sign(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    return {.negative = text.front() == '-', .body = text.substr(1)};
  }
  return {.negative = false, .body = text};
}

// The value of `digits`, one or more digits of Base and nothing else, when it
// fits in Unsigned. It stops at the first digit that would take the value past
// Unsigned's largest, so a long run costs no more than the digits that fit.
template <typename Unsigned, unsigned Base>
constexpr std::optional<Unsigned> digits_value(std::string_view digits) {
  // Not numeric_limits: in standard mode it knows no unsigned __int128.
  constexpr Unsigned kLargest = static_cast<Unsigned>(~Unsigned{0});
  // value * Base + digit fits exactly when value < kLimit, or value == kLimit
  // and digit <= kLastDigit.
  constexpr Unsigned kLimit = kLargest / Base;
  constexpr auto kLastDigit = static_cast<unsigned>(kLargest % Base);
  if (digits.empty()) return std::nullopt;
  Unsigned value = 0;
  for (const char c : digits) {
    const int digit = digit_value(c, static_cast<int>(Base));
    if (digit < 0) return std::nullopt;
    // The value decides first: g++ tests the digit first otherwise, a branch
    // on every digit that the processor cannot foresee (AMD EPYC, 1M records:
    // the reader 1.040 times the time, fastest of 20 alternating reads, median
    // 1.018; 1.7 M more instructions in the reader and 3.7 M in the writer on
    // 100,000 records).
    if (value >= kLimit) [[unlikely]] {
      if (value > kLimit || static_cast<unsigned>(digit) > kLastDigit) return std::nullopt;
    }
    value = value * Base + static_cast<unsigned>(digit);
  }
  return value;
}

// The largest magnitude an integer may have, by its sign.
template <typename Unsigned>
struct IntegerBounds {
  Unsigned positive;
  Unsigned negative;

  constexpr bool hold(bool negative_value, Unsigned magnitude) const {
    return magnitude <= (negative_value ? negative : positive);
  }
};

// An integer's sign and magnitude.
template <typename Unsigned>
struct SignedMagnitude {
  bool negative = false;
  Unsigned magnitude = 0;
};

// An integer of Base: at most one sign, then one or more digits of Base and
// nothing else, its magnitude within `bounds`.
template <typename Unsigned, unsigned Base>
constexpr std::optional<SignedMagnitude<Unsigned>> integer(std::string_view text,
                                                           IntegerBounds<Unsigned> bounds) {
  const SignedText signed_text = split_sign(text);
  const std::optional<Unsigned> magnitude = digits_value<Unsigned, Base>(signed_text.body);
  if (!magnitude || !bounds.hold(signed_text.negative, *magnitude)) return std::nullopt;
  return SignedMagnitude<Unsigned>{signed_text.negative, *magnitude};
}

// A decimal float: an optional sign, digits with at most one "." among or
// around them (one digit at least), then optionally "e" or "E", an optional
// sign and one or more digits; nothing else ("1.5", ".5", "2.", "-1e3", "7").
constexpr bool is_decimal_float(std::string_view text) {
  const std::string_view body = split_sign(text).body;
  std::size_t at = 0;
  std::size_t digits = 0;
  // The digits before and after the point in loops of their own: one loop
  // that watches for the point took 1.2 M more instructions in the reader and
  // 4.6 M more in the writer on 100,000 records.
  while (at < body.size() && is_decimal_digit(body[at])) ++at, ++digits;
  if (at < body.size() && body[at] == '.') {
    ++at;
    while (at < body.size() && is_decimal_digit(body[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at == body.size()) return true;
  if (body[at] != 'e' && body[at] != 'E') return false;
  ++at;
  if (at < body.size() && (body[at] == '+' || body[at] == '-')) ++at;
  const std::size_t exponent_start = at;
  while (at < body.size() && is_decimal_digit(body[at])) ++at;
  return at > exponent_start && at == body.size();
}

// Whether the value of a decimal float, rounded to double precision, is finite
// ("1e400" is not).
bool is_finite_as_double(std::string_view decimal_float);

// A zero-led run: after at most one sign, two or more ASCII digits, the first
// of them "0" ("00", "0123", "-007").
constexpr bool is_zero_led_run(std::string_view text) {
  const std::string_view body = split_sign(text).body;
  if (body.size() < 2 || body[0] != '0') return false;
  for (const char c : body) {
    if (!is_decimal_digit(c)) return false;
  }
  return true;
}

// Whether the text is `lower_word` in any mix of letter case.
constexpr bool equals_in_any_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != lower_word[i]) return false;
  }
  return true;
}

// Whether the text is one of `words`, exactly.
template <std::size_t N>
constexpr bool is_one_of(std::string_view text, const std::string_view (&words)[N]) {
  for (const std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

// Whether the text is one of `lower_words` in any mix of letter case: one
// comparison a word, each with its word's length known where it is made (a
// loop over the words: the reader 1.036 times the time, fastest of 20
// alternating reads of 1M records, median 1.013; 3.2 M more instructions on
// 100,000).
template <std::size_t N>
constexpr bool is_one_of_in_any_case(std::string_view text,
                                     const std::string_view (&lower_words)[N]) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (equals_in_any_case(text, lower_words[I]) || ...);
  }
  (std::make_index_sequence<N>{});
}

}  // namespace wexmoor::scalar_grammar
