#include "documents/scalar_grammar.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>

#include "documents/reading/scalar_resolution.h"
#include "documents/writing/requested_style.h"

namespace wexmoor {
namespace {

using scalar_grammar::IntegerBounds;
using U128 = unsigned __int128;

constexpr U128 kU128Max = ~U128{0};
constexpr U128 kTwoTo127 = U128{1} << 127;
constexpr IntegerBounds<std::uint64_t> kInt64Bounds = {.positive = 9223372036854775807ULL,
                                                       .negative = 9223372036854775808ULL};
constexpr IntegerBounds<U128> kWideBounds = {.positive = kU128Max, .negative = kTwoTo127};

// `head`, then `count` times `c`, then `tail`.
std::string digits_text(std::string_view head, std::size_t count, char c,
                        std::string_view tail = {}) {
  std::string text(head);
  text.append(count, c);
  text.append(tail);
  return text;
}

std::string decimal(U128 value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

// ---- The grammar's functions, each with its table ------------------------------

TEST(ScalarGrammar, SplitSignTakesOffOneSign) {
  struct Row {
    std::string_view text;
    bool negative;
    std::string_view body;
  };
  const Row rows[] = {{"", false, ""},   {"5", false, "5"},   {"+5", false, "5"},
                      {"-5", true, "5"}, {"--5", true, "-5"}, {"+-5", false, "-5"},
                      {"+", false, ""},  {"-", true, ""},     {" -5", false, " -5"}};
  for (const Row& row : rows) {
    const scalar_grammar::SignedText split = scalar_grammar::split_sign(row.text);
    EXPECT_EQ(split.negative, row.negative) << '"' << row.text << '"';
    EXPECT_EQ(split.body, row.body) << '"' << row.text << '"';
  }
}

TEST(ScalarGrammar, DigitsValueInEachBaseUpToTheTypesLargest) {
  struct Row {
    std::string_view digits;
    std::optional<std::uint64_t> base2, base8, base10, base16;
  };
  constexpr auto none = std::nullopt;
  const Row rows[] = {
      {"", none, none, none, none},
      {"0", 0, 0, 0, 0},
      {"1", 1, 1, 1, 1},
      {"101", 5, 65, 101, 257},
      {"17", none, 15, 17, 23},
      {"19", none, none, 19, 25},
      {"aF", none, none, none, 175},
      {"Ff", none, none, none, 255},
      {"g", none, none, none, none},
      {"+1", none, none, none, none},  // a sign is no digit
      {"-1", none, none, none, none},
      {"1 ", none, none, none, none},
      {"1_0", none, none, none, none},
      {"0000000000000000000000000000000000000000001", 1, 1, 1, 1},  // leading zeros cost no room
      {"18446744073709551615", none, none, 18446744073709551615ULL, none},
      {"18446744073709551616", none, none, none, none},
      {"ffffffffffffffff", none, none, none, 18446744073709551615ULL},
      {"10000000000000000", 65536, 281474976710656ULL, 10000000000000000ULL, none},
      {"1777777777777777777777", none, 18446744073709551615ULL, none, none},
      {"2000000000000000000000", none, none, none, none},
      {std::string_view("1111111111111111111111111111111111111111111111111111111111111111"),
       18446744073709551615ULL, none, none, none},
      {std::string_view("10000000000000000000000000000000000000000000000000000000000000000"), none,
       none, none, none},
  };
  for (const Row& row : rows) {
    const std::string where = '"' + std::string(row.digits) + '"';
    EXPECT_EQ((scalar_grammar::digits_value<std::uint64_t, 2>(row.digits)), row.base2) << where;
    EXPECT_EQ((scalar_grammar::digits_value<std::uint64_t, 8>(row.digits)), row.base8) << where;
    EXPECT_EQ((scalar_grammar::digits_value<std::uint64_t, 10>(row.digits)), row.base10) << where;
    EXPECT_EQ((scalar_grammar::digits_value<std::uint64_t, 16>(row.digits)), row.base16) << where;
  }
  // In 128 bits: the largest value and one past it.
  const std::string largest = decimal(kU128Max);
  EXPECT_EQ(largest, "340282366920938463463374607431768211455");
  EXPECT_TRUE((scalar_grammar::digits_value<U128, 10>(largest)) == kU128Max);
  EXPECT_FALSE((scalar_grammar::digits_value<U128, 10>("340282366920938463463374607431768211456")));
  EXPECT_TRUE((scalar_grammar::digits_value<U128, 16>(std::string(32, 'f'))) == kU128Max);
  EXPECT_FALSE((scalar_grammar::digits_value<U128, 16>(digits_text("1", 32, '0'))));
  EXPECT_FALSE((scalar_grammar::digits_value<U128, 10>(std::string(400, '9'))));
}

// std::from_chars reads digits of a base by an implementation of its own: on
// texts nobody chose, of digits and a few bytes that are none, both must agree
// on what is a value and what it is, up to 2^64 - 1.
TEST(ScalarGrammar, DigitsValueAgreesWithFromChars) {
  std::mt19937 random(20270104);
  constexpr std::string_view kBytes = "0123456789abcdefABCDEFgx-+ _";
  const auto check = [](std::string_view text, auto base_constant) {
    constexpr unsigned kBase = decltype(base_constant)::value;
    std::uint64_t expected = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), expected, static_cast<int>(kBase));
    // from_chars takes "-" for unsigned types as no digit, and so does the grammar.
    const bool whole = error == std::errc() && end == text.data() + text.size();
    const std::optional<std::uint64_t> value =
        scalar_grammar::digits_value<std::uint64_t, kBase>(text);
    ASSERT_EQ(value.has_value(), whole) << "base " << kBase << " \"" << text << '"';
    if (whole) {
      ASSERT_EQ(*value, expected) << "base " << kBase << " \"" << text << '"';
    }
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i) {
      // Mostly digits, so that long values and overflows come up.
      text += random() % 8 == 0 ? kBytes[random() % kBytes.size()] : kBytes[random() % 10];
    }
    check(text, std::integral_constant<unsigned, 2>{});
    check(text, std::integral_constant<unsigned, 8>{});
    check(text, std::integral_constant<unsigned, 10>{});
    check(text, std::integral_constant<unsigned, 16>{});
  }
}

