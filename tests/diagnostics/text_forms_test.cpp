/*
 * Pins the exact output of the quoted, decimal and debug forms, and the character classes of the
 * Unicode tables. A case table fixes the quoting rules; the tests after it build a text and its
 * expected form side by side, to reach the lengths and places where reading in blocks or steps
 * could go wrong. The debug forms take parts that are already written out, so nested values are
 * formed from the inside outwards. The tests share no state and can run in any order.
 */
#include "diagnostics/text_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/unicode_tables.h"
#include "helpers/case_table.h"
#include "helpers/test_names.h"
#include "support/utf8.h"

namespace wexmoor {
namespace {

// An aggregate with a base: the first value of a case initializes Row, whose label names the test,
// and the next two are the text and its form.
struct QuotedCase : test_helpers::Row {
  std::string text;
  std::string expected;
};

class QuotedFormTest : public test_helpers::CaseTable<QuotedCase> {};

TEST_P(QuotedFormTest, WritesTheExpectedForm) {
  const QuotedCase& c = GetParam();
  EXPECT_EQ(quoted(c.text), c.expected) << c.label;
}

// Quotes, backslashes, tab, CR, LF and NUL have short escapes. Characters that are not printable,
// and grapheme extenders even when printable, become a code point in lower-case hex without
// leading zeros. So U+09BE, which is both printable and an extender, is escaped, while U+0903,
// printable and no extender, stays. The NUL case gives its length, since a plain literal would end
// at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Characters, QuotedFormTest,
    ::testing::Values(QuotedCase{"empty text", "", R"("")"},
                      QuotedCase{"plain ASCII", "banned user 42", R"("banned user 42")"},
                      QuotedCase{"apostrophe stays itself", "it's", R"("it's")"},
                      QuotedCase{"double quote", "say \"hi\"", R"("say \"hi\"")"},
                      QuotedCase{"backslashes doubled", R"(C:\bans\list.yml)",
                                 R"("C:\\bans\\list.yml")"},
                      QuotedCase{"CR LF", "a\r\nb", R"("a\r\nb")"},
                      QuotedCase{"tab", "a\tb", R"("a\tb")"},
                      QuotedCase{"NUL", std::string("a\0b", 3), R"("a\0b")"},
                      QuotedCase{"escape character", "\x1b[0m", R"("\u{1b}[0m")"},
                      QuotedCase{"bell has no short escape", "\a", R"("\u{7}")"},
                      QuotedCase{"delete character", "\x7f", R"("\u{7f}")"},
                      QuotedCase{"C1 control", "\u0085", R"("\u{85}")"},
                      QuotedCase{"e with combining acute", "e\u0301", R"("e\u{301}")"},
                      QuotedCase{"combining acute first", "\u0301x", R"("\u{301}x")"},
                      QuotedCase{"precomposed e acute", "\u00e9", "\"\u00e9\""},
                      QuotedCase{"no-break space", "a\u00a0b", R"("a\u{a0}b")"},
                      QuotedCase{"soft hyphen", "\u00ad", R"("\u{ad}")"},
                      QuotedCase{"zero width space", "\u200b", R"("\u{200b}")"},
                      QuotedCase{"zero width non-joiner (extender)", "\u200c", R"("\u{200c}")"},
                      QuotedCase{"byte order mark", "\ufeff", R"("\u{feff}")"},
                      QuotedCase{"line separator", "\u2028", R"("\u{2028}")"},
                      QuotedCase{"ideographic space", "\u3000", R"("\u{3000}")"},
                      QuotedCase{"private use", "\ue000", R"("\u{e000}")"},
                      QuotedCase{"last code point", "\U0010ffff", R"("\u{10ffff}")"},
                      QuotedCase{"emoji", "\U0001f600", "\"\U0001f600\""},
                      QuotedCase{"tag space (extender)", "\U000e0020", R"("\u{e0020}")"},
                      QuotedCase{"unassigned", "\u0378", R"("\u{378}")"},
                      QuotedCase{"spacing mark that is no extender", "\u0903", "\"\u0903\""},
                      QuotedCase{"spacing mark that is an extender", "\u09be", R"("\u{9be}")"},
                      QuotedCase{"halfwidth voiced mark (extender)", "\uff9e", R"("\u{ff9e}")"},
                      QuotedCase{"CJK letter", "\u6f22", "\"\u6f22\""},
                      QuotedCase{"ill-formed byte shows as replacement",
                                 "a\xff"
                                 "b",
                                 "\"a\ufffd"
                                 "b\""}),
    test_helpers::NameFromLabel());

// Long texts are quoted in steps: a character that straddles the end of a
// step, and a text that grows sixfold (control characters), come out whole.
TEST(QuotedForm, LongTextsAcrossSteps) {
  // Around offset 65536 the three bytes of U+20AC are split after the first, split after the
  // second, or end exactly there, so that the next character starts on it.
  for (const std::size_t lead : {std::size_t{65535}, std::size_t{65534}, std::size_t{65533}}) {
    // The last two bytes begin a three-byte sequence that the text does not finish; together they
    // give a single U+FFFD.
    const std::string text = std::string(lead, 'a') + "\u20ac\x01\U0001f600\n" + "\xe2\x82";
    const std::string expected = '"' + std::string(lead, 'a') + "\u20ac\\u{1}\U0001f600\\n\ufffd\"";
    EXPECT_EQ(quoted(text), expected) << lead;
  }
  const std::string controls(200'000, '\x1f');
  std::string expected = "\"";
  for (std::size_t i = 0; i < controls.size(); ++i) expected += "\\u{1f}";
  expected += '"';
  EXPECT_EQ(quoted(controls), expected);
}

TEST(QuotedForm, AppendKeepsWhatIsAlreadyThere) {
  std::string out = "Key: ";
  append_quoted(out, "x\ny");
  EXPECT_EQ(out, R"(Key: "x\ny")");
}

TEST(QuotedForm, LongMixedTextKeepsEveryPiece) {
  std::string text;
  std::string expected = "\"";
  for (int i = 0; i < 1000; ++i) {
    // One round is six bytes, which does not divide sixteen, so the quote, the two-byte letter and
    // the tab keep falling on different places of a block.
    text += "ab\"\u00e9\t";
    expected += "ab\\\"\u00e9\\t";
  }
  expected += '"';
  EXPECT_EQ(quoted(text), expected);
}

// The lines of a YAML text, across step ends: line feeds after runs of every
// length, in a row, and at the ends of words.
TEST(QuotedForm, ManyShortLinesKeepEveryLineFeed) {
  std::string text;
  std::string expected = "\"";
  for (int i = 0; i < 30'000; ++i) {
    // Runs are 3 to 13 bytes long and followed by one to three line feeds. The cycles of 11 and 3
    // have no common factor, so 33 lines bring each length together with each count.
    const std::string line = std::string(static_cast<std::size_t>(i % 11), 'k') + ": v";
    const std::string breaks(static_cast<std::size_t>(1 + i % 3), '\n');
    text += line + breaks;
    expected += line;
    for (std::size_t b = 0; b < breaks.size(); ++b) expected += "\\n";
  }
  expected += '"';
  EXPECT_EQ(quoted(text), expected);
}

TEST(QuotedForm, AnyBytesGiveOneLineOfValidUtf8) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string text = {static_cast<char>(first), static_cast<char>(second)};
      const std::string form = quoted(text);
      ASSERT_TRUE(is_valid_utf8(form)) << first << ' ' << second;
      ASSERT_EQ(form.find('\n'), std::string::npos) << first << ' ' << second;
      // Two quotes and at least two bytes between them: two ASCII characters or one two-byte
      // character reach exactly 4, and escapes and U+FFFD take more. The assertion also guards
      // front() and back(), which need a text that is not empty.
      ASSERT_GE(form.size(), 4u);
      EXPECT_EQ(form.front(), '"');
      EXPECT_EQ(form.back(), '"');
    }
  }
}

// The two classes are independent: U+0300 belongs to both, U+0600 to neither, and U+200C is an
// extender that is not printable.
struct ClassCase {
  char32_t code_point;
  bool printable;
  bool extender;
};

// Runs of plain ASCII are found sixteen bytes at a time while sixteen are
// left, then eight at a time; a short text is read byte by byte. Every byte value,
// at every place of a block, of a word and of the short tail, must stop a run
// exactly where the byte-by-byte reading stops it.
TEST(QuotedForm, FindsEveryByteThatEndsAPlainRun) {
  // 51 is three blocks of sixteen and a tail of three. A byte at place 20 leaves 30 behind it,
  // which split into a block, a word and six single bytes.
  constexpr std::size_t kLength = 51;
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    const std::string alone = quoted(byte);  // short: read byte by byte
    // Takes off the two quotes, leaving the form of the byte itself as the reference for the
    // longer texts.
    const std::string inner = alone.substr(1, alone.size() - 2);
    for (std::size_t place = 0; place < kLength; ++place) {
      // The filling on both sides is ASCII, so a byte from 0x80 up cannot become part of a valid
      // sequence and gives the same U+FFFD as it does alone.
      const std::string before(place, 'a');
      const std::string after(kLength - 1 - place, 'z');
      EXPECT_EQ(quoted(before + byte + after), '"' + before + inner + after + '"')
          << "byte " << value << " at " << place;
    }
  }
}

