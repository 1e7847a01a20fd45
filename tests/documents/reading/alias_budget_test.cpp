// The alias budget, pinned to the unit. Alias copies may add to a read at most
// the larger of 1,000,000 nodes and ten per node read before the alias, and at
// most the larger of 64 MiB and ten bytes per byte of the text, of texts. A copy
// costs what its subtree weighs: a node for every node (collections, keys and
// values alike) and the bytes of every text it holds, keys' texts included; a
// node without text (an integer) costs its node alone. Aliases are copies, not
// nodes read.
//
// Each row is a pair of texts: one whose copies reach a budget exactly, read
// whole, and one whose copies pass it by a single node or byte, which fails
// with "alias expansion limit exceeded" at the alias that passes it. Both are
// read with the block-line lane, which takes the anchored mapping's lines and
// weighs them itself, and through tokens and events alone. A count that goes
// wrong anywhere by one (a key's text or node left out on either path, a node
// read counted twice or not at all, ">=" for ">") moves the boundary off the
// pair.
//
// Every text has the same shape, each part of it counted:
//
//   big: &b                    "big" and the mapping: 2 nodes read
//     <key>: <value>           n lines: 2 nodes read each
//   s: &s <text>               "s" and the anchored text: 2
//   c: &c [*b, ..., *s, ...]   "c" and the list: 2; an alias is no node read
//   d: &d [*c, ..., *s, ...]   "d" and the list: 2
//   e: [*d, ..., *s, ...]      "e" and the list: 2
//
// so with the document's own mapping 2n + 11 nodes are read before any alias.
// A copy of b weighs 2n + 1 nodes and the bytes of its keys and values, a copy
// of s one node and the bytes of its text, and a copy of c or d one node and
// all that its own aliases copied.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "documents/reading/composer.h"
#include "documents/reading/lane_takes_testing.h"
#include "helpers/case_table.h"
#include "helpers/test_names.h"

