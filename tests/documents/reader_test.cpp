/*
 * Runs read_documents on small and large texts and checks both outcomes, the tree it returns and
 * the fault it reports. The table tests share one path: a row brings a label, an input and the
 * expected result, and the test body of its fixture reads the input and compares. Fault rows are
 * compared by message and mark, tree rows by the echo form that outcome() gives. Plain tests cover
 * what needs computing: limits on nesting, keys and aliases, escapes, and generated mappings. The
 * last tests read one large text twice, from a plain view and from chunks handed back to a
 * MemoryPlan during the read, and require equal trees and equal faults.
 */
#include "documents/reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "documents/nodes/node_list.h"
#include "documents/nodes/ordered_mapping.h"
#include "helpers/builders.h"
#include "helpers/case_table.h"
#include "helpers/test_names.h"
#include "support/chunked_text.h"
#include "support/memory_plan.h"
#include "support/memory_plan_testing.h"

namespace wexmoor {
namespace {

using test_helpers::NameFromLabel;
using test_helpers::repeated;

// The documents of `text` as echo forms joined by " | ", or the error detail.
std::string outcome(std::string_view text) {
  // The whole result is passed on, not its value, so a text that unexpectedly fails to read shows
  // its error detail in the mismatch of a tree test instead of ending in access to a missing
  // value.
  return test_helpers::describe_read(read_documents(text));
}

// The Row base is initialized first, so in a braced row the label comes before the members, which
// follow in declared order. at() relies on that order.
struct ErrorCase : test_helpers::Row {
  std::string text;
  std::string info;
  Marker mark;
};

// One fixture serves the fault tables, and each table has its own prefix. A label therefore has to
// be unique only within its table: KeyOf1025Characters stands both under Structure and under
// AfterPlainEntryLines.
class ReaderFailure : public test_helpers::CaseTable<ErrorCase> {};

TEST_P(ReaderFailure, ReportsMessageAndPosition) {
  const ErrorCase& c = GetParam();
  const auto result = read_documents(c.text);
  // This has to stop the test, since error() may not be called on a result that holds a value. The
  // second read inside outcome() happens only on failure, to show what tree came out.
  ASSERT_FALSE(result.has_value()) << outcome(c.text);
  EXPECT_EQ(result.error().info, c.info);
  EXPECT_EQ(result.error().mark, c.mark)
      << "got index " << result.error().mark.index << ", line " << result.error().mark.line
      << ", col " << result.error().mark.col;
}

// Takes the three numbers of the mark flat, in the order index, line, col, so that a row reads as
// input, message and position.
ErrorCase at(std::string label, std::string text, std::string info, std::uint64_t index,
             std::uint64_t line, std::uint64_t col) {
  return {std::move(label), std::move(text), std::move(info), Marker{index, line, col}};
}

// Messages that several rows or tests share are kept here; one that belongs to a single fault is
// written out in its row.
const char* const kValueHere = "mapping values are not allowed in this context";
const char* const kDocumentStart = "did not find expected <document start>";
const char* const kUnknownAnchor = "while parsing node, found unknown anchor";
const char* const kExpectedKey = "while parsing a block mapping, did not find expected key";
const char* const kRecursion = "recursion limit exceeded";

INSTANTIATE_TEST_SUITE_P(
    Structure, ReaderFailure,
    testing::Values(
        at("SecondValueOnLine", "a: b: c", kValueHere, 4, 1, 4),
        at("KeyOf1025Characters", std::string(1025, 'k') + ": v", kValueHere, 1025, 1, 1025),
        at("Flow256Sequences", repeated("[", 256) + repeated("]", 256), kRecursion, 255, 1, 255),
        at("Flow256Mappings", repeated("{", 256), kRecursion, 255, 1, 255),
        at("Flow256Mixed", repeated("[{a: ", 128), kRecursion, 636, 1, 636),
        at("BlockSequencesPast2000", repeated("- ", 2001) + "x", kRecursion, 4000, 1, 4000),
        at("HundredThousandSequenceLevels", repeated("- ", 100000) + "x", kRecursion, 4000, 1,
           4000),
        at("HundredThousandKeyLevels", repeated("? ", 100000) + "x", kRecursion, 4000, 1, 4000),
        at("EntryAfterKeyOnLine", "a: - b",
           "block sequence entries are not allowed in this context", 3, 1, 3),
        at("KeyAfterKeyOnLine", "a: ? b", "mapping keys are not allowed in this context", 3, 1, 3),
        at("DashInFlow", "[a, - b]", "\"-\" is only valid inside a block", 4, 1, 4),
        at("DashBeforeFlowIndicator", "[-]", "\"-\" is only valid inside a block", 1, 1, 1),
        at("BadIndentation", "a:\n  - b\n c: 1", kExpectedKey, 10, 3, 1),
        at("SequenceGoesOnWithKey", "- a\nb: 1",
           "while parsing a block collection, did not find expected '-' indicator", 4, 2, 0),
        at("UnclosedFlowSequence", "[a, b", "while parsing a flow sequence, expected ',' or ']'", 5,
           2, 0),
        at("FlowMappingMissingComma", "{a: 1 ]",
           "while parsing a flow mapping, did not find expected ',' or '}'", 6, 1, 6),
        at("NoNodeContent", "a: ]", "while parsing a node, did not find expected node content", 3,
           1, 3),
        at("RequiredKeyMeetsEnd", "a: [b,\nc]", "simple key expected", 8, 2, 1),
        at("RequiredKeyOverLines", "a: [b,\nc\n]", "simple key expect ':'", 9, 3, 0),
        at("PropertiesOnOwnLineNotIndented", "seq:\n&anchor\n- a",
           "while parsing a node, did not find expected node content", 13, 3, 0)),
    NameFromLabel());

// After "..." or a finished root node, further content needs a "---" first, and so does content
// after a directive; the mark is the start of the line that lacks it. Anchors end with their
// document: in the last row *x at index 15 is unknown although the first document defined x.
INSTANTIATE_TEST_SUITE_P(
    Documents, ReaderFailure,
    testing::Values(
        at("ContentAfterDocumentEnd", "a: 1\n---\nb: 2\n...\nc", kDocumentStart, 18, 5, 0),
        at("DirectiveWithoutDocumentStart", "%YAML 1.2\na: 1", kDocumentStart, 10, 2, 0),
        at("SecondRootNode", "'a'\nb", kDocumentStart, 4, 2, 0),
        at("DirectiveAfterOpenDocument", "'a'\n%YAML 1.2\n---\nb", kDocumentStart, 4, 2, 0),
        // A directive of another name changes nothing, but it is a directive line.
        at("OtherDirectiveWithoutDocumentStart", "%FOO\na: 1", kDocumentStart, 5, 2, 0),
        at("OtherDirectiveBeforeScalar", "%FOO bar\na", kDocumentStart, 9, 2, 0),
        at("OtherDirectiveAfterOpenDocument", "'a'\n%FOO\n---\nb", kDocumentStart, 4, 2, 0),
        at("UnknownAnchor", "a: *x", kUnknownAnchor, 3, 1, 3),
        at("AnchorOfEarlierDocument", "a: &x 1\n---\nb: *x", kUnknownAnchor, 15, 3, 3)),
    NameFromLabel());

// Texts with a NUL are built with an explicit length, because the constructor from a literal alone
// would stop at the NUL. A carriage return with a line feed is one line break but two characters:
// in CarriageReturnLineFeed the third line starts at index 12 and its second colon is at 16, while
// with lone carriage returns the same colon is at 14. In MultiByteCharacters the second colon is
// character 5 but byte 8.
INSTANTIATE_TEST_SUITE_P(
    Characters, ReaderFailure,
    testing::Values(
        at("At", "a: @x", "unexpected character: `@'", 3, 1, 3),
        at("GraveAccent", "a: `x", "unexpected character: ``'", 3, 1, 3),
        at("PercentInLine", "a: 1\nb: %x", "unexpected character: `%'", 8, 2, 3),
        at("CommentWithoutBlank", "key: \"value\"# note", "unexpected character: `#'", 12, 1, 12),
        at("Nul", std::string("a: 1\n\0b", 7), "control characters are not allowed", 5, 2, 0),
        at("NulInQuotedScalar", std::string("a: \"x\0y\"", 8), "control characters are not allowed",
           5, 1, 5),
        // Positions count characters, not bytes.
        at("MultiByteCharacters", "\xC3\xA4\xE2\x82\xAC: b: c", kValueHere, 5, 1, 5),
        at("ByteOrderMarkIsNotCounted",
           "\xEF\xBB\xBF"
           "a: b: c",
           kValueHere, 4, 1, 4),
        at("CarriageReturnLineFeed", "a: 1\r\nb: 2\r\nc: d: e", kValueHere, 16, 3, 4),
        at("CarriageReturnAlone", "a: 1\rb: 2\rc: d: e", kValueHere, 14, 3, 4),
        at("MixedLineBreaks", "a: 1\r\rb: 2\n\r\nc: d: e", kValueHere, 17, 5, 4)),
    NameFromLabel());

// Faults after lines read without tokens are reported where the scan stands:
// the marks count those lines' characters.
INSTANTIATE_TEST_SUITE_P(
    AfterPlainEntryLines, ReaderFailure,
    testing::Values(at("CharactersOfEarlierLines", "a: 1\nb: \xC3\xA4\xE2\x82\xAC x\nc: d: e",
                       kValueHere, 17, 3, 4),
                    // Past the length of a key, the text reaches the parser as a node where a
                    // key belongs.
                    at("KeyOf1025Characters", "a: 1\n" + std::string(1025, 'k') + ": v",
                       kExpectedKey, 5, 2, 0),
                    at("LessIndentedKey", "r:\n  a: 1\n  b: 2\n c: 3", kExpectedKey, 18, 4, 1),
                    at("TabIndentedLine", "a: 1\nb: 2\n\tc: 3",
                       "while scanning a plain scalar, found a tab", 10, 3, 0)),
    NameFromLabel());

// A line holding only a tab breaks a block mapping when the tab is in column 0, whereas a space
// before the tab makes the line blank, as the ReaderTree row TabOnlyLineAfterSpacesInPlain shows.
// In the last row the fault is marked at the colon after foo, index 6, and not at the tab that
// leads to it.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ReaderFailure,
    testing::Values(
        at("TabOnlyLineAfterPlainValue", "foo: 1\n\t\nbar: 2", kExpectedKey, 7, 2, 0),
        at("TabOnlyLineAfterQuotedValue", "foo: 'x'\n\t\nbar: 2", kExpectedKey, 9, 2, 0),
        at("TabStartsPlainContinuation", "a: 1\n\tb: 2",
           "while scanning a plain scalar, found a tab", 5, 2, 0),
        at("TabInPlainContinuation", "foo:\n  a: 1\n  \tb: 2",
           "while scanning a plain scalar, found a tab", 14, 3, 2),
        at("TabInBlockScalarIndentation", "a: |\n\tx",
           "while scanning a block scalar, found a tab character where an indentation space is "
           "expected",
           5, 2, 0),
        at("TabBeginsSecondRootNode", " \t\nfoo: 1", kValueHere, 6, 2, 3)),
    NameFromLabel());

// The mark depends on the fault. An unknown escape is marked at its backslash, a bad hexadecimal
// escape at its first digit, so index 3 in "\x4" with its opening quote, and an unclosed quote at
// the end of input. AnchorNameEndsAtColon shows that a colon is not part of an anchor name: the
// first colon already introduces a value, so the one at index 7 is a second value on the line.
// Were the name "a:", then "key: v" would be a plain entry.
INSTANTIATE_TEST_SUITE_P(
    Scalars, ReaderFailure,
    testing::Values(
        at("EscapedSlash", "a: \"\\/\"",
           "while parsing a quoted scalar, found unknown escape character", 4, 1, 4),
        at("ShortHexEscape", "\"\\x4\"",
           "while parsing a quoted scalar, did not find expected hexadecimal number", 3, 1, 3),
        at("SurrogateEscape", "\"\\uD800\"",
           "while parsing a quoted scalar, found invalid Unicode character escape code", 3, 1, 3),
        at("EscapeBeyondUnicode", "\"\\U00110000\"",
           "while parsing a quoted scalar, found invalid Unicode character escape code", 3, 1, 3),
        at("UnclosedQuote", "a: 'abc",
           "while scanning a quoted scalar, found unexpected end of stream", 7, 1, 7),
        at("DocumentMarkerInQuote", "'abc\n---\n'",
           "while scanning a quoted scalar, found unexpected document indicator", 5, 2, 0),
        at("IndentationIndicatorZero", "|0\n x",
           "while scanning a block scalar, found an indentation indicator equal to 0", 1, 1, 1),
        at("BlockScalarHeaderJunk", "|x\n x",
           "while scanning a block scalar, did not find expected comment or line break", 1, 1, 1),
        at("EmptyLineDeeperThanContent", "a: >\n   \n x",
           "while scanning a block scalar, did not find expected comment or line break", 10, 3, 1),
        at("AnchorWithoutName", "a: &",
           "while scanning an anchor or alias, did not find expected alphabetic or numeric "
           "character",
           3, 1, 3),
        at("AnchorNameNotAscii", "a: &\xC3\xA4 x",
           "while scanning an anchor or alias, did not find expected alphabetic or numeric "
           "character",
           3, 1, 3),
        at("AnchorNameEndsAtColon", "&a: key: v", kValueHere, 7, 1, 7)),
    NameFromLabel());

// Faults in a directive are marked at the start of its line, index 0, wherever in the line they
// lie. Escaped octets in a tag are marked more finely: a bad lead or trail octet at its own
// percent sign, so in "!%C3%41" after "a: " the second one at index 7, but a surrogate only after
// its three octets are decoded, at 4 + 9 = 13.
INSTANTIATE_TEST_SUITE_P(
    TagsAndDirectives, ReaderFailure,
    testing::Values(
        at("VerbatimUnclosed", "a: !<abc", "while scanning a tag, did not find the expected '>'", 3,
           1, 3),
        at("TagBeforeComma", "[!!str, x]",
           "while scanning a tag, did not find expected whitespace or line break", 1, 1, 1),
        at("EmptySuffix", "a: !!", "while parsing a tag, did not find expected tag URI", 3, 1, 3),
        at("EscapeNotHex", "a: !%zz", "while parsing a tag, did not find URI escaped octet", 4, 1,
           4),
        at("EscapeBadLead", "a: !%FF",
           "while parsing a tag, found an incorrect leading UTF-8 octet", 4, 1, 4),
        at("EscapeBadTrail", "a: !%C3%41",
           "while parsing a tag, found an incorrect trailing UTF-8 octet", 7, 1, 7),
        at("EscapeSurrogate", "a: !%ED%A0%80",
           "while parsing a tag, found an invalid UTF-8 codepoint", 13, 1, 13),
        at("DirectiveWithoutName", "%\n---\na",
           "while scanning a directive, could not find expected directive name", 0, 1, 0),
        at("DirectiveNameJunk", "%YAML1.2\n---\na",
           "while scanning a directive, found unexpected non-alphabetical character", 0, 1, 0),
        at("DirectiveTrailingJunk", "%YAML 1.2 x\n---\na",
           "while scanning a directive, did not find expected comment or line break", 0, 1, 0),
        at("VersionWithoutDigits", "%YAML .2\n---\na",
           "while scanning a YAML directive, did not find expected version number", 0, 1, 0),
        at("VersionTooLong", "%YAML 1.1234567890\n---\na",
           "while scanning a YAML directive, found extremely long version number", 0, 1, 0),
        at("VersionWithoutDot", "%YAML 1\n---\na",
           "while scanning a YAML directive, did not find expected digit or '.' character", 0, 1,
           0),
        at("TagHandleWithoutBang", "%TAG x y\n---\na",
           "while scanning a tag, did not find expected '!'", 0, 1, 0),
        at("TagHandleNotClosed", "%TAG !x tag:x\n---\na",
           "while parsing a tag directive, did not find expected '!'", 0, 1, 0),
        at("TagHandleRunsIntoPrefix", "%TAG !a!tag:x\n---\na",
           "while scanning TAG, did not find expected whitespace or line break", 0, 1, 0),
        at("PrimaryTagHandleRunsIntoPrefix", "%TAG !.\n---\na",
           "while scanning TAG, did not find expected whitespace or line break", 0, 1, 0),
        at("TagPrefixMissing", "%TAG !a! \n---\na",
           "while parsing a tag, did not find expected tag URI", 0, 1, 0),
        at("TagPrefixJunk", "%TAG !a! x{y\n---\na",
           "while scanning TAG, did not find expected whitespace or line break", 0, 1, 0)),
    NameFromLabel());

TEST(ReaderError, DetailIsTheScanErrorRecord) {
  const auto result = read_documents("a: b: c");
  ASSERT_FALSE(result.has_value());
  // Fixes the exact text of the record, with the mark before the quoted message. ReaderReleasing
  // compares faults through this text, so it has to carry both parts.
  EXPECT_EQ(result.error().detail(),
            "ScanError { mark: Marker { index: 4, line: 1, col: 4 }, info: \"mapping values are "
            "not allowed in this context\" }");
}

// A default string_view has a null data pointer and length 0, so the reader must go by the length
// before it touches a character. The result is an empty list of documents, not a fault.
TEST(ReaderInput, AnEmptyViewWithoutStorageHoldsNoDocument) {
  EXPECT_TRUE(read_documents(std::string_view{}).value().empty());
}

// The last accepted depth, one less than the Flow256 rows of ReaderFailure. In the mixed text 127
// copies of "{a: " are 127 * 5 characters of nothing but openers only in the fault rows.
TEST(ReaderLimits, FlowNestingOf255IsRead) {
  EXPECT_EQ(read_documents(repeated("[", 255) + repeated("]", 255)).value().size(), 1u);
  EXPECT_EQ(read_documents(repeated("{a: ", 127) + "[b]" + repeated("}", 127)).value().size(), 1u);
}

// The longest key that is still a key; with one character more, the colon is refused in the
// Structure table.
TEST(ReaderLimits, KeyOf1024CharactersIsRead) {
  const std::string key(1024, 'k');
  EXPECT_EQ(outcome(key + ": v"), "Hash({String(\"" + key + "\"): String(\"v\")})");
}

// Sequences can nest on one line, as "- - x", but mappings cannot, since "a: b: c" is a fault. The
// mappings therefore go one level deeper per line, each key indented one space more than the one
// before.
TEST(ReaderLimits, BlockNestingOf2000IsRead) {
  EXPECT_TRUE(read_documents(repeated("- ", 2000) + "x").has_value());
  std::string mappings;
  // Adds line level + 1 with level spaces, so the 2000 lines come to about 2 MB of mostly
  // indentation.
  for (int level = 0; level < 2000; ++level) mappings += std::string(level, ' ') + "k:\n";
  EXPECT_TRUE(read_documents(mappings).has_value());
  mappings += std::string(2000, ' ') + "k:\n";
  const auto deeper = read_documents(mappings);
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().info, kRecursion);
  EXPECT_EQ(deeper.error().mark.line, 2001u);
}

