#include "documents/reading/scalar_resolution.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "documents/scalar_grammar.h"
#include "support/ascii.h"

namespace wexmoor {
namespace {

using scalar_grammar::IntegerBounds;

// The reader's choices within the scalar grammar (documents/scalar_grammar.h),
// each with its reason. Which node a plain scalar becomes reaches the user (a
// record key 123 is an Integer, '123' a String, 1e5 a Real), so they are exact
// and case-sensitive; the writer's style check makes choices of its own.
struct ResolutionChoices {
  // An Integer holds a signed 64-bit value. Beyond it the digits are no
  // integer; they still read as a float text, a Real that keeps them as
  // written, so no digit is lost.
  IntegerBounds<std::uint64_t> integer_bounds;
  // Null and the Booleans by these words alone, in lower case: a key that
  // merely looks like a word ("Null", "True", "yes") stays the name it is.
  std::string_view null_words[2];
  std::string_view true_word;
  std::string_view false_word;
  // Infinity and not-a-number as a float text spells them: a Real keeps its
  // text, so only the spelling counts. The listed words exactly, the dotted
  // ones among them (".NaN" is a text), and the bare words in any case with
  // or without a sign ("NaN", "-Infinity").
  std::string_view listed_float_words[12];
  std::string_view bare_float_words[3];
};

constexpr ResolutionChoices kResolution = {
    .integer_bounds = {.positive = 9223372036854775807ULL, .negative = 9223372036854775808ULL},
    .null_words = {"~", "null"},
    .true_word = "true",
    .false_word = "false",
    .listed_float_words = {".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf",
                           "-.INF", ".nan", ".NAN", "NaN"},
    .bare_float_words = {"inf", "infinity", "nan"},
};

// An integer of `Base` within the bounds above.
template <unsigned Base>
std::optional<std::int64_t> parse_integer(std::string_view text) {
  const auto value = scalar_grammar::integer<std::uint64_t, Base>(text, kResolution.integer_bounds);
  if (!value) return std::nullopt;
  // Negate in unsigned arithmetic so that the magnitude 2^63 maps to INT64_MIN.
  return static_cast<std::int64_t>(value->negative ? 0 - value->magnitude : value->magnitude);
}

bool is_float_text(std::string_view text) {
  if (text.empty()) return false;
  // No listed word is longer than five bytes.
  static_assert([] {
    for (const std::string_view word : kResolution.listed_float_words) {
      if (word.size() > 5) return false;
    }
    return true;
  }());
  if (text.size() <= 5 && scalar_grammar::is_one_of(text, kResolution.listed_float_words)) {
    return true;
  }
  const std::string_view body = scalar_grammar::split_sign(text).body;
  if (body.empty()) return false;
  const char first = body[0];
  // The body holds no second sign here, so it has the grammar that the text has.
  if (is_decimal_digit(first) || first == '.') return scalar_grammar::is_decimal_float(body);
  return scalar_grammar::is_one_of_in_any_case(body, kResolution.bare_float_words);
}

bool is_null_word(std::string_view text) {
  return scalar_grammar::is_one_of(text, kResolution.null_words);
}

Node integer_or(std::optional<std::int64_t> value, Node otherwise) {
  return value ? Node::integer(*value) : otherwise;
}

Node resolve_core_tagged(std::string_view text, std::string_view suffix, ChunkArena* arena) {
  if (suffix == "int") return integer_or(parse_integer<10>(text), Node::bad_value());
  if (suffix == "float") return is_float_text(text) ? Node::real(text, arena) : Node::bad_value();
  if (suffix == "bool") {
    if (text == kResolution.true_word) return Node::boolean(true);
    if (text == kResolution.false_word) return Node::boolean(false);
    return Node::bad_value();
  }
  if (suffix == "null") return is_null_word(text) ? Node::null() : Node::bad_value();
  return Node::string(text, arena);
}

// The number rules after the keyword rules: a base-10 integer, else a float
// text, else a text.
Node resolve_numeric_or_text(std::string_view text, ChunkArena* arena) {
  if (auto value = parse_integer<10>(text)) return Node::integer(*value);
  if (is_float_text(text)) return Node::real(text, arena);
  return Node::string(text, arena);
}

Node resolve_untagged_plain(std::string_view text, ChunkArena* arena) {
  if (text.empty()) return Node::string(text, arena);
  // Dispatch on the first byte so that ordinary words skip every grammar
  // (every rule tried in order instead: the reader 1.05 times the time on 1M
  // records, a whole run 1.05; AMD EPYC).
  switch (text[0]) {
    case '0':
      // Hexadecimal after "0x", octal after "0o", each rest with a sign of its
      // own ("0x-1A" is -26); there is no binary prefix ("0b101" is a text).
      if (text.size() > 1 && text[1] == 'x') {
        if (auto value = parse_integer<16>(text.substr(2))) return Node::integer(*value);
      } else if (text.size() > 1 && text[1] == 'o') {
        if (auto value = parse_integer<8>(text.substr(2))) return Node::integer(*value);
      }
      return resolve_numeric_or_text(text, arena);
    case '+':
      // The rest may carry its own sign: "+-5" is -5.
      if (auto value = parse_integer<10>(text.substr(1))) return Node::integer(*value);
      return resolve_numeric_or_text(text, arena);
    case '~':
      return is_null_word(text) ? Node::null() : Node::string(text, arena);
    case 'n':
      if (is_null_word(text)) return Node::null();
      return resolve_numeric_or_text(text, arena);
    case 't':
      return text == kResolution.true_word ? Node::boolean(true) : Node::string(text, arena);
    case 'f':
      return text == kResolution.false_word ? Node::boolean(false) : Node::string(text, arena);
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '-':
    case '.':
    case 'i':
    case 'I':
    case 'N':
      return resolve_numeric_or_text(text, arena);
    default:
      return Node::string(text, arena);
  }
}

}  // namespace

Node resolve_scalar(std::string_view text, ScalarStyle style, const ScalarTag& tag,
                    ChunkArena* arena) {
  // Checked before the tag, so a quoted "5" tagged "!!int" is still a string.
  if (style != ScalarStyle::Plain) return Node::string(text, arena);
  if (tag.present) {
    if (tag.handle == "!!") return resolve_core_tagged(text, tag.suffix, arena);
    return Node::string(text, arena);
  }
  return resolve_untagged_plain(text, arena);
}

}  // namespace wexmoor
