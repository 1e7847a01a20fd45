/*
 * Checks how the text, quoting style and tag of a scalar together decide which typed node it
 * becomes. Each test builds a table of texts and expected nodes and passes it to one shared
 * helper, which calls resolve_scalar for each row under a single style and tag and prints both
 * nodes when they differ. The tests go from plain scalars without a tag, through quoted and block
 * styles, to tags that force a type and tags that do not. They share nothing but constants, so
 * they can run in any order.
 */
#include "documents/reading/scalar_resolution.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace wexmoor {
namespace {

// Kind and payload, written out independently of the node echo form so that a
// failure here points at resolution and not at the text forms.
std::string describe(const Node& node) {
  // Real and String show their stored text, Integer its converted value. A real spelled "1.50" is
  // therefore shown apart from "1.5", while the integers "007" and "7" both show as Integer<7>.
  switch (node.kind()) {
    case Kind::Real:
      return "Real<" + std::string(node.scalar_text()) + ">";
    case Kind::Integer:
      return "Integer<" + std::to_string(node.integer_value()) + ">";
    case Kind::String:
      return "String<" + std::string(node.scalar_text()) + ">";
    case Kind::Boolean:
      return node.boolean_value() ? "Boolean<true>" : "Boolean<false>";
    case Kind::Null:
      return "Null";
    // A core tag whose text does not fit it resolves to this kind, as "abc" does under "!!int".
    // Without a tag the same text would be a String.
    case Kind::BadValue:
      return "BadValue";
    // No table here expects a kind beyond the six above, so this text can appear only for the
    // resolved node, not for the expected one.
    default:
      return "other kind";
  }
}

// The text is an owning string with a length of its own, so a row can hold a NUL byte, provided it
// is built with an explicit length.
struct ResolutionCase {
  std::string text;
  Node expected;
};

// Runs one table under one style and one tag. Some tests pass the same table under several tags,
// which is why the failure message names the handle and suffix beside the text.
void expect_resolutions(const std::vector<ResolutionCase>& cases, ScalarStyle style,
                        const ScalarTag& tag) {
  for (const ResolutionCase& item : cases) {
    const Node resolved = resolve_scalar(item.text, style, tag);
    // The check does not abort the loop, so one wrong row still lets the later rows report.
    // Comparing inside EXPECT_TRUE leaves the printing of both nodes to describe().
    EXPECT_TRUE(resolved == item.expected)
        << "text \"" << item.text << "\" (handle \"" << tag.handle << "\", suffix \"" << tag.suffix
        << "\"): got " << describe(resolved) << ", expected " << describe(item.expected);
  }
}

// Used for scalars written without a tag. The tagged rows below set the first member to true, even
// where the handle or the suffix is empty.
constexpr ScalarTag kNoTag{};
// The negative bound lies one further from zero than the positive one, so the tables probe each
// side separately: 9223372036854775808 is out of range, but with a minus sign it fits.
constexpr std::int64_t kMinInteger = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxInteger = std::numeric_limits<std::int64_t>::max();

// The sign stands after the base prefix: "0x-1A" is -(1*16 + 10) = -26. In octal, 21 sevens fill
// 63 bits and give the maximum; a 1 with 21 zeros is 2^63, one too many, yet it fits when negated.
// A leading "+" is taken off and the rest read as a decimal integer that may carry its own sign,
// so "+-5" is -5 and "++5" is 5.
TEST(ScalarResolution, UntaggedPlainPrefixedIntegers) {
  expect_resolutions(
      {
          {"0x1F", Node::integer(31)},
          {"0xff", Node::integer(255)},
          {"0xAbC", Node::integer(2748)},
          {"0x-1A", Node::integer(-26)},
          {"0x+10", Node::integer(16)},
          {"0x7FFFFFFFFFFFFFFF", Node::integer(kMaxInteger)},
          {"0x-8000000000000000", Node::integer(kMinInteger)},
          {"0x8000000000000000", Node::string("0x8000000000000000")},
          {"0x-8000000000000001", Node::string("0x-8000000000000001")},
          {"0o777777777777777777777", Node::integer(kMaxInteger)},
          {"0o1000000000000000000000", Node::string("0o1000000000000000000000")},
          {"0o-1000000000000000000000", Node::integer(kMinInteger)},
          {"0o17", Node::integer(15)},
          {"0o-17", Node::integer(-15)},
          {"0o0", Node::integer(0)},
          {"+5", Node::integer(5)},
          {"+-5", Node::integer(-5)},
          {"++5", Node::integer(5)},
          {"+007", Node::integer(7)},
          {"+9223372036854775807", Node::integer(kMaxInteger)},
      },
      ScalarStyle::Plain, kNoTag);
}

// A failed prefix is no error; the later rules still get the text. "0x8000000000000000" is no
// float text either and ends as a string, while "+9223372036854775808" is one and ends as a real.
// After a leading "+" neither a base prefix nor two further signs are accepted, hence the strings
// for "+0x1F" and "+-+5".
TEST(ScalarResolution, UntaggedPlainPrefixWithoutValidRestFallsThrough) {
  expect_resolutions(
      {
          // Past int64, or not digits of the base: no rule matches but the last.
          {"0x8000000000000000", Node::string("0x8000000000000000")},
          {"0x", Node::string("0x")},
          {"0x1G", Node::string("0x1G")},
          {"0x-", Node::string("0x-")},
          {"0x--1", Node::string("0x--1")},
          {"0x 1", Node::string("0x 1")},
          {"0X1F", Node::string("0X1F")},
          {"0o8", Node::string("0o8")},
          {"0o", Node::string("0o")},
          {"0O17", Node::string("0O17")},
          {"0b101", Node::string("0b101")},
          {"+", Node::string("+")},
          {"+-", Node::string("+-")},
          {"+0x1F", Node::string("+0x1F")},
          {"+-+5", Node::string("+-+5")},
          // "+" then a non-integer rest may still be a float text.
          {"+1.5", Node::real("+1.5")},
          {"+9223372036854775808", Node::real("+9223372036854775808")},
          {"+-1.5", Node::string("+-1.5")},
      },
      ScalarStyle::Plain, kNoTag);
}

// The whole text must equal one of four spellings: a longer word such as "truex" or a leading
// blank prevents the match. Words like "yes" and "off", booleans in YAML 1.1, stay strings.
TEST(ScalarResolution, UntaggedPlainKeywordsAreCaseSensitive) {
  expect_resolutions(
      {
          {"~", Node::null()},
          {"null", Node::null()},
          {"true", Node::boolean(true)},
          {"false", Node::boolean(false)},
          {"Null", Node::string("Null")},
          {"NULL", Node::string("NULL")},
          {"~~", Node::string("~~")},
          {"nul", Node::string("nul")},
          {"nulls", Node::string("nulls")},
          {"True", Node::string("True")},
          {"TRUE", Node::string("TRUE")},
          {"False", Node::string("False")},
          {"yes", Node::string("yes")},
          {"Yes", Node::string("Yes")},
          {"no", Node::string("no")},
          {"on", Node::string("on")},
          {"off", Node::string("off")},
          {"truex", Node::string("truex")},
          {" true", Node::string(" true")},
      },
      ScalarStyle::Plain, kNoTag);
}

// The limit is on the value and not on the number of digits, so a long row of zeros before a 9 is
// still 9, and leading zeros do not mean octal. A decimal past 64 bits becomes a real that keeps
// its text, so no digit is lost. Digits outside ASCII do not count as digits.
TEST(ScalarResolution, UntaggedPlainDecimalIntegers) {
  expect_resolutions(
      {
          {"0", Node::integer(0)},
          {"123", Node::integer(123)},
          {"007", Node::integer(7)},
          {"-0", Node::integer(0)},
          {"-12", Node::integer(-12)},
          {"9223372036854775807", Node::integer(kMaxInteger)},
          {"-9223372036854775808", Node::integer(kMinInteger)},
          {"000000000000000000000000009", Node::integer(9)},
          // Too large for 64 bits: still a float text.
          {"9223372036854775808", Node::real("9223372036854775808")},
          {"-9223372036854775809", Node::real("-9223372036854775809")},
          {"18446744073709551616", Node::real("18446744073709551616")},
          {"99999999999999999999999999999", Node::real("99999999999999999999999999999")},
          {"-", Node::string("-")},
          {"--5", Node::string("--5")},
          {"1_000", Node::string("1_000")},
          {"1_0", Node::string("1_0")},
          {"12 ", Node::string("12 ")},
          {"1,000", Node::string("1,000")},
          {"12abc", Node::string("12abc")},
          {"١٢", Node::string("١٢")},
      },
      ScalarStyle::Plain, kNoTag);
}

// Digits on one side of the point are enough, and the node keeps the spelling as written. The
// words without a dot match in any mix of case, as "nAn" shows, and may carry a sign.
TEST(ScalarResolution, UntaggedPlainFloatTexts) {
  expect_resolutions(
      {
          {"1.5", Node::real("1.5")},
          {"1.50", Node::real("1.50")},
          {"-1.5", Node::real("-1.5")},
          {"1.", Node::real("1.")},
          {".5", Node::real(".5")},
          {"-.5", Node::real("-.5")},
          {"1e5", Node::real("1e5")},
          {"1E5", Node::real("1E5")},
          {"1e+5", Node::real("1e+5")},
          {"1.5e-10", Node::real("1.5e-10")},
          {"1.e5", Node::real("1.e5")},
          {".5E3", Node::real(".5E3")},
          {"0.0", Node::real("0.0")},
          {"00.5", Node::real("00.5")},
          {".inf", Node::real(".inf")},
          {".Inf", Node::real(".Inf")},
          {"+.INF", Node::real("+.INF")},
          {"-.inf", Node::real("-.inf")},
          {"-.INF", Node::real("-.INF")},
          {".nan", Node::real(".nan")},
          {".NAN", Node::real(".NAN")},
          {"NaN", Node::real("NaN")},
          {"nan", Node::real("nan")},
          {"nAn", Node::real("nAn")},
          {"-NaN", Node::real("-NaN")},
          {"inf", Node::real("inf")},
          {"-Inf", Node::real("-Inf")},
          {"+INF", Node::real("+INF")},
          {"Infinity", Node::real("Infinity")},
          {"-infinity", Node::real("-infinity")},
          {"INFINITY", Node::real("INFINITY")},
      },
      ScalarStyle::Plain, kNoTag);
}

// Both the mantissa and a started exponent need at least one digit, so ".e5" and "1e+" fail. A
// second sign, harmless in the integer "++5", rules out a float: "++1.5" stays a string. Case
// matters for the dotted forms, so ".NaN" is a string although "NaN" is a real.
TEST(ScalarResolution, UntaggedPlainNearFloatsStayTexts) {
  expect_resolutions(
      {
          {"1e", Node::string("1e")},
          {"1e+", Node::string("1e+")},
          {"e5", Node::string("e5")},
          {"E5", Node::string("E5")},
          {".", Node::string(".")},
          {"-.", Node::string("-.")},
          {".e5", Node::string(".e5")},
          {"1.5.2", Node::string("1.5.2")},
          {"1e5.0", Node::string("1e5.0")},
          {"1e5e5", Node::string("1e5e5")},
          {"1.5_0", Node::string("1.5_0")},
          {"1 .5", Node::string("1 .5")},
          {"0x1.8p1", Node::string("0x1.8p1")},
          {"++1.5", Node::string("++1.5")},
          {"+-.inf", Node::string("+-.inf")},
          // Only the listed spellings of the dotted forms count.
          {".iNf", Node::string(".iNf")},
          {".NaN", Node::string(".NaN")},
          {".Nan", Node::string(".Nan")},
          {"+.nan", Node::string("+.nan")},
          {"-.nan", Node::string("-.nan")},
          {"infinit", Node::string("infinit")},
          {"infinityy", Node::string("infinityy")},
          {"in", Node::string("in")},
          {"na", Node::string("na")},
          {"nana", Node::string("nana")},
      },
      ScalarStyle::Plain, kNoTag);
}

// An empty plain scalar is the empty string here, not null. The NUL row gives its length because a
// string built from the bare literal would stop at the NUL and leave "1", which is an integer.
TEST(ScalarResolution, UntaggedPlainOtherTexts) {
  expect_resolutions(
      {
          {"", Node::string("")},
          {"user42", Node::string("user42")},
          {"192.168.0.1", Node::string("192.168.0.1")},
          {"a b", Node::string("a b")},
          {"line\nbreak", Node::string("line\nbreak")},
          {"\t-1", Node::string("\t-1")},
          {"ünïcödé", Node::string("ünïcödé")},
          {std::string("1\0", 2), Node::string(std::string("1\0", 2))},
      },
      ScalarStyle::Plain, kNoTag);
}

// The style outranks the tag: a quoted "true" under "!!int" is neither a boolean nor a bad value
// but the string "true".
TEST(ScalarResolution, QuotedAndBlockScalarsAreTextsWhateverTheTag) {
  const std::vector<ResolutionCase> cases = {
      {"123", Node::string("123")},   {"0x1F", Node::string("0x1F")}, {"1.5", Node::string("1.5")},
      {"true", Node::string("true")}, {"null", Node::string("null")}, {"~", Node::string("~")},
      {"", Node::string("")},         {".inf", Node::string(".inf")},
  };
  // The four typed tags would convert or reject most of these texts if they were plain, so a tag
  // that wrongly took effect would show up as a mismatch.
  const ScalarTag tags[] = {kNoTag,
                            {true, "!!", "int"},
                            {true, "!!", "null"},
                            {true, "!!", "bool"},
                            {true, "!!", "float"},
                            {true, "!", ""}};
  // Plain is left out because the other tests cover it. Four styles, six tags and eight texts make
  // 192 resolutions.
  for (ScalarStyle style : {ScalarStyle::SingleQuoted, ScalarStyle::DoubleQuoted,
                            ScalarStyle::Literal, ScalarStyle::Folded}) {
    for (const ScalarTag& tag : tags) {
      expect_resolutions(cases, style, tag);
    }
  }
}

// A typed tag has no fallback: a text that does not fit gives a bad value, not a string or a real.
// Texts that are integers without a tag can fail here, such as "0x10" (16) and "+-5" (-5), and
// 9223372036854775808 no longer turns into a real.
TEST(ScalarResolution, CoreIntTagTakesOnlyBase10Integers) {
  expect_resolutions(
      {
          {"123", Node::integer(123)},
          {"-7", Node::integer(-7)},
          {"+5", Node::integer(5)},
          {"007", Node::integer(7)},
          {"-9223372036854775808", Node::integer(kMinInteger)},
          {"0x10", Node::bad_value()},
          {"0o17", Node::bad_value()},
          {"+-5", Node::bad_value()},
          {"1.5", Node::bad_value()},
          {"9223372036854775808", Node::bad_value()},
          {"abc", Node::bad_value()},
          {"", Node::bad_value()},
      },
      ScalarStyle::Plain, {true, "!!", "int"});
}

// Integer texts are accepted too but become reals: "1" gives the real "1", where without a tag it
// would be an integer. Base prefixes are refused.
TEST(ScalarResolution, CoreFloatTagTakesOnlyFloatTexts) {
  expect_resolutions(
      {
          {"1", Node::real("1")},
          {"1.5", Node::real("1.5")},
          {"-1e3", Node::real("-1e3")},
          {".inf", Node::real(".inf")},
          {"NaN", Node::real("NaN")},
          {"9223372036854775808", Node::real("9223372036854775808")},
          {"0x10", Node::bad_value()},
          {"1_0", Node::bad_value()},
          {"abc", Node::bad_value()},
          {"", Node::bad_value()},
      },
      ScalarStyle::Plain, {true, "!!", "float"});
}

// Numbers are not converted, so "1" is a bad value and not true. "True", a plain string without a
// tag, is rejected as well.
TEST(ScalarResolution, CoreBoolTagTakesOnlyTrueAndFalse) {
  expect_resolutions(
      {
          {"true", Node::boolean(true)},
          {"false", Node::boolean(false)},
          {"yes", Node::bad_value()},
          {"True", Node::bad_value()},
          {"1", Node::bad_value()},
          {"", Node::bad_value()},
      },
      ScalarStyle::Plain, {true, "!!", "bool"});
}

// An empty text does not count as null even when the tag asks for null.
TEST(ScalarResolution, CoreNullTagTakesOnlyTildeAndNull) {
  expect_resolutions(
      {
          {"~", Node::null()},
          {"null", Node::null()},
          {"", Node::bad_value()},
          {"Null", Node::bad_value()},
          {"0", Node::bad_value()},
      },
      ScalarStyle::Plain, {true, "!!", "null"});
}

TEST(ScalarResolution, OtherCoreSuffixesGiveTexts) {
  const std::vector<ResolutionCase> cases = {
      {"123", Node::string("123")}, {"true", Node::string("true")}, {"~", Node::string("~")},
      {"1.5", Node::string("1.5")}, {"", Node::string("")},
  };
  // Suffixes are compared exactly. "Int" and "int " differ from "int" in case or by a blank, so
  // "true" stays a string under them instead of becoming a bad value.
  for (std::string_view suffix : {"str", "binary", "map", "Int", "", "int "}) {
    expect_resolutions(cases, ScalarStyle::Plain, {true, "!!", suffix});
  }
}

TEST(ScalarResolution, NonCoreTagsGiveTexts) {
  const std::vector<ResolutionCase> cases = {
      {"12", Node::string("12")},     {"0x10", Node::string("0x10")},
      {"true", Node::string("true")}, {"null", Node::string("null")},
      {"", Node::string("")},
  };
  // A tag forces a type only when the handle is exactly "!!" and the suffix one of the typed
  // names. The verbatim row spells out the full name of the integer tag, yet its handle is empty,
  // so it gives strings too.
  const ScalarTag tags[] = {
      {true, "!", ""},                      // the lone "!"
      {true, "!", "foo"},                   // a local tag
      {true, "!", "int"},                   // local, not the "!!" handle
      {true, "", "tag:yaml.org,2002:int"},  // verbatim
      {true, "!e!", "int"},                 // a named handle
      {true, "!!!", "int"},
  };
  // If one of these tags were mistaken for "!!int", the row "12" would come back as an integer and
  // "true" as a bad value, so both kinds of slip are caught.
  for (const ScalarTag& tag : tags) {
    expect_resolutions(cases, ScalarStyle::Plain, tag);
  }
}

}  // namespace
}  // namespace wexmoor