TEST(ReaderLimits, AliasBombFailsAtTheAlias) {
  // Each level holds ten aliases of the one before: 10^12 nodes if expanded.
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Level 1 gives the line "a1: &a1 [*a0, *a0, ...]" with ten aliases, and so on up to a11. The
  // text itself grows by one short line per level while the expanded tree grows tenfold.
  for (int level = 1; level < 12; ++level) {
    text += 'a' + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) text += (i ? ", *a" : "*a") + std::to_string(level - 1);
    text += "]\n";
  }
  const auto result = read_documents(text);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().info, "alias expansion limit exceeded");
  EXPECT_EQ(result.error().mark.line, 6u);
}

// The counterpart to the bomb: a thousand aliases of one small list add 4 nodes each, the list and
// its three items, so about 4000 in all. Many aliases alone must not trip the limit.
TEST(ReaderLimits, ModestAliasUseIsRead) {
  std::string text = "base: &b [1, 2, 3]\n";
  for (int i = 0; i < 1000; ++i) text += 'k' + std::to_string(i) + ": *b\n";
  const auto result = read_documents(text);
  ASSERT_TRUE(result.has_value());
  // The 1000 keys k0 to k999 and the key base.
  EXPECT_EQ((*result)[0].as_mapping()->count(), 1001u);
}

