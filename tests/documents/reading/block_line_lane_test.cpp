#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "documents/reading/composer.h"
#include "documents/reading/lane_takes_testing.h"
#include "helpers/builders.h"
#include "helpers/files.h"

namespace wexmoor::reading {
namespace {

std::string outcome(std::string_view text, Composer::BlockLines block_lines) {
  Composer composer(text, block_lines);
  return test_helpers::describe_read(composer.run());
}

// How many texts of a differential run the lane took lines of: a run in which
// it declines every line compares the token path with itself.
struct LaneUse {
  int texts = 0;
  int texts_taken_from = 0;
  std::uint64_t quoted_values = 0;
};

// Whether `text` reads with the lane as it does through tokens and events
// alone: the same documents, or the same fault at the same mark.
::testing::AssertionResult reads_alike(std::string_view text, LaneUse& use) {
  Composer with_lane(text, Composer::BlockLines::Taken);
  const std::string taken = test_helpers::describe_read(with_lane.run());
  ++use.texts;
  if (lane_takes(with_lane).lines > 0) ++use.texts_taken_from;
  use.quoted_values += lane_takes(with_lane).quoted_values;
  const std::string through_events = outcome(text, Composer::BlockLines::ThroughEvents);
  if (taken == through_events) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "text: " << testing::PrintToString(std::string(text)) << "\n  with the lane: " << taken
         << "\n  through events: " << through_events;
}

// One to four lines, each appended by `add_line` at the indentation it is
// given: in even rounds inside a record's mapping, whose first line opens it, in
// odd rounds at the top level.
template <typename AddLine>
std::string key_lines(int round, std::mt19937& random, AddLine add_line) {
  std::string text;
  const bool in_record = round % 2 == 0;
  const std::string_view indent = in_record ? "  " : "";
  if (in_record) text += "name:\n";
  const std::size_t lines = 1 + random() % 4;
  for (std::size_t line = 0; line < lines; ++line) add_line(text, indent, line);
  return text;
}

// Pieces of lines, each at one edge of the shapes taken whole.
constexpr std::array<std::string_view, 6> kIndents = {"", "", "  ", "  ", "   ", "\t"};
constexpr std::array<std::string_view, 12> kKeys = {"a",   "b",  "key",      "uuid", "k k",  "a:b",
                                                    "...", "-x", "\xC3\xA4", "#k",   "&a k", "? k"};
constexpr std::array<std::string_view, 7> kSeparators = {": ",  ": ",   ": ", ":",
                                                         ":\t", ":   ", " : "};
constexpr std::array<std::string_view, 24> kValues = {"1",
                                                      "x y",
                                                      "spam links",
                                                      "z # c",
                                                      "z#c",
                                                      "-5",
                                                      "'q'",
                                                      "[x, y]",
                                                      "a: b",
                                                      "2024-01-26 13:38:00",
                                                      "\xC3\xA4\xE2\x82\xAC x",
                                                      "v  ",
                                                      "~",
                                                      "&n 7",
                                                      "*n",
                                                      "",
                                                      "|",
                                                      "x\ty",
                                                      "::1",
                                                      "x:",
                                                      "true",
                                                      "%x",
                                                      ".5",
                                                      "x\xC2\x85y"};
constexpr std::array<std::string_view, 7> kLineEnds = {"\n",   "\n", "\n", "\r\n",
                                                       "\n\n", "\r", " \n"};
constexpr std::array<std::string_view, 10> kOtherLines = {
    "- item\n", "---\n", "# note\n", "  more\n", "...\n",
    "  - x\n",  "? q\n", ": v\n",    "n:\n",     "&m\n"};

// Block mappings and lists made of lines near the shapes the reader takes
// without events: keys, separators, items, values and line ends drawn from
// pieces that each sit at one edge of those shapes (blanks, tabs, colons,
// comments, indicators, continuation lines, other characters, line breaks of
// every kind). Every text must read the same with and without taking lines
// whole: the same documents, or the same fault at the same mark.
TEST(BlockLineLane, ReadsAsTokensAndEventsDo) {
  LaneUse use;
  std::mt19937 random(20261215);
  const auto pick = [&random](const auto& pieces) { return pieces[random() % pieces.size()]; };
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t lines = 2 + random() % 8;
    for (std::size_t line = 0; line < lines; ++line) {
      if (random() % 8 == 0) {
        text += pick(kOtherLines);
        continue;
      }
      if (random() % 4 == 0) {
        // An item of a list, at the mapping's indentation or deeper.
        text += random() % 2 == 0 ? pick(kIndents) : kIndents[round % 4];
        text += random() % 8 == 0 ? "-" : "- ";
        text += pick(kValues);
        text += pick(kLineEnds);
        continue;
      }
      // Mostly one indentation per text, so that lines are siblings.
      text += random() % 4 == 0 ? pick(kIndents) : kIndents[round % 4];
      text += pick(kKeys);
      text += pick(kSeparators);
      text += pick(kValues);
      if (line + 1 < lines || random() % 2 == 0) text += pick(kLineEnds);
    }
    ASSERT_TRUE(reads_alike(text, use));
  }
  EXPECT_GE(use.texts_taken_from, use.texts / 2) << "the lane took lines of too few texts";
}

// Records: a key whose value is a block mapping opened on the next lines, the
// way a ban list holds each ban, with openers and first lines at the edges of
// what opens a mapping without events (comments, anchors, tags, blank lines,
// lines no deeper, lists instead of mappings).
TEST(BlockLineLane, RecordsReadAsTokensAndEventsDo) {
  LaneUse use;
  constexpr std::array<std::string_view, 9> kOpeners = {
      ":\n", ":\n", ":\n", ": # c\n", ": &r\n", ":  \n", ":\n\n", ": !!map\n", ":\r\n"};
  constexpr std::array<std::string_view, 6> kBodyIndents = {"  ", "  ", "  ", "    ", " ", ""};
  std::mt19937 random(1512);
  const auto pick = [&random](const auto& pieces) { return pieces[random() % pieces.size()]; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t records = 1 + random() % 4;
    for (std::size_t record = 0; record < records; ++record) {
      text += 'n' + std::to_string(record);
      text += pick(kOpeners);
      const std::string_view indent = random() % 4 == 0 ? pick(kBodyIndents) : "  ";
      const std::size_t lines = 1 + random() % 5;
      for (std::size_t line = 0; line < lines; ++line) {
        text += random() % 6 == 0 ? pick(kBodyIndents) : indent;
        if (random() % 4 == 0) {
          // A list under a key, at the key's indentation or deeper.
          text += "ips:";
          text += random() % 8 == 0 ? " # c\n" : "\n";
          const std::string_view item_indent = random() % 3 == 0 ? pick(kBodyIndents) : indent;
          const std::size_t items = 1 + random() % 3;
          for (std::size_t item = 0; item < items; ++item) {
            text += random() % 5 == 0 ? pick(kBodyIndents) : item_indent;
            text += random() % 8 == 0 ? "-" : "- ";
            text += pick(kValues);
            text += pick(kLineEnds);
          }
          continue;
        }
        if (random() % 5 == 0) {
          text += "- ";
          text += pick(kValues);
        } else {
          text += pick(kKeys);
          text += pick(kSeparators);
          text += pick(kValues);
        }
        text += pick(kLineEnds);
      }
    }
    ASSERT_TRUE(reads_alike(text, use));
  }
  EXPECT_GE(use.texts_taken_from, use.texts / 2) << "the lane took lines of too few texts";
}

// Flow lists as values of a mapping's keys ("ips: [a, b]"), built from
// openers, items, separators and closers that each sit at one edge of the
// lists taken whole: items that hold or end in ":", blanks, tabs, quotes,
// indicators, nested collections, comments; commas doubled or trailing; the
// list starting or running on on the next line or followed by more text; next
// lines deeper or blank. Every text reads the same with and without taking lines whole.
TEST(BlockLineLane, FlowListsReadAsTokensAndEventsDo) {
  LaneUse use;
  constexpr std::array<std::string_view, 10> kOpeners = {"[",     "[",   "[",  "[ ",    "[  ",
                                                         "[\n  ", "[\t", " [", "\n  [", "\n    ["};
  constexpr std::array<std::string_view, 26> kItems = {"65.68.40.156",
                                                       "2001:db8::435d",
                                                       "2001:db8::435d",
                                                       "x",
                                                       "::1",
                                                       "fe80::",
                                                       "a:b",
                                                       "a: b",
                                                       "a:,",
                                                       "x y",
                                                       "'q'",
                                                       "\"q\"",
                                                       "[x]",
                                                       "{a: b}",
                                                       "-x",
                                                       "- x",
                                                       "?x",
                                                       "a#b",
                                                       "a #b",
                                                       "\xC3\xA4\xE2\x82\xAC",
                                                       "x\xC2\x85y",
                                                       "*n",
                                                       "&n x",
                                                       "!!str x",
                                                       "a\tb",
                                                       "7"};
  constexpr std::array<std::string_view, 9> kBetween = {", ",    ", ",  ",",   " , ", ",  ",
                                                        ",\n  ", ", ,", ",\t", " "};
  constexpr std::array<std::string_view, 10> kClosers = {"]",  "]",     "]",  " ]", ",]",
                                                         "]x", "] # c", "]:", "]]", "] "};
  constexpr std::array<std::string_view, 6> kAfter = {"\n", "\n", "\n", "\r\n", "\n\n", ""};
  constexpr std::array<std::string_view, 8> kNextLines = {
      "k: v\n", "k: v\n", "  k: v\n", "# c\n", "- i\n", "   deeper\n", "\tk: v\n", "...\n"};
  std::mt19937 random(151226);
  const auto pick = [&random](const auto& pieces) { return pieces[random() % pieces.size()]; };
  for (int round = 0; round < 4000; ++round) {
    const std::string text =
        key_lines(round, random, [&](std::string& text, std::string_view indent, std::size_t) {
          text += std::string(indent) + "ips:";
          text += random() % 8 == 0 ? "" : " ";
          text += pick(kOpeners);
          const std::size_t items = random() % 4;
          for (std::size_t item = 0; item < items; ++item) {
            if (item > 0) text += random() % 3 == 0 ? pick(kBetween) : ", ";
            text += random() % 3 == 0 ? pick(kItems) : kItems[item % 4];
          }
          text += random() % 3 == 0 ? pick(kClosers) : "]";
          text += random() % 4 == 0 ? pick(kAfter) : "\n";
          if (random() % 3 == 0) text += std::string(indent) + std::string(pick(kNextLines));
        });
    ASSERT_TRUE(reads_alike(text, use));
  }
  EXPECT_GE(use.texts_taken_from, use.texts / 2) << "the lane took lines of too few texts";
}

// Values in quotes on their key's line, at the edges of those taken whole:
// doubled quotes, every kind of escape and escapes that are faults, a backslash
// or a tab before a line break, quotes left open or closed on a later line,
// blanks, comments and more text after the closing quote, characters beyond
// ASCII. The keys stand in records (the first one opens its mapping) and at the
// top level; every text reads the same with and without taking lines whole.
TEST(BlockLineLane, QuotedValuesReadAsTokensAndEventsDo) {
  LaneUse use;
  constexpr std::array<std::string_view, 47> kQuoted = {
      R"('q')",
      R"('true')",
      R"("7")",
      R"('~')",
      R"('Said "griefing" again and didn''t stop')",
      R"('')",
      R"('''')",
      R"('a'')",
      R"('a''')",
      R"('a'b')",
      R"(' lead and trail  ')",
      "'a\tb'",
      R"('\n')",
      "'\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x9A\xAB'",
      R"('open)",
      "'two\n  lines'",
      "'two\n\n  lines'",
      R"('x' # c)",
      R"('x'#c)",
      R"('x' y)",
      R"('x': y)",
      R"('x'  )",
      "'x'\t",
      R"("q")",
      R"("")",
      R"("Repeated duping:\n\"helper7\" warned\tthem")",
      R"("\0\a\b\t\)"
      "\t"
      R"(\n\v\f\r\e\ \/\'\\")",
      R"("\N\_\L\P")",
      R"("\x41\u00e4\U0001F6AB\x7f")",
      R"("\q")",
      R"("\x4")",
      R"("\uD800")",
      R"("\U00110000")",
      R"("a\)",
      "\"a\\\n  b\"",
      "\"a\\\r\n  b\"",
      R"("open)",
      "\"two\n  lines\"",
      R"("'")",
      R"('"')",
      R"("x" )",
      R"("x" : y)",
      R"("x"# c)",
      "\"a\tb\"",
      "\"\xC3\xA4\\n\xE2\x82\xAC\"",
      R"("\)",
      R"(')",
  };
  constexpr std::array<std::string_view, 6> kGaps = {" ", " ", " ", "   ", "\t", ""};
  constexpr std::array<std::string_view, 9> kNextLines = {
      "k: v\n", "k: v\n", "  k: v\n", "# c\n", "- i\n", "    deeper\n", "\n", "...\n", ""};
  std::mt19937 random(20270101);
  const auto pick = [&random](const auto& pieces) { return pieces[random() % pieces.size()]; };
  for (int round = 0; round < 4000; ++round) {
    const std::string text =
        key_lines(round, random, [&](std::string& text, std::string_view indent, std::size_t line) {
          text += std::string(indent) + std::string(random() % 6 == 0 ? pick(kKeys) : "reason");
          text += ":";
          text += random() % 4 == 0 ? pick(kGaps) : " ";
          text += random() % 3 == 0 ? pick(kQuoted) : kQuoted[line % 2 == 0 ? 4 : 25];
          text += random() % 4 == 0 ? pick(kLineEnds) : "\n";
          if (random() % 3 == 0) text += std::string(indent) + std::string(pick(kNextLines));
        });
    ASSERT_TRUE(reads_alike(text, use));
  }
  EXPECT_GE(use.texts_taken_from, use.texts / 2) << "the lane took lines of too few texts";
  EXPECT_GE(use.quoted_values, static_cast<std::uint64_t>(use.texts / 2))
      << "the lane took too few quoted values";
}

