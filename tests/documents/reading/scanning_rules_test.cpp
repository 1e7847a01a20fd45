#include "documents/reading/scanning_rules.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wexmoor::reading {
namespace {

// Each rule's table: rows of input and verdict. A row names the bytes around
// the position, the context and the columns it is asked about; the tables
// between them reach every branch of the rules.

constexpr ScanContext kBlock = ScanContext::Block;
constexpr ScanContext kFlow = ScanContext::Flow;
constexpr ScanContext kAfterJson = ScanContext::FlowAfterJsonNode;

std::string shown(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return std::string(1, static_cast<char>(c));
  return "byte " + std::to_string(c);
}

// ---- Character classes ----------------------------------------------------------

struct ClassRow {
  unsigned char c;
  bool space, blank, line_break, breakz, blankz, flow_indicator;
};

// Every byte not listed is in no class.
constexpr ClassRow kClassRows[] = {
    {' ', true, true, false, false, true, false},   {'\t', false, true, false, false, true, false},
    {'\n', false, false, true, true, true, false},  {'\r', false, false, true, true, true, false},
    {0, false, false, false, true, true, false},    {',', false, false, false, false, false, true},
    {'[', false, false, false, false, false, true}, {']', false, false, false, false, false, true},
    {'{', false, false, false, false, false, true}, {'}', false, false, false, false, false, true},
};

TEST(ScanningRules, CharacterClassesOfEveryByte) {
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    ClassRow expected{c, false, false, false, false, false, false};
    for (const ClassRow& row : kClassRows) {
      if (row.c == c) expected = row;
    }
    EXPECT_EQ(is_space(c), expected.space) << shown(c);
    EXPECT_EQ(is_blank(c), expected.blank) << shown(c);
    EXPECT_EQ(is_break(c), expected.line_break) << shown(c);
    EXPECT_EQ(is_breakz(c), expected.breakz) << shown(c);
    EXPECT_EQ(is_blankz(c), expected.blankz) << shown(c);
    EXPECT_EQ(is_flow_indicator(c), expected.flow_indicator) << shown(c);
  }
}

struct RunRow {
  std::string_view text;
  std::size_t from;
  std::size_t spaces, blanks, line;
};

TEST(ScanningRules, EndsOfSpacesBlanksAndLines) {
  const RunRow rows[] = {
      // text, from: where the spaces, the blanks and the line end
      {"", 0, 0, 0, 0},       {"a", 0, 0, 0, 1},
      {"  a", 0, 2, 2, 3},    {" \t a", 0, 1, 3, 4},  // a tab ends the spaces, not the blanks
      {"\t ", 0, 0, 2, 2},    {"ab  \n", 2, 4, 4, 4},
      {"a\r\nb", 0, 0, 0, 1},  // a carriage return ends the line
      {"   ", 1, 3, 3, 3},     // the end of the text ends all three
      {"x\ny", 2, 2, 2, 3},   {"\n", 0, 0, 0, 0},
  };
  for (const RunRow& row : rows) {
    EXPECT_EQ(spaces_end(row.text, row.from), row.spaces) << '"' << row.text << '"';
    EXPECT_EQ(blanks_end(row.text, row.from), row.blanks) << '"' << row.text << '"';
    EXPECT_EQ(line_end(row.text, row.from), row.line) << '"' << row.text << '"';
  }
}

// ---- Indicators and plain scalars ---------------------------------------------

struct NextRow {
  unsigned char next;
  ScanContext context;
  bool verdict;
};