// One long text anchored once and aliased many times is few nodes but many
// bytes: the copies are charged by their bytes as well.
TEST(ReaderLimits, AliasesOfALongTextStopAtTheByteBudget) {
  const std::string long_text(std::size_t{1} << 20, 'y');
  auto text_with_aliases = [&](int count) {
    std::string text = "a: &x " + long_text + "\nb:\n";
    for (int i = 0; i < count; ++i) text += "- *x\n";
    return text;
  };
  // 64 copies of 1 MiB fit the 64 MiB floor; the 65th passes it.
  const auto fitting = read_documents(text_with_aliases(64));
  ASSERT_TRUE(fitting.has_value()) << fitting.error().detail();
  // Counts the copies to make sure that the accepted read kept each alias as an item of the list.
  EXPECT_EQ((*fitting)[0].as_mapping()->lookup(Node::string("b"))->as_list()->size(), 64u);

  // 435 aliases follow the one that fails, so a mark at the 65th shows that the charge is made
  // alias by alias and not summed up at the end.
  const auto bomb = read_documents(text_with_aliases(500));
  ASSERT_FALSE(bomb.has_value());
  EXPECT_EQ(bomb.error().info, "alias expansion limit exceeded");
  // At the 65th alias: "a: &x ", the text and its line feed, "b:" and 64 lines.
  const std::uint64_t line = 2 + 64 + 1;
  // The terms are 6 characters before the text, the text, its line feed, "b:" with its line feed
  // as 3, 64 lines of 5 characters, and the "- " before the star: 6 + 1048576 + 1 + 3 + 320 + 2 =
  // 1048908. A change to text_with_aliases has to be followed here.
  const std::uint64_t index = 6 + long_text.size() + 1 + 3 + 64 * 5 + 2;
  EXPECT_EQ(bomb.error().mark, (Marker{index, line, 2}));
}

