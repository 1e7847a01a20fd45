#include "documents/nodes/node_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "documents/nodes/node.h"
#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"
#include "helpers/builders.h"
#include "support/chunk_arena.h"

namespace wexmoor {
namespace {

using test_helpers::list_of;
using test_helpers::number;
using test_helpers::text;

// Texts long enough to live outside their nodes, so that a node moved wrongly
// shows up as a wrong text (or as a fault under the sanitizers).
Node item(std::size_t i) {
  return text("item number " + std::to_string(i) + " of a long list");
}

void expect_items(const NodeList& list, std::size_t count) {
  ASSERT_EQ(list.size(), count);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(list[i], item(i)) << "at " << i;
}

// A list whose nodes share its allocation moves them to a block of their own
// when it grows; one whose nodes have a block grows that block.
TEST(NodeList, GrowsFromItsInlineRoomAndBeyond) {
  for (const std::size_t start :
       {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{17}}) {
    SCOPED_TRACE(start);
    std::vector<Node> first;
    for (std::size_t i = 0; i < start; ++i) first.push_back(item(i));
    Node node = Node::array(std::move(first));
    for (std::size_t i = start; i < 1000; ++i) node.as_list()->push_back(item(i));
    expect_items(*node.as_list(), 1000);
    const Node copy = node;
    EXPECT_EQ(copy, node);
  }
}

// The reader's builder hands a short list out at its size and keeps its room,
// and a long one over whole; arena or not, the lists hold what was added.
TEST(NodeList, BuilderHandsOutShortAndLongLists) {
  for (const bool with_arena : {false, true}) {
    SCOPED_TRACE(with_arena);
    ChunkArena arena;
    NodeList builder;
    std::vector<Node> lists;
    for (const std::size_t count : {0, 1, 16, 17, 5000, 2}) {
      for (std::size_t i = 0; i < count; ++i) builder.push_back(item(i));
      lists.push_back(Node::array_from(builder, with_arena ? &arena : nullptr));
      EXPECT_TRUE(builder.empty());
    }
    const std::vector<std::size_t> counts = {0, 1, 16, 17, 5000, 2};
    for (std::size_t i = 0; i < lists.size(); ++i) expect_items(*lists[i].as_list(), counts[i]);
  }
}

TEST(NodeList, AMovedBuilderKeepsItsNodes) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{3}, std::size_t{40}}) {
    SCOPED_TRACE(count);
    NodeList builder;
    for (std::size_t i = 0; i < count; ++i) builder.push_back(item(i));
    NodeList moved(std::move(builder));
    EXPECT_TRUE(builder.empty());
    expect_items(moved, count);
  }
  // A list whose nodes share its allocation.
  Node node = list_of({item(0), item(1)});
  NodeList moved(std::move(*node.as_list()));
  expect_items(moved, 2);
  EXPECT_TRUE(node.as_list()->empty());
}

// Lists read from a text, nested and long, survive the reader's hand-over and
// the release of their tree.
TEST(NodeList, ReadListsOfEveryLength) {
  std::string source = "a: [1, [2, [3]], []]\nb:\n";
  for (int i = 0; i < 20000; ++i) source += "- " + std::to_string(i) + "\n";
  const auto documents = read_documents(source);
  ASSERT_TRUE(documents.has_value());
  const OrderedMapping* root = (*documents)[0].as_mapping();
  ASSERT_NE(root, nullptr);
  const Node* short_list = root->lookup(text("a"));
  EXPECT_EQ(*short_list,
            list_of({number(1), list_of({number(2), list_of({number(3)})}), list_of({})}));
  const NodeList& long_list = *root->lookup(text("b"))->as_list();
  ASSERT_EQ(long_list.size(), 20000u);
  EXPECT_EQ(long_list[19999], number(19999));
}

}  // namespace
}  // namespace wexmoor
