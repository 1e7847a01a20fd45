// Faults met at the very end of the text: each one's message and mark, and the
// endings that are no fault beside them. A fault is marked where the reader
// detects it, as a rule at the first character of the offending token or
// indicator; for a text that simply stops (inside quotes, a flow collection, a
// document after directives) that is the end of the text. No mark may point past
// the text's last character, however the text ends.
//
// Every mark was checked against libyaml's for the same text; where libyaml marks
// the fault elsewhere, or finds another, the row or its group says why. Both put
// the end of the text at the start of a line of its own, after the last.

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documents/reading/composer.h"
#include "helpers/builders.h"
#include "helpers/case_table.h"
#include "helpers/test_names.h"
#include "support/chunked_text.h"
#include "support/memory_plan.h"
#include "support/utf8.h"

namespace wexmoor::reading {
namespace {

using test_helpers::hash_of;
using test_helpers::text;

struct Ending : test_helpers::Row {
  std::string text;
  // The fault the text ends in, or the tree of the one document it reads as.
  std::variant<ReaderError, Node> expected;
};

Ending fails(std::string label, std::string source, std::string info, std::uint64_t index,
             std::uint64_t line, std::uint64_t col) {
  return {std::move(label), std::move(source), ReaderError{Marker{index, line, col}, info}};
}

Ending reads(std::string label, std::string source, Node tree) {
  return {std::move(label), std::move(source), std::move(tree)};
}

// The three ways a text is read: with the block-line lane, through tokens and
// events alone, and as the dialogue reads a file, in a memory plan's chunk. There
// the bytes after the text are whatever the chunk held before, so they are made
// to close every quote and bracket here: none of them may be read.
enum class Way { WithTheLane, ThroughEvents, InAChunk };
struct NamedWay {
  Way way;
  const char* name;
};
constexpr NamedWay kWays[] = {{Way::WithTheLane, "with the lane"},
                              {Way::ThroughEvents, "through events"},
                              {Way::InAChunk, "in a chunk of the run's memory"}};
constexpr std::string_view kBytesAfterTheText = "x'\"]}\n---\n";

std::expected<std::vector<Node>, ReaderError> read(std::string_view source, Way way,
                                                   MemoryPlan& plan) {
  if (way == Way::InAChunk) {
    ChunkedText chunked(plan.stage_memory());
    chunked.append(source);
    chunked.append(kBytesAfterTheText);
    chunked.set_size(source.size());
    return read_documents(chunked.view(), plan.stage_memory(), chunked.passed_input());
  }
  Composer composer(source, way == Way::WithTheLane ? Composer::BlockLines::Taken
                                                    : Composer::BlockLines::ThroughEvents);
  return composer.run();
}

class EndOfText : public test_helpers::CaseTable<Ending> {};

TEST_P(EndOfText, MarksTheFaultWhereItIsFound) {
  const Ending& c = GetParam();
  MemoryPlan plan;
  for (const NamedWay& way : kWays) {
    SCOPED_TRACE(way.name);
    const auto result = read(c.text, way.way, plan);
    if (const Node* tree = std::get_if<Node>(&c.expected)) {
      ASSERT_TRUE(result.has_value()) << result.error().detail();
      EXPECT_EQ(test_helpers::echo_documents(*result), test_helpers::echo_documents({*tree}));
      continue;
    }
    const ReaderError& fault = std::get<ReaderError>(c.expected);
    ASSERT_FALSE(result.has_value()) << test_helpers::echo_documents(*result);
    EXPECT_EQ(result.error().info, fault.info);
    EXPECT_EQ(result.error().detail(), fault.detail());
    EXPECT_LE(result.error().mark.index, count_code_points(c.text)) << "past the end of the text";
  }
}

const char* const kEndInQuotes = "while scanning a quoted scalar, found unexpected end of stream";
const char* const kNoName =
    "while scanning an anchor or alias, did not find expected alphabetic or numeric character";
const char* const kNoContent = "while parsing a node, did not find expected node content";
const char* const kSequenceGoesOn = "while parsing a flow sequence, expected ',' or ']'";
const char* const kMappingGoesOn = "while parsing a flow mapping, did not find expected ',' or '}'";
const char* const kDocumentStart = "did not find expected <document start>";

INSTANTIATE_TEST_SUITE_P(
    Quotes, EndOfText,
    testing::Values(
        fails("SingleQuote", "a: 'abc", kEndInQuotes, 7, 1, 7),
        fails("DoubleQuote", "a: \"abc", kEndInQuotes, 7, 1, 7),
        fails("QuoteAfterDoubledQuote", "'a''", kEndInQuotes, 4, 1, 4),
        fails("QuoteOverFinalLineBreak", "a: 'abc\n", kEndInQuotes, 8, 2, 0),
        fails("QuoteOverFinalCarriageReturnLineFeed", "a: 'x\r\n", kEndInQuotes, 7, 2, 0),
        fails("QuoteOfCharactersBeyondAscii", "a: '\xC3\xA4\xE2\x82\xAC", kEndInQuotes, 6, 1, 6),
        // The backslash's character is missing: the text ends inside the quotes,
        // and that is found at the end. libyaml takes the end for an unknown
        // escape character and marks the backslash.
        fails("TrailingBackslash", "a: \"x\\", kEndInQuotes, 6, 1, 6),
        fails("TrailingBackslashAlone", "\"\\", kEndInQuotes, 2, 1, 2),
        fails("TrailingBackslashAfterCharactersBeyondAscii", "a: \"\xC3\xA4\\", kEndInQuotes, 6, 1,
              6),
        // An escaped line break joins the lines; the quotes are still open.
        fails("BackslashBeforeFinalLineBreak", "a: \"x\\\n", kEndInQuotes, 7, 2, 0)),
    test_helpers::NameFromLabel());

INSTANTIATE_TEST_SUITE_P(
    FlowCollections, EndOfText,
    testing::Values(fails("SequenceAfterEntry", "[a, b", kSequenceGoesOn, 5, 2, 0),
                    fails("SequenceAsValue", "a: [b", kSequenceGoesOn, 5, 2, 0),
                    fails("MappingAfterEntry", "{a: 1", kMappingGoesOn, 5, 2, 0),
                    fails("MappingAsValue", "a: {b: 1", kMappingGoesOn, 8, 2, 0),
                    // An entry must follow "[", "{" or ",": the stream end is no node.
                    fails("SequenceJustOpened", "[", kNoContent, 1, 2, 0),
                    fails("MappingJustOpened", "{", kNoContent, 1, 2, 0),
                    fails("SequenceAfterComma", "[a,", kNoContent, 3, 2, 0),
                    fails("SequenceOverFinalLineBreak", "[\n", kNoContent, 2, 2, 0)),
    test_helpers::NameFromLabel());

// The anchor or alias is the offending token: marked at its "&" or "*", where
// libyaml marks the character after it, at which it looked for the name.
INSTANTIATE_TEST_SUITE_P(
    AnchorsAndAliases, EndOfText,
    testing::Values(fails("AnchorWithoutName", "a: &", kNoName, 3, 1, 3),
                    fails("AliasWithoutName", "a: *", kNoName, 3, 1, 3),
                    fails("AnchorAloneInText", "&", kNoName, 0, 1, 0),
                    fails("AliasAloneInText", "*", kNoName, 0, 1, 0),
                    fails("AnchorWithoutNameBeforeFinalLineBreak", "a: &\n", kNoName, 3, 1, 3),
                    fails("AnchorWithoutNameAfterEntry", "- &", kNoName, 2, 1, 2),
                    fails("AliasOfNoAnchor", "a: *x", "while parsing node, found unknown anchor", 3,
                          1, 3),
                    fails("AliasOfNoAnchorAloneInText", "*x",
                          "while parsing node, found unknown anchor", 0, 1, 0),
                    fails("AliasOfNoAnchorAfterLineReadWhole", "a: 1\nb: *x",
                          "while parsing node, found unknown anchor", 8, 2, 3)),
    test_helpers::NameFromLabel());

// A malformed directive is marked at its "%", where libyaml marks the character
// at which it gave up. A directive line that is whole leaves a document to
// begin, and the end of the text is no "---".
INSTANTIATE_TEST_SUITE_P(
    Directives, EndOfText,
    testing::Values(
        fails("PercentAlone", "%",
              "while scanning a directive, could not find expected directive name", 0, 1, 0),
        fails("YamlWithoutVersion", "%YAML",
              "while scanning a YAML directive, did not find expected version number", 0, 1, 0),
        fails("YamlWithoutVersionAfterBlank", "%YAML ",
              "while scanning a YAML directive, did not find expected version number", 0, 1, 0),
        fails("TagWithoutHandle", "%TAG", "while scanning a tag, did not find expected '!'", 0, 1,
              0),
        // libyaml: "did not find expected whitespace" after the handle.
        fails("TagWithoutPrefix", "%TAG !", "while parsing a tag, did not find expected tag URI", 0,
              1, 0),
        fails("YamlLine", "%YAML 1.2", kDocumentStart, 9, 2, 0),
        fails("YamlLineWithFinalLineBreak", "%YAML 1.2\n", kDocumentStart, 10, 2, 0),
        fails("TagLine", "%TAG ! !", kDocumentStart, 8, 2, 0),
        // Another name is passed over with its line; libyaml rejects it at the
        // name's end as an unknown directive.
        fails("OtherDirectiveLine", "%FOO", kDocumentStart, 4, 2, 0)),
    test_helpers::NameFromLabel());

// A tag that stops at the end: marked at its "!", where libyaml marks the end.
INSTANTIATE_TEST_SUITE_P(
    Tags, EndOfText,
    testing::Values(fails("TagWithoutSuffix", "a: !!",
                          "while parsing a tag, did not find expected tag URI", 3, 1, 3),
                    fails("VerbatimTagUnclosed", "a: !<x",
                          "while scanning a tag, did not find the expected '>'", 3, 1, 3)),
    test_helpers::NameFromLabel());

// Endings that are no fault, as for libyaml. After "&x" and "!" it gives an
// empty plain scalar; here that is a node with properties and no content: the
// empty text.
INSTANTIATE_TEST_SUITE_P(
    ValidEndings, EndOfText,
    testing::Values(reads("LiteralHeaderOnly", "a: |", hash_of({{text("a"), text("")}})),
                    reads("LiteralHeaderWithIndentationAndStrip", "a: |2-",
                          hash_of({{text("a"), text("")}})),
                    reads("FoldedHeaderOnly", "a: >", hash_of({{text("a"), text("")}})),
                    reads("AnchorWithoutContent", "a: &x", hash_of({{text("a"), text("")}})),
                    reads("TagWithoutContent", "a: !", hash_of({{text("a"), text("")}}))),
    test_helpers::NameFromLabel());

}  // namespace
}  // namespace wexmoor::reading
