// Our reader against libyaml's parser (helpers/libyaml_differential.h): a
// sweep over short texts made from pieces of YAML, the YAML test suite's
// inputs, the rows of the table of intended differences one by one, and the
// libyaml side's own building of trees.

#include "helpers/libyaml_differential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/text_forms.h"
#include "documents/nodes/node.h"
#include "helpers/builders.h"
#include "helpers/case_table.h"
#include "helpers/files.h"
#include "helpers/test_names.h"

namespace wexmoor {
namespace {

using test_helpers::compare_with_libyaml;
using test_helpers::Comparison;
using test_helpers::hash_of;
using test_helpers::intended_differences;
using test_helpers::IntendedDifference;
using test_helpers::list_of;
using test_helpers::number;
using test_helpers::Parting;
using test_helpers::read_through_libyaml;
using test_helpers::repeated;
using test_helpers::text;

// ---------------------------------------------------------------------------
// The sweep

// What the texts are made of: scalars of each kind and style, indicators,
// properties, comments, block scalar headers, document markers and
// directives, blanks; lines are indented with spaces or tabs and broken in
// each of the three ways, and the text ends with a line break or without one.
constexpr std::array<std::string_view, 56> kPieces = {
    "a",     "b c",       "0",           "~",       "true",   "1.5",    "-1",     "'q'",
    "\"d\"", "'",         "\"",          "\"\\n\"", "'a''b'", "\\",     "- ",     "-",
    "? ",    "?",         ": ",          ":",       ",",      "[",      "]",      "{",
    "}",     "[a, b]",    "{a: b}",      "&a ",     "*a",     "!!str ", "!!int ", "!x ",
    "#c",    " #c",       "--- ",        "---",     "...",    "|",      ">",      "|+",
    "|-",    ">+",        ">-",          "|2",      "a: ",    "- a",    "- - ",   "? a",
    "a:",    "%YAML 1.2", "%TAG !e! x:", "!e!x ",   " ",      "  ",     "\t",     "\r"};
constexpr std::array<std::string_view, 12> kIndents = {"",   "",   "",    "",     " ",    " ",
                                                       "  ", "  ", "   ", "    ", "    ", " \t"};
constexpr std::array<std::string_view, 4> kBreaks = {"\n", "\n", "\r\n", "\r"};

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& choices, std::mt19937_64& random) {
  return choices[random() % N];
}

std::string generated_text(std::mt19937_64& random) {
  std::string out;
  const std::uint64_t lines = 1 + random() % 4;
  for (std::uint64_t line = 0; line < lines; ++line) {
    if (line > 0) out += pick(kBreaks, random);
    out += pick(kIndents, random);
    const std::uint64_t pieces = random() % 4;
    for (std::uint64_t piece = 0; piece < pieces; ++piece) out += pick(kPieces, random);
  }
  if (random() % 2 == 0) out += '\n';
  return out;
}

constexpr std::uint64_t kSweepSeed = 20270104;
constexpr int kSweepTexts = 40'000;
constexpr int kFaultsShown = 20;

TEST(LibyamlDifferential, GeneratedTextsPartOnlyAsTheTableSays) {
  std::mt19937_64 random(kSweepSeed);
  std::map<std::string_view, int> covered;
  int faults = 0;
  for (int i = 0; i < kSweepTexts; ++i) {
    const std::string generated = generated_text(random);
    const Comparison comparison = compare_with_libyaml(generated);
    if (comparison.row != nullptr) ++covered[comparison.row->name];
    if (!comparison.is_fault()) continue;
    if (++faults <= kFaultsShown) ADD_FAILURE() << quoted(generated) << ": " << comparison.account;
  }
  EXPECT_EQ(faults, 0) << "texts that part from libyaml where no row says they may";
  // The pieces must still make texts that end inside a block scalar without
  // a line break, where our reader once added a break of its own.
  EXPECT_GT(covered["block scalar at the end of the text"], 0);
  std::string tally = "libyaml sweep: " + std::to_string(kSweepTexts) + " texts";
  for (const auto& [row, count] : covered) {
    tally += ", " + std::to_string(count) + " " + quoted(row);
  }
  std::cout << tally << std::endl;
}

// ---------------------------------------------------------------------------
// The YAML test suite's inputs

TEST(LibyamlDifferential, SuiteInputsPartOnlyAsTheTableSays) {
  const std::filesystem::path root{WEXMOOR_TEST_SUITE_DIR};
  int inputs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() != "in.yaml") continue;
    const auto input = test_helpers::read_file(entry.path());
    ASSERT_TRUE(input.has_value()) << entry.path();
    ++inputs;
    const Comparison comparison = compare_with_libyaml(*input);
    EXPECT_FALSE(comparison.is_fault())
        << entry.path().parent_path().lexically_relative(root) << ": " << comparison.account;
  }
  EXPECT_GT(inputs, 300);
}