// Sixteen bytes with line feeds, double quotes or backslashes at every set of
// places, then a quote and a long plain run. A block holding only these is
// written in two shuffled halves of eight bytes, the escapes placed by the set
// of their places: each must be escaped where it stands, whatever place of a
// half it takes, however many share the half and whatever stands next to it.
TEST(QuotedForm, ShortEscapesAtEverySetOfPlacesInSixteenBytes) {
  struct Kinds {
    const char* name;
    std::string_view bytes;  // the byte at the k-th place of a set, in turn
  };
  const Kinds kinds[] = {
      {"line feeds", "\n"}, {"quotes", "\""}, {"backslashes", "\\"}, {"mixed", "\n\"\\\n"}};
  for (const Kinds& kind : kinds) {
    // Bit i of `places` says whether place i holds a character to escape; the 65,536 values are
    // all the sets, from none to all sixteen.
    for (unsigned places = 0; places < (1u << 16); ++places) {
      std::string text;
      std::string expected = "\"";
      for (unsigned i = 0, k = 0; i < 16; ++i) {
        if ((places >> i & 1) == 0) {
          // Plain places get a letter that depends on the place, so a byte moved or written twice
          // shows up in the comparison.
          text += static_cast<char>('a' + i);
          expected += static_cast<char>('a' + i);
          continue;
        }
        // Adding `places` shifts where the sequence starts, so the mixed kind varies from set to
        // set. With places 5, bits 0 and 2, the indices are 5 % 4 = 1 and 6 % 4 = 2: a double
        // quote, then a backslash.
        const char c = kind.bytes[(k++ + places) % kind.bytes.size()];
        text += c;
        expected += c == '\n' ? "\\n" : c == '"' ? "\\\"" : "\\\\";
      }
      // With 41 more bytes behind them, the first sixteen are not read as a short tail. The quote
      // right after them also shows whether writing goes on at the correct end.
      text += '"';
      text.append(40, 'z');
      expected += "\\\"";
      expected.append(40, 'z');
      expected += '"';
      // Stops at the first mismatch, as the loops go through 262,144 texts.
      ASSERT_EQ(quoted(text), expected) << kind.name << " at " << places;
    }
  }
}