namespace wexmoor::reading {
namespace {

// The mapping anchored as b: its keys and values, line by line.
struct AnchoredMapping {
  std::size_t entries = 0;
  std::function<std::string(std::size_t)> key;
  std::function<std::string(std::size_t)> value;
};

struct Shape {
  std::size_t s_bytes = 1;
  std::size_t b_in_c = 0;
  std::size_t s_in_c = 0;
  std::size_t c_in_d = 0;
  std::size_t s_in_d = 0;
  std::size_t d_in_e = 0;
  std::size_t s_in_e = 0;
};

// A flow list of `first` aliases `*first_name`, then `second` `*second_name`.
std::string aliases(std::string_view first_name, std::size_t first, std::string_view second_name,
                    std::size_t second) {
  std::string list = "[";
  const auto add = [&list](std::string_view name, std::size_t times) {
    for (std::size_t i = 0; i < times; ++i) {
      if (list.size() > 1) list += ", ";
      list += name;
    }
  };
  add(first_name, first);
  add(second_name, second);
  return list + "]\n";
}

std::string text_of(const AnchoredMapping& b, const Shape& shape) {
  std::string text = "big: &b\n";
  for (std::size_t i = 0; i < b.entries; ++i) text += "  " + b.key(i) + ": " + b.value(i) + "\n";
  text += "s: &s " + std::string(shape.s_bytes, 'y') + "\n";
  text += "c: &c " + aliases("*b", shape.b_in_c, "*s", shape.s_in_c);
  text += "d: &d " + aliases("*c", shape.c_in_d, "*s", shape.s_in_d);
  return text + "e: " + aliases("*d", shape.d_in_e, "*s", shape.s_in_e);
}

// A key of its own for each line, short or as long as a key may be.
std::string short_key(std::size_t i) {
  return std::to_string(i) + "k";
}
std::string longest_key(std::size_t i) {
  std::string key = std::to_string(i) + "-";
  return key + std::string(1024 - key.size(), 'k');
}

// For b of 16 longest keys with values of 420,000 bytes, copied 10 times, and
// 11 copies of s: the bytes of s's text that make the copies of the whole text
// ten bytes per byte of it, ten for each byte outside b's and s's texts.
constexpr Shape kPaying = {.s_bytes = 0, .b_in_c = 10, .s_in_e = 11};
Shape paying(const AnchoredMapping& b, std::size_t more_bytes) {
  constexpr std::size_t kBytesOfB = 16 * (1024 + 420000);
  Shape shape = kPaying;
  shape.s_bytes = 10 * (text_of(b, kPaying).size() - kBytesOfB) + more_bytes;
  return shape;
}

struct BudgetCase : test_helpers::Row {
  AnchoredMapping b;
  // The text whose copies reach the budget, and the one that passes it by one.
  std::function<std::string(const AnchoredMapping&)> reaching;
  std::function<std::string(const AnchoredMapping&)> passing;
};

// Where the read must stop: the text's last alias, the one that passes. The
// texts are ASCII, so their bytes are their characters.
Marker last_alias_of(std::string_view text) {
  const std::size_t alias = text.rfind('*');
  const std::size_t line_start = text.rfind('\n', alias) + 1;
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < alias; ++i) line += text[i] == '\n' ? 1 : 0;
  return Marker{alias, line, alias - line_start};
}

class AliasBudget : public test_helpers::CaseTable<BudgetCase> {};

TEST_P(AliasBudget, CopiesReachTheBudgetButDoNotPassIt) {
  const BudgetCase& c = GetParam();
  const std::string reaching = c.reaching(c.b);
  const std::string passing = c.passing(c.b);
  for (const auto block_lines :
       {Composer::BlockLines::Taken, Composer::BlockLines::ThroughEvents}) {
    const bool with_lane = block_lines == Composer::BlockLines::Taken;
    SCOPED_TRACE(with_lane ? "with the lane" : "through events");
    Composer reading_whole(reaching, block_lines);
    const auto whole = reading_whole.run();
    ASSERT_TRUE(whole.has_value()) << whole.error().detail();
    EXPECT_EQ(whole->size(), 1u);
    if (with_lane) {
      EXPECT_GE(lane_takes(reading_whole).entries, c.b.entries - 1)
          << "the lane left b's lines to the token path: its weighing is not tested";
    }

    Composer passing_by_one(passing, block_lines);
    const auto bomb = passing_by_one.run();
    ASSERT_FALSE(bomb.has_value());
    EXPECT_EQ(bomb.error().info, "alias expansion limit exceeded");
    EXPECT_EQ(bomb.error().detail(),
              (ReaderError{last_alias_of(passing), bomb.error().info}).detail());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, AliasBudget,
    testing::Values(
        // 4,999 lines: b weighs 9,999 nodes, 10,009 nodes are read, ten times
        // that is below the floor. 100 copies of b and 100 of s: 1,000,000.
        BudgetCase{
            "Floor",
            {4999, short_key, [](std::size_t) { return "v"; }},
            [](const AnchoredMapping& b) { return text_of(b, {.b_in_c = 100, .s_in_e = 100}); },
            [](const AnchoredMapping& b) { return text_of(b, {.b_in_c = 100, .s_in_e = 101}); }},
        // 50,000 lines: b weighs 100,001 nodes, 100,011 are read, and the budget
        // is 1,000,110. 10 copies of b and 100 of s reach it.
        BudgetCase{
            "TenPerNodeRead",
            {50000, short_key, [](std::size_t) { return "v"; }},
            [](const AnchoredMapping& b) { return text_of(b, {.b_in_c = 10, .s_in_e = 100}); },
            [](const AnchoredMapping& b) { return text_of(b, {.b_in_c = 10, .s_in_e = 101}); }},
        // 2,499 lines: b weighs 4,999 nodes. c's 2 copies of b cost 9,998 and c
        // weighs 9,999; d's 9 copies of c and 1 of s cost 89,992 and d weighs
        // 89,993; e's 10 copies of d and 80 of s cost 900,010: 1,000,000.
        BudgetCase{"CopiesOfCopies",
                   {2499, short_key, [](std::size_t) { return "v"; }},
                   [](const AnchoredMapping& b) {
                     return text_of(
                         b, {.b_in_c = 2, .c_in_d = 9, .s_in_d = 1, .d_in_e = 10, .s_in_e = 80});
                   },
                   [](const AnchoredMapping& b) {
                     return text_of(
                         b, {.b_in_c = 2, .c_in_d = 9, .s_in_d = 1, .d_in_e = 10, .s_in_e = 81});
                   }}),
    test_helpers::NameFromLabel());

INSTANTIATE_TEST_SUITE_P(
    Bytes, AliasBudget,
    testing::Values(
        // 32 keys of 1,024 bytes and integer values, no text: a copy of b is
        // 32 KiB, all of it keys. 2,048 copies are the 64 MiB of the floor; a
        // copy of s, one byte, passes it.
        BudgetCase{
            "FloorInKeys",
            {32, longest_key, [](std::size_t) { return "1"; }},
            [](const AnchoredMapping& b) { return text_of(b, {.b_in_c = 2048}); },
            [](const AnchoredMapping& b) { return text_of(b, {.b_in_c = 2048, .s_in_e = 1}); }},
        // 16 keys of 1,024 bytes, each with a value in double quotes that decodes
        // to 1,024 bytes (its escape is four bytes of the text, one of the value):
        // 32 KiB a copy again.
        BudgetCase{
            "FloorInKeysAndQuotedValues",
            {16, longest_key,
             [](std::size_t) { return "\"\\x41" + std::string(1023, 'v') + "\""; }},
            [](const AnchoredMapping& b) { return text_of(b, {.b_in_c = 2048}); },
            [](const AnchoredMapping& b) { return text_of(b, {.b_in_c = 2048, .s_in_e = 1}); }},
        // 2 keys of 1,024 bytes with values of 2,096,127 that read as Reals, which
        // keep their text: a copy of b is 2^22 - 2 bytes, call it B. c's copy of
        // b and of s costs B + 1, d's 3 copies of c and 1 of s 3B + 4, e's 4
        // copies of d and 11 of s 12B + 27: 16B + 32 in all, 64 MiB.
        BudgetCase{
            "FloorInCopiesOfCopies",
            {2, longest_key, [](std::size_t) { return "0." + std::string(2096125, '5'); }},
            [](const AnchoredMapping& b) {
              return text_of(
                  b,
                  {.b_in_c = 1, .s_in_c = 1, .c_in_d = 3, .s_in_d = 1, .d_in_e = 4, .s_in_e = 11});
            },
            [](const AnchoredMapping& b) {
              return text_of(
                  b,
                  {.b_in_c = 1, .s_in_c = 1, .c_in_d = 3, .s_in_d = 1, .d_in_e = 4, .s_in_e = 12});
            }},
        // Past 6.4 MiB of text the budget is ten bytes per byte of it. With 10
        // copies of b, b's own bytes pay for themselves, and 11 copies of s must
        // pay for the rest of the text: s's text is ten times the bytes of the
        // text outside b's and s's texts. One byte more in s's text costs 11 in
        // copies and brings 10 in budget.
        BudgetCase{"TenPerSourceByte",
                   {16, longest_key, [](std::size_t) { return std::string(420000, 'v'); }},
                   [](const AnchoredMapping& b) { return text_of(b, paying(b, 0)); },
                   [](const AnchoredMapping& b) { return text_of(b, paying(b, 1)); }}),
    test_helpers::NameFromLabel());

}  // namespace
}  // namespace wexmoor::reading