// Inputs on which the fuzz target once found a parting no row named: each
// stays named, whatever the fuzzer's next run starts from.
TEST(LibyamlDifferential, FuzzRegressionSeedsPartOnlyAsTheTableSays) {
  const std::filesystem::path root =
      std::filesystem::path{WEXMOOR_SOURCE_DIR} / "fuzz/corpus/libyaml_differential";
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const auto input = test_helpers::read_file(entry.path());
    ASSERT_TRUE(input.has_value()) << entry.path();
    ++inputs;
    const Comparison comparison = compare_with_libyaml(*input);
    EXPECT_FALSE(comparison.is_fault()) << entry.path().filename() << ": " << comparison.account;
  }
  EXPECT_GT(inputs, 0);
}

// ---------------------------------------------------------------------------
// The table's rows

class IntendedDifferenceRow : public ::testing::TestWithParam<const IntendedDifference*> {};

// Each row's example parts the readers, and that row alone allows how: no
// row is there for nothing, and none hides another.
TEST_P(IntendedDifferenceRow, ExamplePartsAsThisRowAlone) {
  const IntendedDifference& row = *GetParam();
  EXPECT_FALSE(row.reason.empty());
  EXPECT_TRUE(row.applies(row.example)) << quoted(row.example);
  const Comparison comparison = compare_with_libyaml(row.example);
  ASSERT_NE(comparison.parting, Parting::None) << quoted(row.example) << " reads alike";
  EXPECT_EQ(comparison.row, &row) << quoted(row.example) << ": " << comparison.account
                                  << "; taken by "
                                  << (comparison.row ? comparison.row->name : "no row");
}

std::vector<const IntendedDifference*> all_rows() {
  std::vector<const IntendedDifference*> rows;
  for (const IntendedDifference& row : intended_differences()) rows.push_back(&row);
  return rows;
}

std::string row_name(const ::testing::TestParamInfo<const IntendedDifference*>& info) {
  return test_helpers::test_name_from(info.param->name);
}

INSTANTIATE_TEST_SUITE_P(Rows, IntendedDifferenceRow, ::testing::ValuesIn(all_rows()), row_name);

// ---------------------------------------------------------------------------
// libyaml's side: trees built as ours are

struct LibyamlCase : test_helpers::Row {
  std::string_view text;
  std::vector<Node> documents;
};

class LibyamlTrees : public test_helpers::CaseTable<LibyamlCase> {};

TEST_P(LibyamlTrees, BuildsTheTree) {
  const LibyamlCase& libyaml_case = GetParam();
  const test_helpers::Reading reading = read_through_libyaml(libyaml_case.text);
  ASSERT_TRUE(reading.documents.has_value()) << reading.detail;
  EXPECT_EQ(test_helpers::echo_documents(*reading.documents),
            test_helpers::echo_documents(libyaml_case.documents));
}