// For texts where only the number of documents matters. What a document without content turns into
// is checked by the tree rows.
struct DocumentCase : test_helpers::Row {
  std::string text;
  std::size_t count;
};

class ReaderDocumentCount : public test_helpers::CaseTable<DocumentCase> {};

TEST_P(ReaderDocumentCount, CountsDocuments) {
  const auto result = read_documents(GetParam().text);
  ASSERT_TRUE(result.has_value()) << result.error().detail();
  EXPECT_EQ(result->size(), GetParam().count);
}

// Blank lines, comments, a byte order mark and "..." begin no document, while each "---" does,
// even with nothing after it, so "---\n---" holds two. A lone tab counts as one because it begins
// a node, unlike spaces. Directives add nothing to the count; they belong to the document whose
// "---" follows.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReaderDocumentCount,
    testing::Values(DocumentCase{"Empty", "", 0}, DocumentCase{"Blanks", "  \n\n   ", 0},
                    DocumentCase{"Comments", "# one\n  # two\n", 0},
                    DocumentCase{"OnlyDocumentEnds", "...\n...\n", 0},
                    DocumentCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", 0},
                    DocumentCase{"OneMarker", "---", 1}, DocumentCase{"TwoMarkers", "---\n---", 2},
                    DocumentCase{"ImplicitThenExplicit", "a: 1\n---\nb: 2", 2},
                    DocumentCase{"EndMarkersBetween", "a\n...\n...\n---\nb\n...\n", 2},
                    DocumentCase{"DirectivesBeforeMarker",
                                 "%YAML 1.2\n%TAG !e! tag:x,2000:\n---\na", 1},
                    DocumentCase{"RepeatedVersionDirective", "%YAML 1.2\n%YAML 1.1\n---\na", 1},
                    DocumentCase{"UnknownDirectiveSkipped", "%FOO bar baz # c\n---\na", 1},
                    DocumentCase{"DirectiveAfterDocumentEnd", "a\n...\n%YAML 1.2\n---\nb", 2},
                    DocumentCase{"OnlyATab", "\t", 1},
                    DocumentCase{"MarkerThenComment", "--- # c\n", 1}),
    NameFromLabel());