TEST(ScanningRules, IndicatorBeforeBlanksBreaksTheEndAndInFlowFlowIndicators) {
  EXPECT_FALSE(is_flow(kBlock));
  EXPECT_TRUE(is_flow(kFlow));
  EXPECT_TRUE(is_flow(kAfterJson));
  const NextRow rows[] = {
      {' ', kBlock, true},  {'\t', kBlock, true},    {'\n', kBlock, true},    {'\r', kBlock, true},
      {0, kBlock, true},    {'a', kBlock, false},    {',', kBlock, false},    {']', kBlock, false},
      {'-', kBlock, false}, {',', kFlow, true},      {'[', kFlow, true},      {']', kFlow, true},
      {'{', kFlow, true},   {'}', kFlow, true},      {' ', kFlow, true},      {'a', kFlow, false},
      {':', kFlow, false},  {',', kAfterJson, true}, {'a', kAfterJson, false}};
  for (const NextRow& row : rows) {
    EXPECT_EQ(acts_as_indicator(row.next, row.context), row.verdict)
        << "before " << shown(row.next) << " in context " << static_cast<int>(row.context);
  }
}

TEST(ScanningRules, ColonEndsAPlainScalarAsAnIndicator) {
  const NextRow rows[] = {{' ', kBlock, true},
                          {'\n', kBlock, true},
                          {0, kBlock, true},
                          {'\t', kBlock, true},
                          {'b', kBlock, false},
                          {':', kBlock, false},  // "a:b", "::1"
                          {',', kBlock, false},  // "a:,b" in a block
                          {',', kFlow, true},
                          {']', kFlow, true},
                          {'b', kFlow, false},
                          // After a JSON-like node the ":" is a value indicator of its own, but
                          // inside a plain scalar the context is plain flow.
                          {'b', kAfterJson, false},
                          {'}', kAfterJson, true}};
  for (const NextRow& row : rows) {
    EXPECT_EQ(colon_ends_plain_scalar(row.next, row.context), row.verdict)
        << "\":\" before " << shown(row.next) << " in context " << static_cast<int>(row.context);
  }
}

struct StartRow {
  unsigned char c, next;
  ScanContext context;
  bool verdict;
};

TEST(ScanningRules, WhereAPlainScalarMayStart) {
  const StartRow rows[] = {
      // Begins: anything that is no indicator, a tab and bytes beyond ASCII among them.
      {'a', ' ', kBlock, true},
      {'7', 0, kFlow, true},
      {'\t', 'b', kBlock, true},
      {0xC3, 0xA4, kBlock, true},
      {'.', '.', kBlock, true},
      {'~', 0, kFlow, true},
      // BeginsNone: an indicator whatever follows it.
      {'[', 'a', kBlock, false},
      {']', 'a', kFlow, false},
      {'{', 'a', kBlock, false},
      {'}', 'a', kBlock, false},
      {',', 'a', kBlock, false},
      {'*', 'a', kBlock, false},
      {'&', 'a', kBlock, false},
      {'!', 'a', kBlock, false},
      {'\'', 'a', kBlock, false},
      {'"', 'a', kBlock, false},
      {'#', 'a', kBlock, false},
      {'%', 'a', kBlock, false},
      {'@', 'a', kBlock, false},
      {'`', 'a', kBlock, false},
      // BeginsInFlow: block scalars' indicators begin plain scalars only in flow.
      {'|', 'a', kBlock, false},
      {'|', 'a', kFlow, true},
      {'>', ' ', kBlock, false},
      {'>', ' ', kAfterJson, true},
      // UnlessIndicator: "-", "?" and ":" where they are no indicator.
      {'-', '1', kBlock, true},
      {'-', ' ', kBlock, false},
      {'-', 0, kBlock, false},
      {'-', ',', kBlock, true},
      {'-', ',', kFlow, false},
      {'?', 'x', kFlow, true},
      {'?', '\n', kFlow, false},
      {':', ':', kBlock, true},
      {':', '\t', kBlock, false},
      {':', 'a', kFlow, true},
      {':', ']', kFlow, false},
      // Right after a quoted scalar or a bracket in flow, ":" is a value.
      {':', 'a', kAfterJson, false},
      {'-', 'a', kAfterJson, true},
  };
  for (const StartRow& row : rows) {
    EXPECT_EQ(plain_scalar_may_start(row.c, row.next, row.context), row.verdict)
        << shown(row.c) << " before " << shown(row.next) << " in context "
        << static_cast<int>(row.context);
  }
}

