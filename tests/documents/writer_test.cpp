/*
 * Pins down the exact YAML bytes that serialize_ban_list gives for lists of records built in
 * memory. Tests of whole lists compare through written(), while tests of a single value go through
 * written_reason(), which cuts off the fixed start and leaves the value's layout. The table in
 * layout_cases() feeds one parameterised test, and cases_showing() splits it so that each layout
 * rule reports under a name of its own. The last test goes the other way: it parses the output
 * with libyaml and compares the scalars with the texts that went in.
 */
#include "documents/writer.h"

#include <gtest/gtest.h>
#include <yaml.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helpers/builders.h"
#include "helpers/case_table.h"
#include "helpers/record_maps.h"
#include "helpers/test_names.h"

namespace wexmoor {
namespace {

using namespace std::string_literals;
using test_helpers::ban_list_of;
using test_helpers::List;
using test_helpers::NameFromLabel;
using test_helpers::push_record;
using test_helpers::record_of;
using test_helpers::RecordMap;
using test_helpers::repeated;
using test_helpers::Text;

// A failure comes back as text beginning with "writer error: ", so one string comparison covers
// both success and failure, and a mismatch shows the cause. The success path copies the view into
// a string because `output` dies on return.
std::string written(const ConvertedBanList& bans) {
  const auto output = serialize_ban_list(bans);
  if (!output) return "writer error: " + output.error().detail;
  return std::string(output->view());
}

// Lets a test list its records in braces; empty braces stand for a list without records.
std::string written(std::initializer_list<RecordMap> records) {
  return written(ban_list_of(records));
}

// The output for one record whose "reason" is `text`: everything after "  reason: ".
std::string written_reason(const std::string& text) {
  const std::string output = written({record_of({{"reason", Text{text}}})});
  // A first record with this one field starts like this, so "0:\n  reason: Spam\n" leaves
  // "Spam\n".
  const std::string prefix = "0:\n  reason: ";
  // With position 0, rfind can match at the very start and nowhere else. A writer error fails this
  // check too, so its message is returned whole instead of being cut at the prefix length.
  if (output.rfind(prefix, 0) != 0) return "unexpected start: " + output;
  return output.substr(prefix.size());
}

// Shows the difference between an empty field and an absent one: record 1 has an empty "ips" list
// and gets "ips: []", record 2 has just "users" and gets no other line. Items sit at the same
// indentation as their field name, and digit texts such as 007 are quoted so that they don't read
// back as numbers.
TEST(SerializeBanList, WritesTheThreeRecordExample) {
  const ConvertedBanList bans = ban_list_of({
      record_of({{"ips", List{{"203.0.113.7", "198.51.100.23"}}},
                 {"reason", Text{"Abuse: repeated offence"}},
                 {"users", List{{"user_one"}}},
                 {"uuids", List{{"3f2a9c1e-8b4d-4e6f-a1b2-c3d4e5f60718"}}}}),
      record_of({{"ips", List{}}, {"reason", Text{"Spam"}}, {"users", List{{"12345"}}}}),
      record_of({{"users", List{{"007"}}}}),
  });
  EXPECT_EQ(written(bans),
            "0:\n"
            "  ips:\n"
            "  - 203.0.113.7\n"
            "  - 198.51.100.23\n"
            "  reason: 'Abuse: repeated offence'\n"
            "  users:\n"
            "  - user_one\n"
            "  uuids:\n"
            "  - 3f2a9c1e-8b4d-4e6f-a1b2-c3d4e5f60718\n"
            "1:\n"
            "  ips: []\n"
            "  reason: Spam\n"
            "  users:\n"
            "  - '12345'\n"
            "2:\n"
            "  users:\n"
            "  - '007'\n");
}

TEST(SerializeBanList, WritesTheConvertedSourceExample) {
  // Fields put out of order: the record map sorts them by name.
  const ConvertedBanList bans = ban_list_of({
      record_of({{"users", List{{"alpha7"}}},
                 {"uuids", List{{"0f8c2e6a-1b2d-4c3e-9f4a-5b6c7d8e9f01"}}},
                 {"ips", List{{"203.0.113.5", "203.0.113.9"}}},
                 {"reason", Text{"spam"}}}),
      record_of({{"users", List{{"42"}}}}),
      record_of({{"users", List{{"bravo_two"}}}}),
  });
  EXPECT_EQ(written(bans),
            "0:\n"
            "  ips:\n"
            "  - 203.0.113.5\n"
            "  - 203.0.113.9\n"
            "  reason: spam\n"
            "  users:\n"
            "  - alpha7\n"
            "  uuids:\n"
            "  - 0f8c2e6a-1b2d-4c3e-9f4a-5b6c7d8e9f01\n"
            "1:\n"
            "  users:\n"
            "  - '42'\n"
            "2:\n"
            "  users:\n"
            "  - bravo_two\n");
}

// Without records there is no index to write, yet the output still has to be a mapping, hence
// braces and a line feed instead of an empty text.
TEST(SerializeBanList, WritesAnEmptyListAsAnEmptyFlowMapping) {
  EXPECT_EQ(written({}), "{}\n");
}

// Eleven records are the fewest that reach a two-digit index. Sorted as text, 10 would land
// between 1 and 2. The indexes are also unquoted, unlike a text made of digits.
TEST(SerializeBanList, WritesIndexesInNumericOrderWithoutPadding) {
  ConvertedBanList bans;
  for (int i = 0; i < 11; ++i) push_record(bans, record_of({{"users", List{{"u"}}}}));
  std::string expected;
  for (int i = 0; i < 11; ++i) expected += std::to_string(i) + ":\n  users:\n  - u\n";
  EXPECT_EQ(written(bans), expected);
}

// Names follow the same quoting as values: null would read back as no value and is quoted, while
// "a b" stays plain. The output is sorted by name, so "a b" comes first although it is passed
// second.
TEST(SerializeBanList, QuotesFieldNamesLikeAnyOtherText) {
  EXPECT_EQ(written({record_of({{"null", Text{"x"}}, {"a b", List{{"true"}}}})}),
            "0:\n  a b:\n  - 'true'\n  'null': x\n");
}

// The block's lines are indented by four, two more than the dash, and the next item returns to the
// dash's column. The minus in |- tells a reader to drop the last line break, since "one\ntwo"
// doesn't end in one.
TEST(SerializeBanList, WritesLiteralBlocksAsListItems) {
  EXPECT_EQ(written({record_of({{"users", List{{"one\ntwo", "x"}}}})}),
            "0:\n  users:\n  - |-\n    one\n    two\n  - x\n");
}

// Groups the table by the reason for a layout. A rule takes effect through its own
// INSTANTIATE_TEST_SUITE_P below; cases under a rule without one would not run.
enum class LayoutRule { OtherValues, Texts, NotPlain, NonPrintables, LineFeeds, LineSeparators };

// The base comes first in aggregate initialisation, so the leading string of each entry goes to
// Row and the other three values fill the fields here in order.
struct LayoutCase : test_helpers::Row {
  LayoutRule rule;
  std::string text;
  std::string after_name;  // what follows "  reason: ", line feeds included
};

class ReasonLayout : public test_helpers::CaseTable<LayoutCase> {};

TEST_P(ReasonLayout, MatchesTheStatedBytes) {
  EXPECT_EQ(written_reason(GetParam().text), GetParam().after_name) << "text: " << GetParam().text;
}

// Every layout case, with the rule it shows; each rule has an instantiation of
// its own below.
const std::vector<LayoutCase>& layout_cases() {
  using enum LayoutRule;
  // Neighbouring entries mark where a rule flips. 300 nines fit a double and are quoted, 400 nines
  // do not and stay plain; 0x1F is quoted, 0X1F is not; "a:b" is plain, "a: b" is quoted. The
  // label LeadingSpace occurs under two rules, which works because googletest wants test names to
  // be unique within one instantiation, not across them. The s suffix on the text with \0 keeps
  // the bytes from the zero onwards, which a bare literal would lose.
  static const std::vector<LayoutCase> cases = {
      {"Empty", OtherValues, "", "''\n"},
      {"Tilde", OtherValues, "~", "'~'\n"},
      {"NullLower", OtherValues, "null", "'null'\n"},
      {"NullTitle", OtherValues, "Null", "'Null'\n"},
      {"NullUpper", OtherValues, "NULL", "'NULL'\n"},
      {"TrueLower", OtherValues, "true", "'true'\n"},
      {"FalseTitle", OtherValues, "False", "'False'\n"},
      {"TrueUpper", OtherValues, "TRUE", "'TRUE'\n"},
      {"Decimal", OtherValues, "12345", "'12345'\n"},
      {"Negative", OtherValues, "-5", "'-5'\n"},
      {"ExplicitPlus", OtherValues, "+7", "'+7'\n"},
      {"Zero", OtherValues, "0", "'0'\n"},
      {"LeadingZero", OtherValues, "0123", "'0123'\n"},
      {"NegativeLeadingZeros", OtherValues, "-007", "'-007'\n"},
      {"Hex", OtherValues, "0x1F", "'0x1F'\n"},
      {"HexAfterPlus", OtherValues, "+0x1f", "'+0x1f'\n"},
      {"NegativeOctal", OtherValues, "-0o17", "'-0o17'\n"},
      {"Binary", OtherValues, "0b101", "'0b101'\n"},
      {"DotInf", OtherValues, ".inf", "'.inf'\n"},
      {"PlusDotInf", OtherValues, "+.Inf", "'+.Inf'\n"},
      {"MinusDotInf", OtherValues, "-.INF", "'-.INF'\n"},
      {"DotNaN", OtherValues, ".NaN", "'.NaN'\n"},
      {"Exponent", OtherValues, "1e3", "'1e3'\n"},
      {"Fraction", OtherValues, "1.5", "'1.5'\n"},
      {"FractionWithoutInteger", OtherValues, ".5", "'.5'\n"},
      {"IntegerWithDot", OtherValues, "2.", "'2.'\n"},
      {"NegativeZeroFraction", OtherValues, "-0.0", "'-0.0'\n"},
      {"ExponentWithSign", OtherValues, "6.02E+23", "'6.02E+23'\n"},
      // Rounds to zero, which is finite.
      {"UnderflowToZero", OtherValues, "1e-400", "'1e-400'\n"},
      // Beyond the integer rows, but a finite double.
      {"BeyondIntegerRange", OtherValues, std::string(300, '9'),
       "'" + std::string(300, '9') + "'\n"},
      {"YesLower", Texts, "yes", "yes\n"},
      {"No", Texts, "no", "no\n"},
      {"On", Texts, "on", "on\n"},
      {"Off", Texts, "off", "off\n"},
      {"YesTitle", Texts, "Yes", "Yes\n"},
      {"InfLower", Texts, "inf", "inf\n"},
      {"NanLower", Texts, "nan", "nan\n"},
      {"NanMixedCase", Texts, "NaN", "NaN\n"},
      {"PlusDotNan", Texts, "+.nan", "+.nan\n"},
      {"OverflowingExponent", Texts, "1e400", "1e400\n"},
      {"OverflowingDigits", Texts, std::string(400, '9'), std::string(400, '9') + "\n"},
      {"LongWord", Texts, std::string(5000, 'a'), std::string(5000, 'a') + "\n"},
      {"UpperCaseHexPrefix", Texts, "0X1F", "0X1F\n"},
      {"Underscores", Texts, "1_000", "1_000\n"},
      {"HexPrefixAlone", Texts, "0x", "0x\n"},
      {"SignAfterHexPrefix", Texts, "0x+1", "0x+1\n"},
      {"BinaryWithTwo", Texts, "0b102", "0b102\n"},
      {"TwoDots", Texts, "1.2.3", "1.2.3\n"},
      {"ExponentWithoutDigits", Texts, "1e", "1e\n"},
      {"Apostrophe", Texts, "don't", "don't\n"},
      {"ColonWithoutSpace", Texts, "a:b", "a:b\n"},
      {"DashThenLetter", Texts, "-x", "-x\n"},
      {"Ipv6Loopback", Texts, "::1", "::1\n"},
      {"HashWithoutSpace", Texts, "a#b", "a#b\n"},
      {"Comma", Texts, "a,b", "a,b\n"},
      {"NumberThenLetter", Texts, "-5x", "-5x\n"},
      {"LatinWithUmlaut", Texts, "Jörg", "Jörg\n"},
      {"Cjk", Texts, "名前", "名前\n"},
      {"Emoji", Texts, "\U0001F600", "\U0001F600\n"},
      {"EmojiBetweenWords", Texts, "a \U0001F600 b", "a \U0001F600 b\n"},
      {"LastPlanePrivateUse", Texts, "\U0010FFFD", "\U0010FFFD\n"},
      {"PrivateUse", Texts, "\uE000", "\uE000\n"},
      {"StandInsAndAstralMixed", Texts, "x\uE000\U0001F600\uE000\U00020000y",
       "x\uE000\U0001F600\uE000\U00020000y\n"},
      {"Dash", NotPlain, "-", "'-'\n"},
      {"Colon", NotPlain, ":", "':'\n"},
      {"ColonSpace", NotPlain, "a: b", "'a: b'\n"},
      {"TrailingColon", NotPlain, "Note:", "'Note:'\n"},
      {"LeadingSpace", NotPlain, " name", "' name'\n"},
      {"TrailingSpace", NotPlain, "name ", "'name '\n"},
      {"DashSpace", NotPlain, "- x", "'- x'\n"},
      {"SpaceHash", NotPlain, "a #1", "'a #1'\n"},
      {"LeadingHash", NotPlain, "#x", "'#x'\n"},
      {"LeadingAt", NotPlain, "@x", "'@x'\n"},
      {"DocumentMarkerStart", NotPlain, "---x", "'---x'\n"},
      {"SingleQuotes", NotPlain, "'x'", "'''x'''\n"},
      {"EmojiThenColonSpace", NotPlain, "\U0001F600: x", "'\U0001F600: x'\n"},
      {"EmojiThenTrailingSpace", NotPlain, "\U0001F600 ", "'\U0001F600 '\n"},
      {"Tab", NonPrintables, "a\tb", "\"a\\tb\"\n"},
      {"CarriageReturnLineFeed", NonPrintables, "a\r\nb", "\"a\\r\\nb\"\n"},
      {"Nul", NonPrintables, "a\0b"s, "\"a\\0b\"\n"},
      {"Escape", NonPrintables, "\x1b", "\"\\e\"\n"},
      {"Delete", NonPrintables, "\x7f", "\"\\x7F\"\n"},
      {"NextLine", NonPrintables, "a\u0085b", "\"a\\Nb\"\n"},
      {"ByteOrderMark", NonPrintables, "a\uFEFFb", "\"a\\uFEFFb\"\n"},
      {"TabAndSeparators", NonPrintables, "\t\u2028\u2029", "\"\\t\\L\\P\"\n"},
      {"DoubleQuotesAndTab", NonPrintables, "say \"hi\"\t", "\"say \\\"hi\\\"\\t\"\n"},
      {"EmojiAroundTab", NonPrintables, "\U0001F600\t\U0001F601", "\"\U0001F600\\t\U0001F601\"\n"},
      // A line feed with a space beside it cannot be a literal block.
      {"LineFeedThenTrailingSpace", NonPrintables, "one\ntwo ", "\"one\\ntwo \"\n"},
      {"SpaceBeforeLineFeed", NonPrintables, "one \ntwo", "\"one \\ntwo\"\n"},
      {"TwoLines", LineFeeds, "one\ntwo", "|-\n    one\n    two\n"},
      {"FinalLineFeed", LineFeeds, "one\n", "|\n    one\n"},
      {"TwoFinalLineFeeds", LineFeeds, "one\n\n", "|+\n    one\n\n"},
      {"EmptyLineBetween", LineFeeds, "one\n\ntwo", "|-\n    one\n\n    two\n"},
      {"LeadingSpace", LineFeeds, " one\ntwo", "|2-\n     one\n    two\n"},
      {"LeadingSpaceFinalLineFeed", LineFeeds, " one\n", "|2\n     one\n"},
      {"LineFeedAlone", LineFeeds, "\n", "|2+\n\n"},
      {"EmojiAndStandIn", LineFeeds, "\U0001F600\n\uE000", "|-\n    \U0001F600\n    \uE000\n"},
      // libyaml writes U+2028 and U+2029 raw, as line breaks, in any other style.
      {"LineSeparator", LineSeparators, "a\u2028b", "\"a\\Lb\"\n"},
      {"ParagraphSeparator", LineSeparators, "a\u2029b", "\"a\\Pb\"\n"},
      {"SeparatorsAtBothEnds", LineSeparators, "\u2029a\u2028", "\"\\Pa\\L\"\n"},
      {"SeparatorBesideLineFeed", LineSeparators, "a\nb\u2029c\n", "\"a\\nb\\Pc\\n\"\n"},
      {"SeparatorBesideSpace", LineSeparators, "a \u2028 b", "\"a \\L b\"\n"},
      {"SeparatorInNumber", LineSeparators, "1\u20282", "\"1\\L2\"\n"},
      {"SeparatorWithAstral", LineSeparators, "\U0001F600\u2028\uE000",
       "\"\U0001F600\\L\uE000\"\n"},
  };
  return cases;
}

// Returns copies in table order. A rule without entries gives an empty vector, and so an
// instantiation without tests.
std::vector<LayoutCase> cases_showing(LayoutRule rule) {
  std::vector<LayoutCase> cases;
  for (const LayoutCase& layout_case : layout_cases()) {
    if (layout_case.rule == rule) cases.push_back(layout_case);
  }
  return cases;
}

// Without quotes these would load as null, a boolean or a number and lose their spelling: 0123 or
// 1e3 would not come back as the same text. A decimal counts as a number as long as its double is
// finite, so 1e-400, which rounds to zero, is quoted as well. Infinity and not-a-number count in
// their dotted spellings.
INSTANTIATE_TEST_SUITE_P(TextsThatReadAsOtherValuesAreSingleQuoted, ReasonLayout,
                         ::testing::ValuesIn(cases_showing(LayoutRule::OtherValues)),
                         NameFromLabel());
// Texts that come close to another kind but do not match it. 1e400 is beyond the largest double,
// about 1.8e308, so it is no number here; yes, no, on and off are not treated as booleans, though
// YAML 1.1 readers may take them for such. The entry that mixes U+E000 with astral characters
// shows that the real character and the ones it stands in for both come out as they went in.
INSTANTIATE_TEST_SUITE_P(TextsThatReadAsTextStayPlain, ReasonLayout,
                         ::testing::ValuesIn(cases_showing(LayoutRule::Texts)), NameFromLabel());
// Left plain, these would change meaning: ": " starts a value, " #" starts a comment, and a reader
// drops spaces at either end. Inside single quotes the one escape is a doubled quote, so 'x' with
// its own quotes becomes '''x'''.
INSTANTIATE_TEST_SUITE_P(TextsNotAllowedPlainAreQuoted, ReasonLayout,
                         ::testing::ValuesIn(cases_showing(LayoutRule::NotPlain)), NameFromLabel());
// Double quotes are the one YAML style with backslash escapes, which control characters need to
// survive. Printable characters beside them stay raw, as the emoji around a tab show, while an
// inner double quote gets a backslash.
INSTANTIATE_TEST_SUITE_P(TextsWithNonPrintablesAreDoubleQuoted, ReasonLayout,
                         ::testing::ValuesIn(cases_showing(LayoutRule::NonPrintables)),
                         NameFromLabel());
// The header after | carries what the lines can't show. Minus means no final line feed, no sign
// means exactly one, and plus keeps several, or a line feed that is the whole text. The 2 appears
// when the text starts with a space or a line feed, because a reader would otherwise take the
// indentation from the first line: " one\ntwo" is written with five spaces before one, four of
// indentation and one of text.
INSTANTIATE_TEST_SUITE_P(TextsWithLineFeedsAreLiteral, ReasonLayout,
                         ::testing::ValuesIn(cases_showing(LayoutRule::LineFeeds)),
                         NameFromLabel());
// A separator outranks the other rules: the case with two line feeds and U+2029 would be a literal
// block without it, and "1" and "2" around U+2028 get the same quotes as letters do. Escaped as \L
// or \P, the character can't be taken for a line break.
INSTANTIATE_TEST_SUITE_P(TextsWithLineSeparatorsAreDoubleQuoted, ReasonLayout,
                         ::testing::ValuesIn(cases_showing(LayoutRule::LineSeparators)),
                         NameFromLabel());

// Radix integers count as numbers within 128 bits: up to 2^128 - 1 without a sign, down to -2^127
// with a minus. Each limit is paired with the next value beyond it.
TEST(SerializeBanList, QuotesRadixIntegersOnlyBelowTheirLimits) {
  const std::string hex_max = "0x" + std::string(32, 'f');               // 2^128 - 1
  const std::string hex_over = "0x1" + std::string(32, '0');             // 2^128
  const std::string neg_hex_limit = "-0x8" + std::string(31, '0');       // -2^127
  const std::string neg_hex_over = "-0x8" + std::string(30, '0') + "1";  // -(2^127 + 1)
  const std::string binary_max = "0b" + std::string(128, '1');           // 2^128 - 1
  const std::string binary_over = "0b1" + std::string(128, '0');         // 2^128
  // 42 sevens make 126 bits and the leading 3 adds two, 128 in all.
  const std::string octal_max = "0o3" + std::string(42, '7');            // 2^128 - 1
  const std::string octal_over = "0o4" + std::string(42, '0');           // 2^128
  // 103 characters long but worth 1: the value decides, not the count of digits.
  const std::string leading_zeros = "0x" + std::string(100, '0') + "1";  // 1
  for (const std::string& text : {hex_max, neg_hex_limit, binary_max, octal_max, leading_zeros}) {
    EXPECT_EQ(written_reason(text), "'" + text + "'\n");
  }
  // Past the limit these stay plain, with no fallback to a floating-point reading, unlike 300
  // decimal nines, which are quoted because they still fit a double.
  for (const std::string& text : {hex_over, neg_hex_over, binary_over, octal_over}) {
    EXPECT_EQ(written_reason(text), text + "\n");
  }
}

// Repeats the check for plain, single-quoted and double-quoted output, because libyaml can break
// lines at spaces in each. Its default width is 80 columns, and this text runs to 10003
// characters. It ends in "end" because a trailing space would rule out the plain style.
TEST(SerializeBanList, NeverFoldsLongTexts) {
  const std::string words = repeated("word ", 2000) + "end";
  EXPECT_EQ(written_reason(words), words + "\n");
  EXPECT_EQ(written_reason("a: " + words), "'a: " + words + "'\n");
  EXPECT_EQ(written_reason("\t" + words), "\"\\t" + words + "\"\n");
}

TEST(SerializeBanList, EndsTheDocumentAfterATrailingLineSeparator) {
  // As a literal block, libyaml took U+2028 for the last line break and wrote
  // no line feed after it.
  EXPECT_EQ(written_reason("a\nb\u2028"), "\"a\\nb\\L\"\n");
}

TEST(SerializeBanList, RestoresAstralCharactersAcrossManyRecordsAndFlushes) {
  // Long enough for libyaml to hand its buffer over several times.
  ConvertedBanList bans;
  std::string expected;
  // Each name has two astral characters and a genuine U+E000 between them, so restoring must keep
  // count over 6000 occurrences; one slip would put wrong characters into the names that follow.
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "u\U0001F600" + std::to_string(i) + "\uE000\U0010FFFF";
    push_record(bans, record_of({{"users", List{{name}}}}));
    expected += std::to_string(i) + ":\n  users:\n  - " + name + "\n";
  }
  EXPECT_EQ(written(bans), expected);
}

// Field names recur in every record; each must come out as the first time,
// quoted where it would read back as another kind, with its stand-ins restored.
TEST(SerializeBanList, FieldNamesComeOutAlikeInEveryRecord) {
  ConvertedBanList bans;
  std::string expected;
  for (int i = 0; i < 3; ++i) {
    // Three records give one first use of each name and two repeats. The names are passed in the
    // order in which they sort: 0, then t, then u.
    push_record(bans,
                record_of({{"007", Text{"a"}}, {"true", Text{"b"}}, {"u\U0001F600", Text{"c"}}}));
    expected += std::to_string(i) + ":\n  '007': a\n  'true': b\n  u\U0001F600: c\n";
  }
  EXPECT_EQ(written(bans), expected);
}

TEST(SerializeBanList, ReportsATextThatIsNotUtf8) {
  // The detail for a failure that left neither an error kind nor a problem. The inputs below cover
  // a byte that UTF-8 doesn't use, a four-byte character cut after three bytes, and a zero byte
  // spelt with two.
  const std::string no_problem =
      "writer error: Error { problem: \"libyaml emitter failed but there is no error\" }";
  EXPECT_EQ(written({record_of({{"reason", Text{"a\xff"}}})}), no_problem);
  // An astral character before the bad byte changes nothing.
  EXPECT_EQ(written({record_of({{"reason", Text{"\U0001F600\xf0\x9f\x98"}}})}), no_problem);
  EXPECT_EQ(written({record_of({{"reason", Text{"\xc0\x80"}}})}), no_problem);  // overlong
}

// The scalar values of a YAML text, in order, as libyaml's parser reads them.
std::vector<std::string> scalars_read_back(std::string_view text) {
  std::vector<std::string> scalars;
  yaml_parser_t parser;
  // Failures are returned as an element of the list, so the caller's comparison fails and prints
  // the reason.
  if (yaml_parser_initialize(&parser) == 0) return {"parser set-up failed"};
  // The parser keeps a pointer to these bytes and doesn't copy them, so `text` must stay valid
  // until the loop ends.
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  while (true) {
    yaml_event_t event;
    // A failed parse leaves no event to delete, so leaving the loop here skips yaml_event_delete;
    // the parser itself is released after the loop.
    if (yaml_parser_parse(&parser, &event) == 0) {
      scalars.push_back(std::string("parse error: ") + parser.problem);
      break;
    }
    // Saved now because yaml_event_delete clears the event, and the check for the end of the
    // stream comes after it.
    const yaml_event_type_t type = event.type;
    if (type == YAML_SCALAR_EVENT) {
      // The length is passed along because a scalar may contain a zero byte, where reading it as a
      // C string would stop.
      scalars.emplace_back(reinterpret_cast<const char*>(event.data.scalar.value),
                           event.data.scalar.length);
    }
    yaml_event_delete(&event);
    if (type == YAML_STREAM_END_EVENT) break;
  }
  yaml_parser_delete(&parser);
  return scalars;
}

// The comparison covers values and their order, not their kinds: a quoted and an unquoted 1 both
// read back as "1". Carriage returns and U+0085 among the pieces would be turned into line feeds
// by the parser unless they are escaped.
TEST(SerializeBanList, WritesMixedTextsThatReadBackUnchanged) {
  // Pieces that decide quoting, escaping and stand-ins, put together at random.
  const std::vector<std::string> pieces = {
      "a",          "1",          " ",          "\n",     "\t",     "\r",     ":",
      "#",          "-",          "'",          "\"",     ".",      "e",      "0x",
      "~",          "\\",         "\0"s,        "\u0085", "\uFEFF", "\u00e9", "名",
      "\U0001F600", "\U00010000", "\U0010FFFF", "\uE000", "\uFFFD", "\u2028", "\u2029"};
  // A fixed seed and a bare remainder give the same texts on every platform, since the standard
  // fixes the output of mt19937 but not that of its distributions.
  std::mt19937 random(7);
  ConvertedBanList bans;
  std::vector<std::string> expected;
  for (int index = 0; index < 300; ++index) {
    List items;
    for (int item = 0; item < 8; ++item) {
      std::string text;
      // Zero to six pieces, so empty texts can turn up as well.
      const auto length = random() % 7;
      for (unsigned piece = 0; piece < length; ++piece) text += pieces[random() % pieces.size()];
      items.items.push_back(text);
    }
    // One record reads back as ten scalars: its index, the field name and eight items.
    expected.push_back(std::to_string(index));
    expected.push_back("users");
    // Must come before the move below, which takes the texts out of `items`.
    expected.insert(expected.end(), items.items.begin(), items.items.end());
    push_record(bans, record_of({{"users", std::move(items)}}));
  }
  const auto output = serialize_ban_list(bans);
  // Stops here on an error, because a failed result has no view to parse.
  ASSERT_TRUE(output) << output.error().detail;
  EXPECT_EQ(scalars_read_back(output->view()), expected);
}

}  // namespace
}  // namespace wexmoor