TEST(ScalarGrammar, IntegerHasOneSignAndAMagnitudeWithinItsBound) {
  struct Row {
    std::string_view text;
    bool in_int64;  // within the 64-bit bounds
    bool in_wide;   // within the 128-bit bounds
  };
  const Row rows[] = {
      {"0", true, true},
      {"-0", true, true},
      {"+7", true, true},
      {"9223372036854775807", true, true},
      {"9223372036854775808", false, true},
      {"-9223372036854775808", true, true},
      {"-9223372036854775809", false, true},
      {"340282366920938463463374607431768211455", false, true},
      {"340282366920938463463374607431768211456", false, false},
      {"-170141183460469231731687303715884105728", false, true},
      {"-170141183460469231731687303715884105729", false, false},
      {"", false, false},
      {"+", false, false},
      {"-", false, false},
      {"--1", false, false},
      {"+-1", false, false},
      {"1-", false, false},
      {"0x1", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ((scalar_grammar::integer<std::uint64_t, 10>(row.text, kInt64Bounds)).has_value(),
              row.in_int64)
        << '"' << row.text << '"';
    EXPECT_EQ((scalar_grammar::integer<U128, 10>(row.text, kWideBounds)).has_value(), row.in_wide)
        << '"' << row.text << '"';
  }
  const auto negative = scalar_grammar::integer<std::uint64_t, 16>("-7f", kInt64Bounds);
  ASSERT_TRUE(negative.has_value());
  EXPECT_TRUE(negative->negative);
  EXPECT_EQ(negative->magnitude, 127u);
  EXPECT_TRUE(kInt64Bounds.hold(true, 9223372036854775808ULL));
  EXPECT_FALSE(kInt64Bounds.hold(false, 9223372036854775808ULL));
}

TEST(ScalarGrammar, DecimalFloat) {
  struct Row {
    std::string_view text;
    bool decimal_float;
  };
  const Row rows[] = {
      {"1", true},     {"-7", true},    {"1.5", true},    {"1.", true},     {".5", true},
      {"+.5", true},   {"00.5", true},  {"1e5", true},    {"1E+5", true},   {"1.5e-10", true},
      {"1.e5", true},  {".5E3", true},  {"-0.0", true},   {"1e400", true},  {"", false},
      {".", false},    {"+", false},    {"-.", false},    {"e5", false},    {".e5", false},
      {"1e", false},   {"1e+", false},  {"1e5.0", false}, {"1e5e5", false}, {"1.5.2", false},
      {"1..5", false}, {"++1", false},  {"+-1", false},   {"1_0", false},   {"1 ", false},
      {" 1", false},   {"0x1", false},  {"inf", false},   {".inf", false},  {"nan", false},
      {"1e-", false},  {"1.5f", false}, {"١٢", false}};
  for (const Row& row : rows) {
    EXPECT_EQ(scalar_grammar::is_decimal_float(row.text), row.decimal_float)
        << '"' << row.text << '"';
  }
}

// YAML 1.2's core schema writes its float as a regular expression; its numbers
// without the dotted words are the decimal floats, written once more by
// std::regex. On texts nobody chose both must agree.
TEST(ScalarGrammar, DecimalFloatAgreesWithTheCoreSchemasExpression) {
  const std::regex core_float(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
  std::mt19937 random(20270105);
  constexpr std::string_view kBytes = "0123456789..eE+-x";
  for (int round = 0; round < 50000; ++round) {
    std::string text;
    const std::size_t length = random() % 9;
    for (std::size_t i = 0; i < length; ++i) text += kBytes[random() % kBytes.size()];
    ASSERT_EQ(scalar_grammar::is_decimal_float(text), std::regex_match(text, core_float))
        << '"' << text << '"';
  }
}

TEST(ScalarGrammar, FiniteAsDouble) {
  struct Row {
    std::string text;
    bool finite;
  };
  const Row rows[] = {
      {"0", true},
      {"1.7976931348623157e308", true},
      {"1.8e308", false},
      {"1e400", false},
      {"-1e400", false},
      {"1e-400", true},  // rounds to zero, which is finite
      {std::string(308, '9'), true},
      {std::string(309, '9'), false},
      // Past the small buffer: read from a copy of its own.
      {digits_text("0.", 100, '0', "1"), true},
      {std::string(63, '1'), true},
      {std::string(64, '1'), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(scalar_grammar::is_finite_as_double(row.text), row.finite) << row.text;
  }
}

TEST(ScalarGrammar, ZeroLedRun) {
  struct Row {
    std::string_view text;
    bool zero_led;
  };
  const Row rows[] = {{"00", true},   {"0123", true}, {"-007", true},  {"+00", true},
                      {"0", false},   {"-0", false},  {"10", false},   {"0x1", false},
                      {"0.5", false}, {"", false},    {"--00", false}, {"0 1", false}};
  for (const Row& row : rows) {
    EXPECT_EQ(scalar_grammar::is_zero_led_run(row.text), row.zero_led) << '"' << row.text << '"';
  }
}

TEST(ScalarGrammar, Words) {
  constexpr std::string_view kWords[] = {"", "null", "Null"};
  constexpr std::string_view kLowerWords[] = {"inf", "nan"};
  struct Row {
    std::string_view text;
    bool exact, any_case;
  };
  const Row rows[] = {{"", true, false},           {"null", true, false}, {"Null", true, false},
                      {"NULL", false, false},      {"nul", false, false}, {"nulls", false, false},
                      {"inf", false, true},        {"INF", false, true},  {"nAn", false, true},
                      {"infinity", false, false},  {"in", false, false},  {"inf ", false, false},
                      {"\xC4\xB0nf", false, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(scalar_grammar::is_one_of(row.text, kWords), row.exact) << '"' << row.text << '"';
    EXPECT_EQ(scalar_grammar::is_one_of_in_any_case(row.text, kLowerWords), row.any_case)
        << '"' << row.text << '"';
  }
  EXPECT_TRUE(scalar_grammar::equals_in_any_case("InFiNiTy", "infinity"));
  EXPECT_FALSE(scalar_grammar::equals_in_any_case("infinit", "infinity"));
  EXPECT_FALSE(scalar_grammar::equals_in_any_case("[nf", "{nf"));  // no case beyond the letters
}

// ---- Both users ----------------------------------------------------------------

// Why the reader and the writer part ways on a text. The reader decides which
// node this program reads (a text or not); the writer quotes what a YAML
// reader of the output would take for something other than a text. Each
// difference is a choice of one of them, stated once here with its reason.
enum class Difference {
  None,
  // The writer quotes the core schema's spellings that the reader's words do
  // not hold: other cases of null and the booleans, the empty text, ".NaN".
  CoreSchemaSpellings,
  // The writer quotes integers that the reader's rules do not take: binary, a
  // sign before the prefix, and radix values past the reader's 64 bits,
  // which 128-bit readers take for numbers.
  WiderIntegers,
  // The reader lets the rest after "0x", "0o" or "+" carry a sign of its own;
  // no reader of the output takes such a text for a number.
  SignAfterPrefix,
  // The reader takes inf, infinity and nan in any case for Reals; the core
  // schema takes only its dotted words.
  BareFloatWords,
  // The reader takes any decimal float for a Real; the writer quotes only
  // those whose value is finite in double precision.
  InfiniteFloats,
};

struct UserRow {
  std::string text;
  Kind read_as;
  RequestedStyle written;
  Difference difference;
};

constexpr Kind kString = Kind::String;
constexpr RequestedStyle kPlain = RequestedStyle::Any;
constexpr RequestedStyle kQuoted = RequestedStyle::SingleQuoted;

TEST(ScalarGrammarUsers, EveryTextThroughTheReaderAndTheWriter) {
  using enum Difference;
  const UserRow rows[] = {
      // Integers.
      {"0", Kind::Integer, kQuoted, None},
      {"123", Kind::Integer, kQuoted, None},
      {"-5", Kind::Integer, kQuoted, None},
      {"+5", Kind::Integer, kQuoted, None},
      {"-0", Kind::Integer, kQuoted, None},
      {"007", Kind::Integer, kQuoted, None},
      {"00", Kind::Integer, kQuoted, None},
      {"0x1F", Kind::Integer, kQuoted, None},
      {"0xff", Kind::Integer, kQuoted, None},
      {"0o17", Kind::Integer, kQuoted, None},
      {"9223372036854775807", Kind::Integer, kQuoted, None},
      {"-9223372036854775808", Kind::Integer, kQuoted, None},
      // Past 64 bits the reader's digits are a float text, and a Real.
      {"9223372036854775808", Kind::Real, kQuoted, None},
      {"-9223372036854775809", Kind::Real, kQuoted, None},
      {"340282366920938463463374607431768211456", Kind::Real, kQuoted, None},
      {digits_text("0", 400, '1'), Kind::Real, kQuoted, None},  // zero-led at any length
      {"0x7FFFFFFFFFFFFFFF", Kind::Integer, kQuoted, None},
      {"0x8000000000000000", kString, kQuoted, WiderIntegers},
      {"0o1000000000000000000000", kString, kQuoted, WiderIntegers},
      {digits_text("0x", 32, 'f'), kString, kQuoted, WiderIntegers},
      {digits_text("0x1", 32, '0'), kString, kPlain, None},  // past 2^128 for both
      {"-0x80000000000000000000000000000001", kString, kPlain, None},
      {"0b101", kString, kQuoted, WiderIntegers},
      {"+0x1F", kString, kQuoted, WiderIntegers},
      {"-0x1F", kString, kQuoted, WiderIntegers},
      {"-0o17", kString, kQuoted, WiderIntegers},
      {"0x-1A", Kind::Integer, kPlain, SignAfterPrefix},
      {"0x+10", Kind::Integer, kPlain, SignAfterPrefix},
      {"0o-17", Kind::Integer, kPlain, SignAfterPrefix},
      {"+-5", Kind::Integer, kPlain, SignAfterPrefix},
      {"++5", Kind::Integer, kPlain, SignAfterPrefix},
      {"0X1F", kString, kPlain, None},
      {"0O17", kString, kPlain, None},
      {"0x", kString, kPlain, None},
      {"0o8", kString, kPlain, None},
      {"1_000", kString, kPlain, None},
      {"--5", kString, kPlain, None},
      // Decimal floats.
      {"1.5", Kind::Real, kQuoted, None},
      {".5", Kind::Real, kQuoted, None},
      {"2.", Kind::Real, kQuoted, None},
      {"-0.0", Kind::Real, kQuoted, None},
      {"1e3", Kind::Real, kQuoted, None},
      {"+1.5E-3", Kind::Real, kQuoted, None},
      {"1e400", Kind::Real, kPlain, InfiniteFloats},
      {"-1e400", Kind::Real, kPlain, InfiniteFloats},
      {std::string(400, '9'), Kind::Real, kPlain, InfiniteFloats},
      {"1e", kString, kPlain, None},
      {"1.5.2", kString, kPlain, None},
      {"192.168.0.1", kString, kPlain, None},
      {"2001:db8::1", kString, kPlain, None},
      {".", kString, kPlain, None},
      // The words of infinity and not-a-number.
      {".inf", Kind::Real, kQuoted, None},
      {"-.Inf", Kind::Real, kQuoted, None},
      {"+.INF", Kind::Real, kQuoted, None},
      {".nan", Kind::Real, kQuoted, None},
      {".NAN", Kind::Real, kQuoted, None},
      {".NaN", kString, kQuoted, CoreSchemaSpellings},
      {"NaN", Kind::Real, kPlain, BareFloatWords},
      {"nan", Kind::Real, kPlain, BareFloatWords},
      {"inf", Kind::Real, kPlain, BareFloatWords},
      {"-Infinity", Kind::Real, kPlain, BareFloatWords},
      {"+INF", Kind::Real, kPlain, BareFloatWords},
      {".iNf", kString, kPlain, None},
      {"+.nan", kString, kPlain, None},
      {"infinit", kString, kPlain, None},
      // Null and the booleans.
      {"~", Kind::Null, kQuoted, None},
      {"null", Kind::Null, kQuoted, None},
      {"Null", kString, kQuoted, CoreSchemaSpellings},
      {"NULL", kString, kQuoted, CoreSchemaSpellings},
      {"", kString, kQuoted, CoreSchemaSpellings},
      {"true", Kind::Boolean, kQuoted, None},
      {"false", Kind::Boolean, kQuoted, None},
      {"True", kString, kQuoted, CoreSchemaSpellings},
      {"TRUE", kString, kQuoted, CoreSchemaSpellings},
      {"False", kString, kQuoted, CoreSchemaSpellings},
      {"FALSE", kString, kQuoted, CoreSchemaSpellings},
      {"nULL", kString, kPlain, None},
      {"yes", kString, kPlain, None},
      {"No", kString, kPlain, None},
      {"on", kString, kPlain, None},
      {"off", kString, kPlain, None},
      {"~~", kString, kPlain, None},
      // Names.
      {"alpha7", kString, kPlain, None},
      {"user_42", kString, kPlain, None},
      {"3f2a9c1e-8b4d-4e6f-a1b2-c3d4e5f60718", kString, kPlain, None},
  };
  for (const UserRow& row : rows) {
    const std::string where = testing::PrintToString(row.text);
    const Node read = resolve_scalar(row.text, ScalarStyle::Plain, ScalarTag{});
    const RequestedStyle written = requested_style(row.text);
    EXPECT_EQ(read.kind(), row.read_as) << where;
    EXPECT_EQ(written, row.written) << where;
    // A difference is named exactly where the two part ways: the reader reads
    // no text, or the writer quotes, but not both.
    const bool read_as_text = read.kind() == Kind::String;
    const bool quoted = written == kQuoted;
    EXPECT_EQ(row.difference != Difference::None, read_as_text == quoted) << where;
  }
}

}  // namespace
}  // namespace wexmoor