TEST(ScanningRules, ABlockEntryIsADashThatActsAsAnIndicator) {
  const StartRow rows[] = {
      {'-', ' ', kBlock, true},  {'-', '\n', kBlock, true}, {'-', 0, kBlock, true},
      {'-', '\t', kBlock, true}, {'-', '1', kBlock, false}, {'-', '-', kBlock, false},
      {'-', ',', kBlock, false}, {'-', ',', kFlow, true},   {'?', ' ', kBlock, false},
      {':', ' ', kBlock, false}, {'a', ' ', kBlock, false}};
  for (const StartRow& row : rows) {
    EXPECT_EQ(block_entry_at(row.c, row.next, row.context), row.verdict)
        << shown(row.c) << " before " << shown(row.next);
  }
}

TEST(ScanningRules, ACommentStartsAfterWhiteSpace) {
  struct Row {
    unsigned char c, before;
    bool verdict;
  };
  const Row rows[] = {
      {'#', ' ', true},  {'#', '\t', true}, {'#', '\n', true},  // '\n' stands for a line's start
      {'#', '\r', true}, {'#', 'a', false}, {'#', '#', false},
      {'#', 0, false},   {'a', ' ', false}, {' ', ' ', false}};
  for (const Row& row : rows) {
    EXPECT_EQ(comment_starts(row.c, row.before), row.verdict)
        << shown(row.c) << " after " << shown(row.before);
  }
}

// ---- Columns and lengths --------------------------------------------------------

TEST(ScanningRules, ColumnsAgainstTheBlockIndentation) {
  struct Row {
    std::int64_t column, block_indent;
    bool deeper, shallower;
  };
  const Row rows[] = {
      // column, indentation: whether the column continues a plain scalar and
      // opens a block level (deeper), whether it closes the level (shallower)
      {0, -1, true, false},  // the top level opens at column 0
      {0, 0, false, false},  // a "-" at its mapping's column opens no level
      {2, 0, true, false},   {1, 2, false, true},  {2, 2, false, false},
      {3, 2, true, false},   {-1, 0, false, true},  // the stream's end unrolls every level
      {-1, -1, false, false}};
  for (const Row& row : rows) {
    const std::string where = "column " + std::to_string(row.column) + ", indentation " +
                              std::to_string(row.block_indent);
    EXPECT_EQ(line_may_continue_plain_scalar(row.column, row.block_indent), row.deeper) << where;
    EXPECT_EQ(column_opens_block(row.column, row.block_indent), row.deeper) << where;
    EXPECT_EQ(column_closes_block(row.column, row.block_indent), row.shallower) << where;
  }
}

TEST(ScanningRules, AnImplicitKeyRunsAtMost1024Characters) {
  struct Row {
    std::uint64_t key_start, index;
    bool too_long;
  };
  const Row rows[] = {
      {0, 0, false},
      {0, 1024, false},
      {0, 1025, true},
      {10, 1034, false},
      {10, 1035, true},
      // The lane counts a key's bytes from 0; bytes are never fewer than its characters.
      {0, 2000, true}};
  for (const Row& row : rows) {
    EXPECT_EQ(implicit_key_too_long(row.key_start, row.index), row.too_long)
        << "from " << row.key_start << " to " << row.index;
  }
}

// ---- Plain runs -------------------------------------------------------------------

// What a plain run is, byte by byte.
std::size_t run_stop_byte_by_byte(const std::string& text, std::size_t from, ScanContext context,
                                  AsciiTally& tally) {
  std::size_t i = from;
  while (i < text.size() && !kPlainRunStops.in(context)[static_cast<unsigned char>(text[i])]) {
    tally.add(static_cast<unsigned char>(text[i++]));
  }
  return i;
}