// Cut between characters, a text's quoted form is its pieces' forms in a row.
TEST(QuotedForm, InnerFormsOfPiecesMakeTheWhole) {
  const std::string text = "tab\tquote\" caf\u00e9 e\u0301 \U0001F600 \u00a0end\n";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    // Skips cuts in front of a continuation byte, which would leave two ill-formed pieces where
    // the whole has one character. Cuts at 0 and at the end stay in and give an empty piece; so
    // does the cut before U+0301, which is escaped whatever stands before it.
    if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) continue;
    std::string pieces = "\"";
    append_quoted_inner(pieces, std::string_view(text).substr(0, cut));
    append_quoted_inner(pieces, std::string_view(text).substr(cut));
    pieces += '"';
    EXPECT_EQ(pieces, quoted(text)) << "cut at " << cut;
  }
}

TEST(UnicodeTables, ClassKnownCodePoints) {
  // Several cases sit on both sides of a range's edge, such as U+02FF and U+0300 or U+00A0 and
  // U+00A1. Surrogates and U+FFFE, which are no characters, must get an answer too: neither class.
  const std::vector<ClassCase> cases = {
      {U'\0', false, false},  {0x1F, false, false},    {U' ', true, false},
      {U'~', true, false},    {0x7F, false, false},    {0x9F, false, false},
      {0xA0, false, false},   {0xA1, true, false},     {0xAD, false, false},
      {0x2FF, true, false},   {0x300, true, true},     {0x36F, true, true},
      {0x378, false, false},  {0x488, true, true},     {0x600, false, false},
      {0x903, true, false},   {0x9BE, true, true},     {0x1680, false, false},
      {0x200B, false, false}, {0x200C, false, true},   {0x200D, false, false},
      {0x200F, false, false}, {0x2028, false, false},  {0x2029, false, false},
      {0x202F, false, false}, {0x3000, false, false},  {0xD800, false, false},
      {0xDFFF, false, false}, {0xE000, false, false},  {0xF8FF, false, false},
      {0xFE0F, true, true},   {0xFEFF, false, false},  {0xFF9E, true, true},
      {0xFF9F, true, true},   {0xFFFD, true, false},   {0xFFFE, false, false},
      {0x1F600, true, false}, {0x1F3FB, true, false},  {0xE0001, false, false},
      {0xE0020, false, true}, {0xE007F, false, true},  {0xE0100, true, true},
      {0xE01EF, true, true},  {0xF0000, false, false}, {0x10FFFF, false, false},
      {0x2FA1D, true, false}, {0x31350, true, false},  {0x323B0, false, false},
  };
  for (const ClassCase& c : cases) {
    // The code point is cast for the message because C++20 deletes the output of a char32_t to a
    // stream of char.
    EXPECT_EQ(is_printable(c.code_point), c.printable)
        << "printable U+" << std::hex << static_cast<std::uint32_t>(c.code_point);
    EXPECT_EQ(is_grapheme_extender(c.code_point), c.extender)
        << "extender U+" << std::hex << static_cast<std::uint32_t>(c.code_point);
  }
}