std::vector<LibyamlCase> libyaml_cases() {
  std::vector<LibyamlCase> cases;
  const auto add = [&cases](std::string_view label, std::string_view yaml,
                            std::vector<Node> documents) {
    cases.push_back({std::string(label), yaml, std::move(documents)});
  };
  // Tags as written: the handle read from the text at the event's mark.
  add("core tag", "!!int 5", {number(5)});
  add("verbatim core tag", "!<tag:yaml.org,2002:int> 5", {text("5")});
  add("core handle redeclared", "%TAG !! tag:example.com:\n--- !!int 5", {number(5)});
  add("tag after anchor", "&a !!int 5", {number(5)});
  add("tag after anchor and comment", "- &a # c\n  !!int 5", {list_of({number(5)})});
  add("tag after wide characters", "\xC3\xA9\xF0\x9F\x98\x81: !!int 5",
      {hash_of({{text("\xC3\xA9\xF0\x9F\x98\x81"), number(5)}})});
  add("tag after byte order mark",
      "\xEF\xBB\xBF"
      "a: !!int 5",
      {hash_of({{text("a"), number(5)}})});
  add("tag after CRLF", "a:\r\n  !!bool true", {hash_of({{text("a"), Node::boolean(true)}})});
  add("escaped core suffix", "!!%69nt 5", {number(5)});
  add("local tag", "!int 5", {text("5")});
  add("empty node with core tag", "- !!null\n- !!str\n- &a\n-\n",
      {list_of({Node::bad_value(), text(""), text(""), Node::null()})});
  // Building: repeated keys, aliases, documents.
  add("repeated key", "a: 1\nb: 2\na: 3\n",
      {hash_of({{text("b"), number(2)}, {text("a"), number(3)}})});
  add("alias copies the complete node", "- &x [1, 2]\n- *x\n",
      {list_of({list_of({number(1), number(2)}), list_of({number(1), number(2)})})});
  add("alias inside its own node", "&x [1, *x]", {list_of({number(1), Node::bad_value()})});
  add("anchor named again", "- &x 1\n- &x 2\n- *x\n", {list_of({number(1), number(2), number(2)})});
  add("documents", "a\n--- b\n...\n---\n", {text("a"), text("b"), Node::null()});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, LibyamlTrees, ::testing::ValuesIn(libyaml_cases()),
                         test_helpers::NameFromLabel{});

TEST(LibyamlDifferential, AnEmptyViewWithoutStorageHoldsNoDocument) {
  const test_helpers::Reading reading = read_through_libyaml(std::string_view{});
  ASSERT_TRUE(reading.documents.has_value()) << reading.detail;
  EXPECT_TRUE(reading.documents->empty());
}

TEST(LibyamlDifferential, LibyamlSideRefusesAnAliasToAnEarlierDocument) {
  const test_helpers::Reading reading = read_through_libyaml("&x a\n--- *x\n");
  EXPECT_FALSE(reading.documents.has_value());
  EXPECT_EQ(reading.problem, "found undefined alias");
}

// Nine levels of ten aliases each ask for 10^9 copies: the budget stops both.
TEST(LibyamlDifferential, BothStopAnExpansionBomb) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char level = 'b'; level <= 'j'; ++level) {
    const char previous = static_cast<char>(level - 1);
    bomb += std::string(1, level) + ": &" + level + " [" +
            repeated(std::string("*") + previous + ", ", 9) + "*" + previous + "]\n";
  }
  const test_helpers::Reading reading = read_through_libyaml(bomb);
  EXPECT_FALSE(reading.documents.has_value());
  EXPECT_EQ(reading.problem, "alias expansion limit exceeded");
  const Comparison comparison = compare_with_libyaml(bomb);
  EXPECT_EQ(comparison.parting, Parting::None) << comparison.account;
}

// libyaml nests without limit; building its tree takes no stack. (Block
// lists: on deep brackets libyaml itself takes time that grows with the
// square of the depth.)
TEST(LibyamlDifferential, DeepNestingBuildsWithoutRecursion) {
  constexpr std::size_t kDepth = 100'000;
  const std::string deep = repeated("- ", kDepth) + "a";
  const test_helpers::Reading reading = read_through_libyaml(deep);
  ASSERT_TRUE(reading.documents.has_value()) << reading.detail;
  const Comparison comparison = compare_with_libyaml(deep);
  ASSERT_NE(comparison.row, nullptr) << comparison.account;
  EXPECT_EQ(comparison.row->name, "collections nested too deep");
}

}  // namespace
}  // namespace wexmoor