// In block context runs are found sixteen bytes at a time while sixteen are
// left. Every byte value, at every place of a block and of the short tail,
// from every start, must end the run (or not) where the byte-by-byte reading
// does, and leave the same tally: a byte beyond ASCII before the stop counts,
// one after it not.
TEST(PlainRunStop, StopsWhereTheByteByByteReadingStops) {
  constexpr std::size_t kLength = 40;
  for (const ScanContext context : {kBlock, kFlow}) {
    for (int value = 0; value < 256; ++value) {
      for (std::size_t place = 0; place < kLength; ++place) {
        for (const char filler : {'a', '\xC3'}) {
          std::string text(kLength, 'z');
          text[place] = static_cast<char>(value);
          if (place + 1 < kLength) text[place + 1] = filler;
          text[kLength - 1] = filler == 'a' ? ':' : ' ';
          for (const std::size_t from : {std::size_t{0}, std::size_t{3}, place}) {
            AsciiTally expected_tally;
            AsciiTally tally;
            const std::size_t expected = run_stop_byte_by_byte(text, from, context, expected_tally);
            ASSERT_EQ(plain_run_stop(text.data(), from, text.size(), context, tally), expected)
                << "byte " << value << " at " << place << " from " << from;
            ASSERT_EQ(tally.all_ascii(), expected_tally.all_ascii())
                << "byte " << value << " at " << place << " from " << from;
          }
        }
      }
    }
  }
}

TEST(PlainRunStop, RunsToTheEndOfTheText) {
  const std::string text(100, 'k');
  AsciiTally tally;
  EXPECT_EQ(plain_run_stop(text.data(), 0, text.size(), kBlock, tally), text.size());
  EXPECT_TRUE(tally.all_ascii());
  const std::string wide = std::string(37, 'k') + "\xE2\x80\x94" + std::string(20, 'k');
  EXPECT_EQ(plain_run_stop(wide.data(), 0, wide.size(), kBlock, tally), wide.size());
  EXPECT_FALSE(tally.all_ascii());
}

TEST(PlainRunStop, TheTablesStopAtBlanksBreaksColonsAndInFlowFlowIndicators) {
  EXPECT_TRUE(block_stops_are({' ', '\t', '\n', '\r', ':'}));
  EXPECT_FALSE(block_stops_are({' ', '\t', '\n', '\r'}));
  EXPECT_FALSE(block_stops_are({' ', '\t', '\n', '\r', ':', ','}));
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    const bool block_stop = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':';
    EXPECT_EQ(kPlainRunStops.block[c], block_stop) << shown(c);
    EXPECT_EQ(kPlainRunStops.flow[c], block_stop || is_flow_indicator(c)) << shown(c);
  }
}

TEST(PlainRunEnd, GoesOnOverColonsThatDoNotEndTheScalar) {
  struct Row {
    std::string_view text;
    std::size_t from;
    ScanContext context;
    std::size_t end;
  };
  const Row rows[] = {
      {"abc", 0, kBlock, 3},
      {"a b", 0, kBlock, 1},
      {"a\tb", 0, kBlock, 1},
      {"a\r\n", 0, kBlock, 1},
      {"a: b", 0, kBlock, 1},
      {"a:", 0, kBlock, 1},  // a ":" at the end ends it
      {"a:b: c", 0, kBlock, 3},
      {"::1 x", 0, kBlock, 3},
      {"2001:db8::1\n", 0, kBlock, 11},
      {"13:38:00", 0, kBlock, 8},
      {"a,b]", 0, kBlock, 4},  // flow indicators are content in a block
      {"a,b]", 0, kFlow, 1},
      {"a:,b", 0, kFlow, 1},
      {"a:b,c", 0, kFlow, 3},
      {"a:b", 0, kAfterJson, 3},
      {"x a:b c", 2, kBlock, 5},
      {"12345678901234567:89012345678901234567 x", 0, kBlock, 38},  // past a block of sixteen
  };
  for (const Row& row : rows) {
    const std::string text(row.text);
    AsciiTally tally;
    EXPECT_EQ(plain_run_end(text.data(), row.from, text.size(), row.context, tally), row.end)
        << '"' << row.text << "\" from " << row.from << " in context "
        << static_cast<int>(row.context);
  }
  AsciiTally tally;
  const std::string wide = "\xC3\xA4:\xC3\xB6 x";
  EXPECT_EQ(plain_run_end(wide.data(), 0, wide.size(), kBlock, tally), 5u);
  EXPECT_FALSE(tally.all_ascii());
}