// The echo form names the type of each value and keeps the order of mapping entries, so one string
// comparison tells Integer(1) from String("1") and also catches an entry in the wrong place.
struct TreeCase : test_helpers::Row {
  std::string text;
  std::string echo;
};

class ReaderTree : public test_helpers::CaseTable<TreeCase> {};

TEST_P(ReaderTree, BuildsTree) {
  EXPECT_EQ(outcome(GetParam().text), GetParam().echo);
}

// A repeated key drops the earlier entry and goes to the end: "a: 1", "b: 2", "a: 3" leaves b and
// then a with 3. Keys are compared after their type is resolved, so 1 and 0x1 are the same key but
// '1' is a string and stays apart. An empty node is Null when bare, but an anchor or a !!str tag
// makes it an empty string, and !!null on it gives BadValue. A BadValue key still takes its value,
// so the entries after it stay paired correctly.
INSTANTIATE_TEST_SUITE_P(
    Collections, ReaderTree,
    testing::Values(
        TreeCase{"RepeatedKeyMovesToEnd", "a: 1\nb: 2\na: 3",
                 "Hash({String(\"b\"): Integer(2), String(\"a\"): Integer(3)})"},
        TreeCase{"EqualKeysAfterResolution", "1: a\n0x1: b\n'1': c",
                 "Hash({Integer(1): String(\"b\"), String(\"1\"): String(\"c\")})"},
        TreeCase{"CollectionKeys", "? [a, b]\n: c\n? {d: e}\n: f",
                 "Hash({Array([String(\"a\"), String(\"b\")]): String(\"c\"), "
                 "Hash({String(\"d\"): String(\"e\")}): String(\"f\")})"},
        TreeCase{"EmptyValuesAreNull", "a:\nb: {d, e: }\n? f\ng: [x, ]",
                 "Hash({String(\"a\"): Null, String(\"b\"): Hash({String(\"d\"): Null, "
                 "String(\"e\"): Null}), String(\"f\"): Null, String(\"g\"): "
                 "Array([String(\"x\")])})"},
        TreeCase{"EmptyEntries", "- \n-\n- x", "Array([Null, Null, String(\"x\")])"},
        TreeCase{"DocumentWithoutContent", "--- \n...\n---\n", "Null | Null"},
        TreeCase{"AnchoredEmptyNode", "a: &x\nb: *x",
                 "Hash({String(\"a\"): String(\"\"), String(\"b\"): String(\"\")})"},
        TreeCase{"TaggedEmptyNodes", "- !!str\n- !!null\n- !local",
                 "Array([String(\"\"), BadValue, String(\"\")])"},
        TreeCase{"TagsOnCollectionsIgnored", "- !!str [1]\n- !!seq {a: 1}",
                 "Array([Array([Integer(1)]), Hash({String(\"a\"): Integer(1)})])"},
        TreeCase{"BadValueKeyKeepsPairing", "!!int x: 1\nb: 2",
                 "Hash({BadValue: Integer(1), String(\"b\"): Integer(2)})"},
        TreeCase{"MergeKeyIsOrdinary", "base: &b {x: 1}\nc:\n  <<: *b\n  y: 2",
                 "Hash({String(\"base\"): Hash({String(\"x\"): Integer(1)}), String(\"c\"): "
                 "Hash({String(\"<<\"): Hash({String(\"x\"): Integer(1)}), String(\"y\"): "
                 "Integer(2)})})"},
        TreeCase{"SinglePairInFlowSequence", "[a: 1, : 2]",
                 "Array([Hash({String(\"a\"): Integer(1)}), Hash({Null: Integer(2)})])"},
        TreeCase{"EmptyKeysInBlock", ": a\n: b", "Hash({Null: String(\"b\")})"},
        TreeCase{"IndentlessSequenceValue", "a:\n- 1\n- 2\nb: 3",
                 "Hash({String(\"a\"): Array([Integer(1), Integer(2)]), String(\"b\"): "
                 "Integer(3)})"},
        TreeCase{"FlowMappingKeyOverLines", "{ a\n  : b }", "Hash({String(\"a\"): String(\"b\")})"},
        TreeCase{"AdjacentValueAfterQuotedKey", "{\"a\":b}",
                 "Hash({String(\"a\"): String(\"b\")})"},
        TreeCase{"ColonInsidePlainFlowScalar", "[a:b, c]",
                 "Array([String(\"a:b\"), String(\"c\")])"}),
    NameFromLabel());