// Found by fuzzing: a key waiting alone in the queue whose VALUE, going in,
// made the token slots grow and move; the key's text must be read after that.
// Here the key waits behind eight BLOCK-ENDs, more tokens than the queue ever
// held before.
TEST(BlockLineLane, KeyTextOutlivesTheQueueGrowing) {
  std::string text;
  std::string expected;
  for (int level = 0; level < 7; ++level) {
    text += std::string(2 * level, ' ') + "l" + std::to_string(level) + ":\n";
    expected += "Hash({String(\"l" + std::to_string(level) + "\"): ";
  }
  text += std::string(16, ' ') + "- x\nz: 1\n";
  expected += "Array([String(\"x\")])";
  for (int level = 6; level > 0; --level) expected += "})";
  expected += ", String(\"z\"): Integer(1)})";
  EXPECT_EQ(outcome(text, Composer::BlockLines::Taken), expected);
  EXPECT_EQ(outcome(text, Composer::BlockLines::ThroughEvents), expected);
}

// A ban list as the reader mostly meets it: the documents come out the same.
TEST(BlockLineLane, BanListReadsAsTokensAndEventsDo) {
  const std::string record =
      "  reason: Exploiting toxic chat\n"
      "  uuid: 42268aa9-8c84-4494-80ee-75afd7bc0936\n"
      "  ips:\n"
      "  - 65.68.40.156\n"
      "  time: 2024-01-26 13:38:00\n"
      "  by: helper7 # a comment\n"
      "  strikes: 9\n";
  std::string text = "# bans\n";
  for (int i = 0; i < 50; ++i) text += "name_" + std::to_string(i) + ":\n" + record;
  const std::string through_events = outcome(text, Composer::BlockLines::ThroughEvents);
  EXPECT_EQ(outcome(text, Composer::BlockLines::Taken), through_events);
  EXPECT_EQ(through_events.find("error"), std::string::npos);
}