// ---- Quoted scalars -------------------------------------------------------------

TEST(ScanningRules, QuotesDoubledQuotesAndEscapes) {
  EXPECT_EQ(closing_quote(Quotes::Single), '\'');
  EXPECT_EQ(closing_quote(Quotes::Double), '"');
  struct Row {
    unsigned char c, next;
    Quotes quotes;
    bool doubled, escape;
  };
  const Row rows[] = {
      {'\'', '\'', Quotes::Single, true, false},
      {'\'', 'a', Quotes::Single, false, false},  // the closing quote
      {'\'', 0, Quotes::Single, false, false},
      {'\'', '\'', Quotes::Double, false, false},  // content in double quotes
      {'"', '"', Quotes::Double, false, false},    // "" closes, then opens anew
      {'"', '"', Quotes::Single, false, false},
      {'\\', 'n', Quotes::Double, false, true},
      {'\\', '\n', Quotes::Double, false, true},  // joins the lines
      {'\\', 'n', Quotes::Single, false, false},  // content in single quotes
      {'a', '\'', Quotes::Single, false, false},
  };
  for (const Row& row : rows) {
    const std::string where = shown(row.c) + " before " + shown(row.next) +
                              (row.quotes == Quotes::Single ? " in single" : " in double");
    EXPECT_EQ(quote_is_doubled(row.c, row.next, row.quotes), row.doubled) << where;
    EXPECT_EQ(escape_starts(row.c, row.quotes), row.escape) << where;
  }
}

TEST(QuotedRunEnd, StopsAtFoldingTheClosingQuoteAndEscapes) {
  struct Row {
    std::string_view text;
    Quotes quotes;
    std::size_t end;
  };
  const Row rows[] = {
      {"abc'", Quotes::Single, 3},
      {"ab c'", Quotes::Single, 2},  // blanks stop it: folding
                                     // decides on them
      {"ab\tc'", Quotes::Single, 2},
      {"ab\nc'", Quotes::Single, 2},
      {"ab\rc'", Quotes::Single, 2},
      {"a\"b'", Quotes::Single, 3},  // the other quote is content
      {"a\\b'", Quotes::Single, 3},  // no escapes in single quotes
      {"it''s'", Quotes::Single, 2},
      {"abc\"", Quotes::Double, 3},
      {"a'b\"", Quotes::Double, 3},
      {"a\\nb\"", Quotes::Double, 1},
      {"abc", Quotes::Double, 3},  // to the end of the text
      {"", Quotes::Single, 0},
  };
  for (const Row& row : rows) {
    const std::string text(row.text);
    AsciiTally tally;
    EXPECT_EQ(quoted_run_end(text.data(), 0, text.size(), row.quotes, tally), row.end)
        << '"' << row.text << '"';
    EXPECT_TRUE(tally.all_ascii()) << '"' << row.text << '"';
  }
  AsciiTally tally;
  const std::string wide = "d\xC3\xA9j\xC3\xA0 vu'";
  EXPECT_EQ(quoted_run_end(wide.data(), 0, wide.size(), Quotes::Single, tally), 6u);
  EXPECT_FALSE(tally.all_ascii());
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    const bool folds = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    EXPECT_EQ(kQuotedRunStops.single[c], folds || c == '\'') << shown(c);
    EXPECT_EQ(kQuotedRunStops.dual[c], folds || c == '"' || c == '\\') << shown(c);
  }
}