// Lines "key: value" of plain scalars after a block mapping's first key are
// read without tokens when nothing else can come of them; these are the lines
// at the edge of that, each of which must read as the grammar says.
INSTANTIATE_TEST_SUITE_P(
    PlainEntryLines, ReaderTree,
    testing::Values(
        TreeCase{"CommentsAndTrailingBlanks", "a: 1\nb: x  y  \nc: z # note\nd: w\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): String(\"x  y\"), "
                 "String(\"c\"): String(\"z\"), String(\"d\"): String(\"w\")})"},
        TreeCase{"ContinuationLineFolds", "a: 1\nb: x\n  y\nc: 2\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): String(\"x y\"), "
                 "String(\"c\"): Integer(2)})"},
        TreeCase{"BlankLineThenContinuation", "a: 1\nb: x\n\n  y\nc: 2\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): String(\"x\\ny\"), "
                 "String(\"c\"): Integer(2)})"},
        TreeCase{"DeeperCommentLineEndsValue", "a: 1\nb: x\n   # c\nc: 2\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): String(\"x\"), "
                 "String(\"c\"): Integer(2)})"},
        TreeCase{"ColonsInsideValues", "a: 1\nb: 2024-01-26 13:38:00\nc: a:b\nd: ::1\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): String(\"2024-01-26 "
                 "13:38:00\"), String(\"c\"): String(\"a:b\"), String(\"d\"): String(\"::1\")})"},
        TreeCase{"KeysWithColonOrBlank", "a: 1\nb:c: 2\nd e: 3\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b:c\"): Integer(2), "
                 "String(\"d e\"): Integer(3)})"},
        TreeCase{"ValuesLedByIndicators", "a: 1\nb: -5\nc: 'q'\nd: [x]\ne: ~\nf: &n 7\ng: *n\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): Integer(-5), String(\"c\"): "
                 "String(\"q\"), String(\"d\"): Array([String(\"x\")]), String(\"e\"): Null, "
                 "String(\"f\"): Integer(7), String(\"g\"): Integer(7)})"},
        TreeCase{"TabsAroundValues", "a: 1\nb:\tx\nc: y\tz\nd: w\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): String(\"x\"), "
                 "String(\"c\"): String(\"y\\tz\"), String(\"d\"): String(\"w\")})"},
        TreeCase{"NestedMappingEndsByIndentation", "r:\n  a: 1\n  b: 2\n  c: 3\ns: 4\n",
                 "Hash({String(\"r\"): Hash({String(\"a\"): Integer(1), String(\"b\"): "
                 "Integer(2), String(\"c\"): Integer(3)}), String(\"s\"): Integer(4)})"},
        TreeCase{"RepeatedKeysBesideAnchors", "x: &v [1]\na: 1\nb: 2\na: 3\nx: 4\ny: *v\n",
                 "Hash({String(\"b\"): Integer(2), String(\"a\"): Integer(3), String(\"x\"): "
                 "Integer(4), String(\"y\"): Array([Integer(1)])})"},
        TreeCase{"LastLineWithoutBreak", "a: 1\nb: 2\nc: 3",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): Integer(2), "
                 "String(\"c\"): Integer(3)})"},
        TreeCase{"DocumentMarkerEndsValue", "a: 1\nb: 2\n---\nc: 3\n",
                 "Hash({String(\"a\"): Integer(1), String(\"b\"): Integer(2)}) | "
                 "Hash({String(\"c\"): Integer(3)})"},
        TreeCase{"DocumentEndLookalikeKey", "a: 1\n...: 2\nb: 3\n",
                 "Hash({String(\"a\"): Integer(1), String(\"...\"): Integer(2), "
                 "String(\"b\"): Integer(3)})"},
        TreeCase{"FlowListsOfPlainItems", "a: [1, x,2001:db8::1]\nb: []\nc: [ y , z ]\nd: 2\n",
                 "Hash({String(\"a\"): Array([Integer(1), String(\"x\"), "
                 "String(\"2001:db8::1\")]), String(\"b\"): Array([]), String(\"c\"): "
                 "Array([String(\"y\"), String(\"z\")]), String(\"d\"): Integer(2)})"},
        TreeCase{"FlowListItemsEndingInColonAreKeys", "a: [fe80::, x]\nb: 1\n",
                 "Hash({String(\"a\"): Array([Hash({String(\"fe80:\"): Null}), String(\"x\")]), "
                 "String(\"b\"): Integer(1)})"},
        TreeCase{"FlowListOfManyWordsAndTrailingComma", "a: [x y, z,]\nb: [q] # c\n",
                 "Hash({String(\"a\"): Array([String(\"x y\"), String(\"z\")]), "
                 "String(\"b\"): Array([String(\"q\")])})"}),
    NameFromLabel());

// An alias gets the latest complete node of its name. Inside its own unfinished collection there
// is none, so it becomes BadValue and not a fault, while in "&a [&a 1, *a]" the inner anchor is
// already complete and gives 1. An anchored node has to stay reachable even when the tree no
// longer holds it: *v still finds [1] after the second "a" replaced that value, and *k finds the
// key that was dropped as a duplicate.
INSTANTIATE_TEST_SUITE_P(
    Aliases, ReaderTree,
    testing::Values(
        TreeCase{"ScalarAlias", "- &a 5\n- *a", "Array([Integer(5), Integer(5)])"},
        TreeCase{"AliasInsideOwnAnchor", "&a [1, *a]", "Array([Integer(1), BadValue])"},
        TreeCase{"AliasInsideOwnMapping", "&m {k: *m}", "Hash({String(\"k\"): BadValue})"},
        TreeCase{"LastAnchorWins", "- &a 1\n- &a 2\n- *a",
                 "Array([Integer(1), Integer(2), Integer(2)])"},
        TreeCase{"InnerAnchorCompleteBeforeOuter", "&a [&a 1, *a]",
                 "Array([Integer(1), Integer(1)])"},
        TreeCase{"NestedAnchors", "a: &x {b: &y [1, 2]}\nc: *y\nd: *x",
                 "Hash({String(\"a\"): Hash({String(\"b\"): Array([Integer(1), Integer(2)])}), "
                 "String(\"c\"): Array([Integer(1), Integer(2)]), String(\"d\"): "
                 "Hash({String(\"b\"): Array([Integer(1), Integer(2)])})})"},
        TreeCase{"AliasOfReplacedValue", "a: &v [1]\na: 2\nb: *v",
                 "Hash({String(\"a\"): Integer(2), String(\"b\"): Array([Integer(1)])})"},
        TreeCase{"AliasOfDiscardedKey", "? [1]\n: a\n? &k [1]\n: b\nc: *k",
                 "Hash({Array([Integer(1)]): String(\"b\"), String(\"c\"): "
                 "Array([Integer(1)])})"},
        TreeCase{"AliasesAreCopiesPerDocument", "&a x\n---\n&a y\n---\n- &a z\n- *a",
                 "String(\"x\") | String(\"y\") | Array([String(\"z\"), String(\"z\")])"}),
    NameFromLabel());

