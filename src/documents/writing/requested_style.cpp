#include "documents/writing/requested_style.h"

#include "documents/scalar_grammar.h"
#include "support/ascii.h"

namespace wexmoor {
namespace {

using U128 = unsigned __int128;

// The writer's choices within the scalar grammar (documents/scalar_grammar.h),
// each with its reason. A text that a YAML reader of the output would take,
// written plain, for a null, a boolean or a number is single-quoted, so that
// every reader reads a text back. The choices are those of YAML 1.2's core
// schema, widened where readers of other schemas take more. They are not the
// reader's (scalar_resolution.cpp), which decide what this program reads:
// where the two differ, scalar_grammar_test.cpp names the difference.
struct QuotingChoices {
  // Readers that hold integers in up to 128 bits take every integer from
  // -2^127 to 2^128 - 1 for a number. Past that a run of digits is a number
  // only as a decimal float (below). In other bases: hexadecimal, octal and
  // binary, after at most one sign ("-0x1F", "+0b101"), the prefix in lower
  // case ("0X1F" is a text to all of them), as is_radix_integer() reads them.
  scalar_grammar::IntegerBounds<U128> integer_bounds;
  // A decimal float is a number only while its value is finite in double
  // precision: "1e400" and a run of 400 digits read back as texts, so they
  // stay plain. A zero-led run ("007") is quoted at any length: readers that
  // take it for an octal number take it whatever its length.
  bool finite_floats_only;
  // The core schema's words for null (the empty text among them) and for the
  // booleans, in its three spellings each: "yes", "on" and "nULL" stay plain.
  std::string_view null_words[5];
  std::string_view boolean_words[6];
  // The core schema's infinity and not-a-number, dotted, in its spellings:
  // ".NaN" is one of them, although this program's reader takes ".NaN" for a
  // text; and "NaN", "inf" and "nan" are none, although this program's reader
  // takes them for Reals: a reader of the core schema reads them as texts.
  std::string_view special_float_words[12];
};

constexpr QuotingChoices kQuoting = {
    .integer_bounds = {.positive = ~U128{0}, .negative = U128{1} << 127},
    .finite_floats_only = true,
    .null_words = {"", "~", "null", "Null", "NULL"},
    .boolean_words = {"true", "True", "TRUE", "false", "False", "FALSE"},
    .special_float_words = {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf",
                            "-.INF", ".nan", ".NaN", ".NAN"},
};

bool is_null_word(std::string_view text) {
  return scalar_grammar::is_one_of(text, kQuoting.null_words);
}

bool is_boolean_word(std::string_view text) {
  return scalar_grammar::is_one_of(text, kQuoting.boolean_words);
}

bool is_special_float(std::string_view text) {
  return scalar_grammar::is_one_of(text, kQuoting.special_float_words);
}

// After at most one sign, a radix prefix, then the digits of its base and
// nothing else (no second sign), within the bounds.
template <unsigned Base>
bool is_radix_integer_of(const scalar_grammar::SignedText& signed_text) {
  const auto magnitude = scalar_grammar::digits_value<U128, Base>(signed_text.body.substr(2));
  return magnitude && kQuoting.integer_bounds.hold(signed_text.negative, *magnitude);
}

bool is_radix_integer(std::string_view text) {
  const scalar_grammar::SignedText signed_text = scalar_grammar::split_sign(text);
  const std::string_view body = signed_text.body;
  if (body.size() < 2 || body[0] != '0') return false;
  switch (body[1]) {
    case 'x':
      return is_radix_integer_of<16>(signed_text);
    case 'o':
      return is_radix_integer_of<8>(signed_text);
    case 'b':
      return is_radix_integer_of<2>(signed_text);
    default:
      return false;
  }
}

bool is_decimal_integer(std::string_view text) {
  return scalar_grammar::integer<U128, 10>(text, kQuoting.integer_bounds).has_value();
}

bool is_decimal_float(std::string_view text) {
  return scalar_grammar::is_decimal_float(text) &&
         (!kQuoting.finite_floats_only || scalar_grammar::is_finite_as_double(text));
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
  return is_radix_integer(text) || is_decimal_integer(text) ||
         scalar_grammar::is_zero_led_run(text) || is_decimal_float(text);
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