TEST(DecimalForm, WritesPlainDigits) {
  EXPECT_EQ(decimal(std::uint64_t{0}), "0");
  EXPECT_EQ(decimal(std::int64_t{0}), "0");
  EXPECT_EQ(decimal(std::uint64_t{7}), "7");
  EXPECT_EQ(decimal(std::int64_t{-1}), "-1");
  EXPECT_EQ(decimal(std::int64_t{1000000}), "1000000");
  EXPECT_EQ(decimal(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
  // The magnitude of this value, 2^63, does not fit std::int64_t, so a conversion that simply
  // negates it would overflow.
  EXPECT_EQ(decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(decimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
}

TEST(DecimalForm, AcceptsNarrowerIntegers) {
  EXPECT_EQ(decimal(21), "21");
  // An int converts equally well to std::int64_t and std::uint64_t, so these calls also show that
  // a caller needs no cast to choose between them.
  EXPECT_EQ(decimal(-5), "-5");
  EXPECT_EQ(decimal(42u), "42");
  EXPECT_EQ(decimal(std::numeric_limits<int>::min()), "-2147483648");
}

TEST(DecimalForm, AppendKeepsPrefix) {
  std::string out = "Inserted ";
  append_decimal(out, std::uint64_t{3});
  append_decimal(out, std::int64_t{-3});
  // Nothing is put between two numbers: the minus sign follows the 3 directly, and separators are
  // the caller's business.
  EXPECT_EQ(out, "Inserted 3-3");
}

TEST(DebugForms, Record) {
  EXPECT_EQ(record_form("Unit", {}), "Unit");
  // Values are inserted as given, so the caller quotes what should be quoted: the kind stays bare
  // and the message comes through quoted(). Without fields, as above, the braces are left out as
  // well.
  EXPECT_EQ(record_form("Error", {{"kind", "InvalidData"}, {"message", quoted("bad")}}),
            R"(Error { kind: InvalidData, message: "bad" })");
  EXPECT_EQ(record_form("One", {{"a", "1"}}), "One { a: 1 }");
}

TEST(DebugForms, Tuple) {
  EXPECT_EQ(tuple_form("Kind", {"OutOfMemory"}), "Kind(OutOfMemory)");
  EXPECT_EQ(tuple_form("Pair", {"1", quoted("x")}), R"(Pair(1, "x"))");
}

TEST(DebugForms, List) {
  EXPECT_EQ(list_form({}), "[]");
  const std::vector<std::string> one = {quoted("a")};
  EXPECT_EQ(list_form(one), R"(["a"])");
  // The last element is itself the form of an empty list and goes in unchanged, without quotes.
  const std::vector<std::string> three = {"1", quoted("b"), "[]"};
  EXPECT_EQ(list_form(three), R"([1, "b", []])");
}

TEST(DebugForms, Map) {
  EXPECT_EQ(map_form({}), "{}");
  // Keys are passed in written form like the values, so they too are quoted here by the caller.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {quoted("ips"), "[]"}, {quoted("reason"), quoted("spam")}};
  EXPECT_EQ(map_form(entries), R"({"ips": [], "reason": "spam"})");
}

TEST(DebugForms, NestedFormsStayOnOneLine) {
  // The inner forms are finished texts by the time the outer record takes them, so nesting needs
  // no knowledge of the types inside.
  const std::vector<std::string> inner = {record_form("Integer", {}), tuple_form("Alias", {"0"})};
  EXPECT_EQ(record_form("Outer", {{"items", list_form(inner)}, {"ok", boolean_form(true)}}),
            "Outer { items: [Integer, Alias(0)], ok: true }");
  EXPECT_EQ(boolean_form(false), "false");
}

}  // namespace
}  // namespace wexmoor