// What a tab means depends on what precedes it. After "-" or "?" it becomes part of a plain
// scalar, so "-\t-1" is the string of a tab and "-1", neither a number nor a nested list. After
// the colon of a key, and inside flow brackets, it is mere blank space.
INSTANTIATE_TEST_SUITE_P(
    Tabs, ReaderTree,
    testing::Values(TreeCase{"OnlyATab", "\t", "String(\"\")"},
                    TreeCase{"TabAfterEntry", "- \ta", "Array([String(\"\\ta\")])"},
                    TreeCase{"TabRightAfterEntry", "-\t-1", "Array([String(\"\\t-1\")])"},
                    TreeCase{"TabRightAfterKeyIndicator", "?\tk", "Hash({String(\"\\tk\"): Null})"},
                    TreeCase{"TabBeginsKey", "a:\n\tb: 2",
                             "Hash({String(\"a\"): Null, String(\"\\tb\"): Integer(2)})"},
                    TreeCase{"TabAfterValueIsBlank", "a:\t1", "Hash({String(\"a\"): Integer(1)})"},
                    TreeCase{"TabsBlankInFlow", "[\ta,\tb\t]",
                             "Array([String(\"a\"), String(\"b\")])"},
                    TreeCase{"TabOnlyLineAfterSpacesInPlain", "foo: 1\n \t\nbar: 2",
                             "Hash({String(\"foo\"): Integer(1), String(\"bar\"): Integer(2)})"}),
    NameFromLabel());

// A lone carriage return and a carriage return with line feed both arrive in the text as one "\n"
// or fold as one break. Counting the pair as two would turn the single blank line of the second
// row into extra breaks.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, ReaderTree,
    testing::Values(
        TreeCase{"CarriageReturnsAlone", "a: x\r  y\rb: |\r  l1\r  l2\r",
                 "Hash({String(\"a\"): String(\"x y\"), String(\"b\"): String(\"l1\\nl2\\n\")})"},
        TreeCase{"CarriageReturnLineFeeds", "a: \"x\r\n\r\n  y\"\r\nb: >\r\n  f1\r\n  f2\r\n",
                 "Hash({String(\"a\"): String(\"x\\ny\"), String(\"b\"): String(\"f1 f2\\n\")})"},
        TreeCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBFkey: v",
                 "Hash({String(\"key\"): String(\"v\")})"}),
    NameFromLabel());

// In a folded block a deeper line keeps the breaks around it, hence the "\n" before and after "
// c". With "|2" the content starts after two spaces, so the four before x leave two in the text. A
// !!int tag takes less than untagged resolution: 0x10 becomes BadValue under it, although an
// untagged 0x1 is an integer. Quoted scalars stay strings whatever their tag says.
INSTANTIATE_TEST_SUITE_P(
    ScalarContent, ReaderTree,
    testing::Values(
        TreeCase{"PlainFolding", "a: x\n  y\n\n  z", "Hash({String(\"a\"): String(\"x y\\nz\")})"},
        TreeCase{"SingleQuoted", "'it''s\n  here'", "String(\"it's here\")"},
        TreeCase{"DoubleQuotedEscapedBreak", "\"a\\\n   b\\\n\n c\"", "String(\"ab\\nc\")"},
        TreeCase{"Folded", ">\n a\n b\n\n  c\n d\n", "String(\"a b\\n\\n c\\nd\\n\")"},
        TreeCase{"LiteralChomping", "- |-\n  a\n\n- |+\n  b\n\n- |\n  c\n\n",
                 "Array([String(\"a\"), String(\"b\\n\\n\"), String(\"c\\n\")])"},
        TreeCase{"IndentationIndicator", "- |2\n    x\n  y\n", "Array([String(\"  x\\ny\\n\")])"},
        TreeCase{"LastLineWithoutBreak", "a: |\n  x\n   ",
                 "Hash({String(\"a\"): String(\"x\\n \\n\")})"},
        TreeCase{"TopLevelLiteralAtColumnZero", "--- |\n%x\nline\n...\n",
                 "String(\"%x\\nline\\n\")"},
        TreeCase{"CommentNeedsBlank", "a: b#c # d", "Hash({String(\"a\"): String(\"b#c\")})"},
        TreeCase{"SecondaryHandleTags", "- !!str 123\n- !!int 0x10\n- !!float 1\n- !!bool yes",
                 "Array([String(\"123\"), BadValue, Real(\"1\"), BadValue])"},
        TreeCase{"TagDirectiveChangesNothing", "%TAG !! tag:example.com,2000:\n---\n!!int 7",
                 "Integer(7)"},
        TreeCase{"QuotedScalarsIgnoreTags", "- !!int '7'\n- \"7\"\n- 7",
                 "Array([String(\"7\"), String(\"7\"), Integer(7)])"},
        TreeCase{"VerbatimAndLocalTags", "- !<tag:x> 1\n- !e!y 2\n- ! 3",
                 "Array([String(\"1\"), String(\"2\"), String(\"3\")])"}),
    NameFromLabel());

// Goes through the single-character escapes, among them a backslash before a real tab character,
// and then one each of the 2, 4 and 8 digit forms.
TEST(ReaderScalars, DoubleQuotedEscapeSet) {
  const auto result = read_documents(
      "\"\\0\\a\\b\\t\\\t\\n\\v\\f\\r\\e\\ \\\"\\'\\\\\\N\\_\\L\\P\\x41\\u00e9\\U0001F600\"");
  ASSERT_TRUE(result.has_value()) << result.error().detail();
  const auto text = (*result)[0].into_text();
  ASSERT_TRUE(text.has_value());
  // The first part has an explicit length of 14 because it begins with a NUL; without the length
  // the string would be empty. The literals are split before "A" since the letter would otherwise
  // be read as one more digit of the preceding hexadecimal escape.
  EXPECT_EQ(*text, std::string("\0\a\b\t\t\n\v\f\r\x1B \"'\\", 14) +
                       "\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9"
                       "A\xC3\xA9\xF0\x9F\x98\x80");
}

