#pragma once
// The lines the block-line lane reads whole (block_line_lane.cpp), by shape:
// what the scanner hands the parser in place of a line's tokens, and the parser
// the composer in place of its events. Texts are views, valid until the
// scanner's next step.

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "documents/reading/tokens.h"

namespace wexmoor::reading {

// "key: value", the value plain or in quotes; one in quotes is a text whatever
// it reads.
struct KeyValueLine {
  std::string_view key;
  std::string_view value;
  ScalarStyle value_style = ScalarStyle::Plain;
};
// "key:", its value to come (VALUE waits in the queue): below, or a flow list
// on the rest of the line.
struct KeyLine {
  std::string_view key;
};
// "- item" of a list with a block level of its own.
struct ItemLine {
  std::string_view item;
};
// "- item" of a list at its mapping's column, which opens no block level.
struct IndentlessItemLine {
  std::string_view item;
};
// The rest of a key's line, a flow list of plain items: "[a, b]", "[]".
struct FlowListLine {
  std::span<const std::string_view> items;
};
// The next line is less indented: the innermost block level closes.
struct BlockEnd {};
// The next line, at an indentless list's column, holds no "-": the list ends.
struct IndentlessListEnd {};

// What the lane found at the line at hand; std::monostate when it took
// nothing and the tokens go on.
using BlockLine = std::variant<std::monostate, KeyValueLine, KeyLine, ItemLine, IndentlessItemLine,
                               FlowListLine, BlockEnd, IndentlessListEnd>;

// The number of `Shape` among BlockLine's alternatives (BlockLine::index()).
template <typename Shape, std::size_t index = 0>
constexpr std::size_t shape_index() {
  if constexpr (std::is_same_v<std::variant_alternative_t<index, BlockLine>, Shape>) {
    return index;
  } else {
    return shape_index<Shape, index + 1>();
  }
}

}  // namespace wexmoor::reading