// The token path's runs inside quotes take blanks in and stop at breaks, the
// closing quote and, in double quotes, a backslash.
TEST(QuotedLineRunEnd, TheTablesStopAtBreaksTheClosingQuoteAndEscapes) {
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    const bool line_ends = c == '\n' || c == '\r';
    EXPECT_EQ(kQuotedLineRunStops.single[c], line_ends || c == '\'') << shown(c);
    EXPECT_EQ(kQuotedLineRunStops.dual[c], line_ends || c == '"' || c == '\\') << shown(c);
  }
  AsciiTally tally;
  const std::string long_line = std::string(37, 'k') + " \t\xE2\x80\x94 " + std::string(20, 'k');
  EXPECT_EQ(quoted_line_run_end(long_line.data(), 0, long_line.size(), Quotes::Double, tally),
            long_line.size());
  EXPECT_FALSE(tally.all_ascii());
}

TEST(DecodeEscape, EveryEscapeAndEveryFault) {
  struct Row {
    std::string_view text;  // from the backslash
    std::string_view decoded;
    std::size_t length;
    Escape::Fault fault;
  };
  using Fault = Escape::Fault;
  const Row rows[] = {
      {"\\0", std::string_view("\0", 1), 2, Fault::None},
      {"\\a", "\x07", 2, Fault::None},
      {"\\b", "\x08", 2, Fault::None},
      {"\\t", "\t", 2, Fault::None},
      {"\\\t", "\t", 2, Fault::None},
      {"\\n", "\n", 2, Fault::None},
      {"\\v", "\x0B", 2, Fault::None},
      {"\\f", "\x0C", 2, Fault::None},
      {"\\r", "\r", 2, Fault::None},
      {"\\e", "\x1B", 2, Fault::None},
      {"\\ ", " ", 2, Fault::None},
      {"\\\"", "\"", 2, Fault::None},
      {"\\'", "'", 2, Fault::None},
      {"\\\\", "\\", 2, Fault::None},
      {"\\N", "\xC2\x85", 2, Fault::None},
      {"\\_", "\xC2\xA0", 2, Fault::None},
      {"\\L", "\xE2\x80\xA8", 2, Fault::None},
      {"\\P", "\xE2\x80\xA9", 2, Fault::None},
      {"\\x41", "A", 4, Fault::None},
      {"\\xe9", "\xC3\xA9", 4, Fault::None},
      {"\\u20AC", "\xE2\x82\xAC", 6, Fault::None},
      {"\\U0001F600", "\xF0\x9F\x98\x80", 10, Fault::None},
      {"\\U0010FFFF", "\xF4\x8F\xBF\xBF", 10, Fault::None},
      {"\\", "", 0, Fault::EndOfText},
      {"\\/", "", 0, Fault::Unknown},
      {"\\q", "", 0, Fault::Unknown},
      {"\\\n", "", 0, Fault::Unknown},  // a joined line is no escape here
      {"\\x4", "", 0, Fault::NotHex},
      {"\\xG1", "", 0, Fault::NotHex},
      {"\\u12", "", 0, Fault::NotHex},
      {"\\U0001F60", "", 0, Fault::NotHex},
      {"\\uD800", "", 0, Fault::NotCodePoint},
      {"\\uDFFF", "", 0, Fault::NotCodePoint},
      {"\\U00110000", "", 0, Fault::NotCodePoint},
  };
  // What the escape decodes to is added to what stands in the buffer already.
  constexpr std::string_view kBefore = "ab";
  for (const Row& row : rows) {
    std::string out(kBefore);
    const Escape escape = decode_escape(row.text, 0, out);
    EXPECT_EQ(escape.fault, row.fault) << testing::PrintToString(std::string(row.text));
    EXPECT_EQ(escape.length, row.length) << testing::PrintToString(std::string(row.text));
    if (row.fault == Fault::None) {
      std::string expected(kBefore);
      expected.append(row.decoded);
      EXPECT_EQ(out, expected) << testing::PrintToString(std::string(row.text));
    }
  }
  // The backslash need not be first: the escape is read where it stands.
  std::string out;
  EXPECT_EQ(decode_escape("ab\\x41", 2, out).length, 4u);
  EXPECT_EQ(out, "A");
}

}  // namespace
}  // namespace wexmoor::reading