// The break and the indentation after it fold to one space, and the characters of two, three and
// four bytes on either side of the fold must come through whole.
TEST(ReaderScalars, MultiLineQuotedTextKeepsCharacters) {
  const auto result = read_documents("k: \"\xC3\xA4 \xE2\x82\xAC\n  \xF0\x9F\x98\x80\"");
  ASSERT_TRUE(result.has_value()) << result.error().detail();
  const Node* value = (*result)[0].as_mapping()->lookup(Node::string("k"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->into_text(), "\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace wexmoor

namespace wexmoor {
namespace {

// Mappings and lists of many sizes, one after another at the same depth, with a
// repeated key in each mapping and an alias back to earlier ones: every node
// must come out whole, whatever room the ones before it used.
TEST(ReaderTree, CollectionsOfChangingSizesAtOneDepth) {
  using test_helpers::hash_of;
  using test_helpers::list_of;
  using test_helpers::text;
  // The number of lines written for a mapping, not of its entries: size 3 writes k1, k2 and k1
  // again, which leaves two entries. Size 1 writes only the alias and size 0 an empty mapping, so
  // large and small collections alternate.
  const std::vector<int> sizes = {3, 12, 2, 20, 0, 9, 1, 17, 4};
  std::string source;
  // The expected tree, built alongside the text in the same loop, so that each line of source has
  // its counterpart here.
  std::vector<std::pair<Node, Node>> records;
  for (std::size_t r = 0; r < sizes.size(); ++r) {
    const std::string name = 'r' + std::to_string(r);
    source += name + ": &" + name + "\n";
    // The braces are needed: an anchored key with nothing below it would read as an empty string,
    // not as an empty mapping.
    if (sizes[r] == 0) source += "  {}\n";
    std::vector<std::pair<Node, Node>> entries;
    for (int k = 1; k < sizes[r]; ++k) {
      const std::string key = 'k' + std::to_string(k);
      // The list of key k has k times "x" and one "y", so its length differs from key to key, and
      // the "y" at the end reveals a list that was cut short.
      source += "  " + key + ": [" + repeated("x, ", k) + "y]\n";
      std::vector<Node> items(static_cast<std::size_t>(k), text("x"));
      items.push_back(text("y"));
      // k1 is given again below: it moves to the end with the alias's value.
      if (k > 1) entries.emplace_back(text(key), list_of(std::move(items)));
    }
    if (sizes[r] > 0) {
      // The alias names the record before; in the first record it names the
      // mapping it stands in, which is not complete yet.
      source += "  k1: *" + (r == 0 ? name : 'r' + std::to_string(r - 1)) + "\n";
      // The record being built is appended only after this, so back() is still the one before, the
      // same that the alias names. Its expected value is copied in whole, including its own k1, so
      // the copies nest deeper from record to record until the empty mapping of size 0 resets
      // them.
      entries.emplace_back(text("k1"), r == 0 ? Node::bad_value() : records.back().second);
    }
    records.emplace_back(text(name), hash_of(std::move(entries)));
  }
  EXPECT_EQ(outcome(source), echo_form(hash_of(std::move(records))));
}

}  // namespace
}  // namespace wexmoor

namespace wexmoor {
namespace {

// A text large enough that the releasing read gives back many chunks of it,
// with scalars that straddle them: plain, quoted and block scalars, and plain
// lines of several megabytes.
std::string large_ban_list() {
  // The first argument is the entry count that the test below expects of the root mapping; 9 << 20
  // bytes is 9 MiB.
  return test_helpers::generated_ban_list(60000, {.every = 20000, .bytes = std::size_t{9} << 20});
}

// The text read into the plan's chunks, as the dialogue reads a file: they go
// back to the plan as the read passes them.
std::expected<std::vector<Node>, ReaderError> read_releasing(MemoryPlan& plan,
                                                             std::string_view text) {
  // The chunks come from the caller's plan, and so does the memory the tree is built in. The
  // source ends with this function while the tree is returned, so the plan has to outlive the
  // result.
  ChunkedText source(plan.stage_memory());
  source.reserve(text.size());
  source.append(text);
  // The view is taken after the append, when the text is complete. passed_input() goes along with
  // it so that the reader can report how far it has come and chunks behind that point can be given
  // back.
  return read_documents(source.view(), plan.stage_memory(), source.passed_input());
}

TEST(ReaderReleasing, ReadsTheSameTreeAsTheViewingRead) {
  const std::string text = large_ban_list();
  // Guards the premise of the test: with a text of only a few chunks there would be little to give
  // back, and the count of reused chunks below would mean nothing.
  ASSERT_GT(text.size(), std::size_t{32} << 20);
  MemoryPlan plan;
  const auto viewed = read_documents(text);
  // Rounds up to whole chunks, so a text one byte longer than a chunk counts as two. The number
  // serves only the failure message below, which subtracts it to show how many chunks were mapped
  // beyond the text.
  const std::size_t mapped_for_text = (text.size() + kChunkBytes - 1) / kChunkBytes;
  const auto released = read_releasing(plan, text);
  ASSERT_TRUE(viewed.has_value());
  ASSERT_TRUE(released.has_value());
  // The comparison is wrapped in EXPECT_TRUE because EXPECT_EQ would print both trees on a
  // mismatch, and they hold tens of megabytes.
  EXPECT_TRUE(*viewed == *released);
  EXPECT_EQ(released->front().as_mapping()->count(), 60000u);
  // The tree is built in the chunks of text the read has passed (their bytes
  // still the text's, not zeros) before fresh ones.
  EXPECT_GE(figures_of(plan).reused, 5u) << figures_of(plan).mapped - mapped_for_text << " fresh";
}

TEST(ReaderReleasing, ReportsTheSameFaultAsTheViewingRead) {
  // The unclosed bracket comes after the whole list, so the fault arises when earlier chunks of
  // the text may already hold parts of the tree. Its mark must still count all the characters
  // before it.
  const std::string text = large_ban_list() + "bad: [\n";
  MemoryPlan plan;
  const auto viewed = read_documents(text);
  const auto released = read_releasing(plan, text);
  ASSERT_FALSE(viewed.has_value());
  ASSERT_FALSE(released.has_value());
  // The detail holds the message and all three numbers of the mark, so one comparison covers the
  // whole fault.
  EXPECT_EQ(released.error().detail(), viewed.error().detail());
}

}  // namespace
}  // namespace wexmoor
