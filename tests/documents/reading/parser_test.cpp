#include "documents/reading/parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "documents/reading/composer.h"
#include "documents/reading/lane_takes_testing.h"
#include "helpers/builders.h"
#include "helpers/case_table.h"
#include "helpers/test_names.h"

namespace wexmoor::reading {
namespace {

// At most 2000 collections stand open at once. The lane opens and closes
// block levels without events, through the parser's own steps, so that the
// depth it leaves is the one the events would leave: at the cap, one past it,
// and after a descent to the cap and back, again and again.
constexpr std::size_t kCap = 2000;

// The innermost collection of a descent, and how the lane opens it.
enum class Innermost { Mapping, List, IndentlessList, FlowList };

struct DepthCase : test_helpers::Row {
  Innermost innermost;
};

// Keys one column deeper each line, mappings one in the other from the key
// `top` on, down to an innermost collection at `depth`.
std::string descent(std::string_view top, std::size_t depth, Innermost innermost) {
  const std::size_t mappings = depth - 1;
  std::string text;
  for (std::size_t level = 0; level < mappings; ++level) {
    text.append(level, ' ');
    if (level == 0) {
      text += top;
    } else {
      text += 'k';
    }
    if (level + 1 == mappings && innermost == Innermost::FlowList) {
      text += ": [a, b]\n";
    } else {
      text += ":\n";
    }
  }
  // The column of the last key's value, or of the key itself for a list at
  // its mapping's indentation.
  const std::size_t column = innermost == Innermost::IndentlessList ? mappings - 1 : mappings;
  switch (innermost) {
    case Innermost::Mapping:
      text.append(column, ' ');
      text += "k: v\n";
      break;
    case Innermost::List:
    case Innermost::IndentlessList:
      for (const std::string_view item : {"- a\n", "- b\n"}) {
        text.append(column, ' ');
        text += item;
      }
      break;
    case Innermost::FlowList:
      break;
  }
  return text;
}

std::uint64_t innermost_takes(const LaneTakes& takes, Innermost innermost) {
  switch (innermost) {
    case Innermost::Mapping:
      return takes.mappings;
    case Innermost::List:
    case Innermost::IndentlessList:
      return takes.lists;
    case Innermost::FlowList:
      return takes.flow_lists;
  }
  return 0;
}

class NestingDepth : public test_helpers::CaseTable<DepthCase> {};

// Two descents to the cap, each closed again by the lane's ends of levels: a
// level the lane opened and never gave back would fail the second descent.
TEST_P(NestingDepth, TheLaneGoesToTheCapAndBackAsTheEventsDo) {
  const Innermost innermost = GetParam().innermost;
  const std::string text =
      descent("first", kCap, innermost) + descent("second", kCap, innermost) + "last: x\n";
  Composer with_lane(text, Composer::BlockLines::Taken);
  const auto taken = with_lane.run();
  ASSERT_TRUE(taken.has_value()) << taken.error().info << " at line " << taken.error().mark.line;
  Composer through_events(text, Composer::BlockLines::ThroughEvents);
  EXPECT_EQ(test_helpers::describe_read(taken), test_helpers::describe_read(through_events.run()));
  // The lane took the descents, the innermost collections and the returns.
  const LaneTakes& takes = lane_takes(with_lane);
  EXPECT_GE(takes.mappings, 2 * (kCap - 3));
  EXPECT_GE(innermost_takes(takes, innermost), 2u);
  EXPECT_GE(takes.block_ends, 2 * (kCap - 3));
}

// One level past the cap the lane takes nothing, and the events meet the
// fault where they meet it on their own.
TEST_P(NestingDepth, OnePastTheCapFailsWithTheLaneAsWithoutIt) {
  const Innermost innermost = GetParam().innermost;
  const std::string text =
      descent("first", kCap, innermost) + descent("second", kCap + 1, innermost) + "last: x\n";
  Composer with_lane(text, Composer::BlockLines::Taken);
  const auto taken = with_lane.run();
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().info, "recursion limit exceeded");
  Composer through_events(text, Composer::BlockLines::ThroughEvents);
  EXPECT_EQ(test_helpers::describe_read(taken), test_helpers::describe_read(through_events.run()));
  EXPECT_GE(lane_takes(with_lane).mappings, 2 * (kCap - 3));
}

INSTANTIATE_TEST_SUITE_P(Innermost, NestingDepth,
                         testing::Values(DepthCase{"Mapping", Innermost::Mapping},
                                         DepthCase{"List", Innermost::List},
                                         DepthCase{"IndentlessList", Innermost::IndentlessList},
                                         DepthCase{"FlowList", Innermost::FlowList}),
                         test_helpers::NameFromLabel());

}  // namespace
}  // namespace wexmoor::reading