// The lines of a generated list by their shape, as the lane's ways take them.
// Record lines are those of its keys and items: every line but the comment on
// top and the contents of block scalars, which stand four columns deep.
struct ListShapes {
  std::uint64_t record_lines = 0;
  std::uint64_t records = 0;        // "name:" at column 0
  std::uint64_t fields = 0;         // "  field: ..."
  std::uint64_t block_lists = 0;    // "  ips:", its items on the lines below
  std::uint64_t flow_lists = 0;     // "  ips: [...]"
  std::uint64_t items = 0;          // "  - item"
  std::uint64_t quoted_values = 0;  // "  field: 'text'", "  field: \"text\""
};

ListShapes shapes_of(std::string_view text) {
  ListShapes shapes;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.starts_with('#') || line.starts_with("    ")) continue;
    ++shapes.record_lines;
    if (!line.starts_with(' ')) {
      ++shapes.records;
    } else if (line.starts_with("  - ")) {
      ++shapes.items;
    } else {
      ++shapes.fields;
      if (line.ends_with(':')) ++shapes.block_lists;
      if (line.find(": [") != std::string_view::npos) ++shapes.flow_lists;
      if (line.find(": '") != std::string_view::npos ||
          line.find(": \"") != std::string_view::npos) {
        ++shapes.quoted_values;
      }
    }
  }
  return shapes;
}

