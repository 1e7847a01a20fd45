// A text that stops inside a block scalar without a final line break reads as
// the same text with one: an editor that drops the last newline must not change
// a reason's text, whatever its style and chomping.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "documents/reading/composer.h"
#include "helpers/builders.h"
#include "helpers/case_table.h"
#include "helpers/test_names.h"

namespace wexmoor::reading {
namespace {

// The headers in the order of `BlockEnding::texts`.
constexpr std::array<std::string_view, 6> kHeaders = {"|", "|-", "|+", ">", ">-", ">+"};

// Where the block scalar stands: the text before its header, and the way from
// the document to it.
struct Place {
  std::string_view label;
  std::string_view before_header;
  enum class Path { MappingValue, SequenceEntry, Document } path;
};
constexpr std::array<Place, 3> kPlaces = {{
    {"Value", "a: ", Place::Path::MappingValue},
    {"Entry", "- ", Place::Path::SequenceEntry},
    {"Document", "", Place::Path::Document},
}};

struct BlockEnding : test_helpers::Row {
  // The lines after the header, the last of them without its line break (none:
  // the header's own line is the last).
  std::string body;
  // The scalar's text for each header of kHeaders, read with the final break.
  std::array<std::string, 6> texts;
};

std::string read_with(std::string_view text, Composer::BlockLines block_lines) {
  Composer composer(text, block_lines);
  return test_helpers::describe_read(composer.run());
}

Node placed(const Place& place, std::string_view scalar) {
  switch (place.path) {
    case Place::Path::MappingValue:
      return test_helpers::hash_of({{test_helpers::text("a"), test_helpers::text(scalar)}});
    case Place::Path::SequenceEntry:
      return test_helpers::list_of({test_helpers::text(scalar)});
    case Place::Path::Document:
      break;
  }
  return test_helpers::text(scalar);
}

class BlockScalarEnding : public test_helpers::CaseTable<BlockEnding> {};

TEST_P(BlockScalarEnding, ReadsAsWithItsFinalLineBreak) {
  const BlockEnding& c = GetParam();
  for (const Place& place : kPlaces) {
    for (std::size_t header = 0; header < kHeaders.size(); ++header) {
      std::string without_break = std::string(place.before_header) + std::string(kHeaders[header]);
      if (!c.body.empty()) without_break += "\n" + c.body;
      const std::string with_break = without_break + "\n";
      const std::string expected = test_helpers::echo_documents({placed(place, c.texts[header])});
      for (const auto block_lines :
           {Composer::BlockLines::Taken, Composer::BlockLines::ThroughEvents}) {
        SCOPED_TRACE(testing::Message()
                     << place.label << " " << kHeaders[header]
                     << (block_lines == Composer::BlockLines::Taken ? ", lane" : ", events"));
        EXPECT_EQ(read_with(with_break, block_lines), expected);
        EXPECT_EQ(read_with(without_break, block_lines), expected);
      }
    }
  }
}

// The texts are libyaml's for the texts with their final break.
INSTANTIATE_TEST_SUITE_P(
    Endings, BlockScalarEnding,
    testing::Values(
        BlockEnding{"ContentLine", "  x", {"x\n", "x", "x\n", "x\n", "x", "x\n"}},
        BlockEnding{
            "SpacesShorterThanIndentation", "  x\n ", {"x\n", "x", "x\n\n", "x\n", "x", "x\n\n"}},
        BlockEnding{
            "SpacesEqualToIndentation", "  x\n  ", {"x\n", "x", "x\n\n", "x\n", "x", "x\n\n"}},
        BlockEnding{"SpacesLongerThanIndentation",
                    "  x\n   ",
                    {"x\n \n", "x\n ", "x\n \n", "x\n \n", "x\n ", "x\n \n"}},
        BlockEnding{
            "BlankLinesThenSpaces", "  x\n\n  ", {"x\n", "x", "x\n\n\n", "x\n", "x", "x\n\n\n"}},
        BlockEnding{
            "TwoContentLines", "  x\n  y", {"x\ny\n", "x\ny", "x\ny\n", "x y\n", "x y", "x y\n"}},
        BlockEnding{
            "MoreIndentedLine",
            "  x\n    y\n  z",
            {"x\n  y\nz\n", "x\n  y\nz", "x\n  y\nz\n", "x\n  y\nz\n", "x\n  y\nz", "x\n  y\nz\n"}},
        BlockEnding{"HeaderOnly", "", {"", "", "", "", "", ""}}),
    test_helpers::NameFromLabel());

// A ban list whose last record's reason is a keep block, saved without the
// final newline, keeps the reason's one line feed.
TEST(BlockScalarEnding, KeepBlockEndingTheFileWithoutABreak) {
  const std::string text = "alpha7:\n  uuid: 0f8c\n  reason: |+\n    spam\n    links";
  const auto result = read_documents(text);
  ASSERT_TRUE(result.has_value()) << result.error().detail();
  const Node* record = (*result)[0].as_mapping()->lookup(test_helpers::text("alpha7"));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(*record->as_mapping()->lookup(test_helpers::text("reason")),
            test_helpers::text("spam\nlinks\n"));
}

}  // namespace
}  // namespace wexmoor::reading