// The lane is the reader's main gain on large lists: it must take the lines of a
// list as the benchmarks generate it (the fixture is the output of
// "bench/generate_ban_list.py 200"), not merely read alike when it does. Each of
// the scanner's ways of taking a line must take its own share too, so that one
// way declining everything shows even while the others take its lines'
// neighbours.
TEST(BlockLineLane, TakesTheLinesOfAGeneratedList) {
  const auto text = test_helpers::read_file(
      std::string(WEXMOOR_SOURCE_DIR) + "/tests/documents/reading/fixtures/generated_ban_list.yml");
  ASSERT_TRUE(text.has_value());
  const ListShapes shapes = shapes_of(*text);
  ASSERT_GT(shapes.record_lines, 1000u);

  Composer with_lane(*text, Composer::BlockLines::Taken);
  ASSERT_TRUE(with_lane.run());
  const LaneTakes& takes = lane_takes(with_lane);
  EXPECT_GE(takes.lines * 10, shapes.record_lines * 9)
      << takes.lines << " of " << shapes.record_lines << " record lines";

  struct Share {
    std::string_view way;
    std::uint64_t taken;
    std::uint64_t offered;
  };
  const Share shares[] = {
      // Every record's first field opens its mapping.
      {"take_mapping", takes.mappings, shapes.records},
      // The record keys, and every field but each record's first: as many as
      // there are fields.
      {"take_entry", takes.entries, shapes.fields},
      {"take_list", takes.lists, shapes.block_lists},
      {"take_item", takes.items, shapes.items - shapes.block_lists},
      {"take_flow_list", takes.flow_lists, shapes.flow_lists},
      // Every record but the last, which the end of the text closes.
      {"take_block_end", takes.block_ends, shapes.records - 1},
      {"take_list_end", takes.list_ends, shapes.block_lists},
      // Of the fields above, those whose value is in quotes.
      {"quoted values", takes.quoted_values, shapes.quoted_values},
  };
  for (const Share& share : shares) {
    EXPECT_GE(share.taken * 10, share.offered * 9)
        << share.way << " took " << share.taken << " of " << share.offered;
  }

  Composer through_events(*text, Composer::BlockLines::ThroughEvents);
  ASSERT_TRUE(through_events.run());
  EXPECT_EQ(lane_takes(through_events).lines, 0u);
}

}  // namespace
}  // namespace wexmoor::reading
