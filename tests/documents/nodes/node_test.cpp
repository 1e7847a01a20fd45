/*
 * Checks the Node value type and the OrderedMapping that backs Hash nodes: equality and hashing,
 * copies and moves, accessors, the echo form, very deep trees, and draining a mapping. Trees are
 * built with the small builders from the helpers, then mostly judged through echo_form, which
 * names the kind of a node along with its payload, so a mix-up of kinds shows as well as a wrong
 * value. The order of a mapping is read both by iteration and by position. The larger mapping
 * tests run the same inserts on a plain model, a list of keys in order and a map of last values,
 * and compare the two as they go. Copies and moved-out values are used after their source changes
 * or dies, which is where shared storage would show.
 */
#include "documents/nodes/node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "documents/nodes/node_list.h"
#include "documents/nodes/ordered_mapping.h"
#include "helpers/builders.h"
#include "support/chunk_arena.h"

namespace wexmoor {
namespace {

using test_helpers::hash_of;
using test_helpers::list_of;
using test_helpers::number;
using test_helpers::repeated;
using test_helpers::text;

// Reads the order through the iterators, the counterpart of keys_by_position. Echo forms keep
// Integer 1 and String "1" apart, which bare texts would not.
std::vector<std::string> keys_in_order(const OrderedMapping& mapping) {
  std::vector<std::string> keys;
  for (const auto& entry : mapping) keys.push_back(echo_form(entry.key));
  return keys;
}

// Reads the same order through key_at, index by index up to count(). An entry that moved leaves a
// vacant place behind, so positions have to skip such places to agree with iteration.
std::vector<std::string> keys_by_position(const OrderedMapping& mapping) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < mapping.count(); ++i) keys.push_back(echo_form(mapping.key_at(i)));
  return keys;
}

// At 47 bytes this text needs storage outside the node, so copies, moves and releases of that
// storage are exercised wherever it is used.
const std::string kLongText = "a text that does not fit inside the node itself";

// One pair of nodes with the verdict expected of ==. The name appears in the trace of a failure.
struct EqualityCase {
  const char* name;
  Node left;
  Node right;
  bool equal;
};

TEST(NodeEquality, FollowsKindAndPayload) {
  // Two rules stand out among the cases. Kind counts before payload, so Integer 1, Real "1" and
  // String "1" all differ. The order of entries counts too: inserting a, b, a leaves b, a, which
  // equals a Hash built as b, a but not one built as a, b.
  const std::vector<EqualityCase> cases = {
      {"Integer vs String of same digits", number(1), text("1"), false},
      {"Integer vs Real of same digits", number(1), Node::real("1"), false},
      {"String vs Real of same text", text("1"), Node::real("1"), false},
      {"Boolean vs String true", Node::boolean(true), text("true"), false},
      {"Null vs String tilde", Node::null(), text("~"), false},
      {"Null vs BadValue", Node::null(), Node::bad_value(), false},
      {"Null vs Null", Node::null(), Node(), true},
      {"BadValue vs BadValue", Node::bad_value(), Node::bad_value(), true},
      {"Real texts differ in zeros", Node::real("1.0"), Node::real("1.00"), false},
      {"Real same text", Node::real("1.5"), Node::real("1.5"), true},
      {"Integer same", number(-7), number(-7), true},
      {"Integer different", number(1), number(2), false},
      {"Alias same", Node::alias(3), Node::alias(3), true},
      {"Alias vs Integer", Node::alias(3), number(3), false},
      {"Boolean different", Node::boolean(true), Node::boolean(false), false},
      {"Boolean same", Node::boolean(false), Node::boolean(false), true},
      {"empty String vs Null", text(""), Node::null(), false},
      {"long texts same", text(kLongText), text(kLongText), true},
      {"long texts differ at end", text(kLongText), text(kLongText + "!"), false},
      {"fourteen vs fifteen bytes", text("abcdefghijklmn"), text("abcdefghijklmno"), false},
      {"text with zero byte", text(std::string_view("a\0b", 3)), text(std::string_view("a\0c", 3)),
       false},
      {"Array same", list_of({text("a"), number(1)}), list_of({text("a"), number(1)}), true},
      {"Array shorter", list_of({text("a")}), list_of({text("a"), number(1)}), false},
      {"Array other order", list_of({number(1), text("a")}), list_of({text("a"), number(1)}),
       false},
      {"empty Array vs empty Hash", list_of({}), hash_of({}), false},
      {"nested Arrays", list_of({list_of({number(1)})}), list_of({list_of({number(1)})}), true},
      {"nested Arrays differ deep", list_of({list_of({number(1)})}),
       list_of({list_of({number(2)})}), false},
      {"Hash same", hash_of({{text("a"), number(1)}, {text("b"), number(2)}}),
       hash_of({{text("a"), number(1)}, {text("b"), number(2)}}), true},
      {"Hash same entries other order", hash_of({{text("a"), number(1)}, {text("b"), number(2)}}),
       hash_of({{text("b"), number(2)}, {text("a"), number(1)}}), false},
      {"Hash values differ", hash_of({{text("a"), number(1)}}), hash_of({{text("a"), number(2)}}),
       false},
      {"Hash more entries", hash_of({{text("a"), number(1)}}),
       hash_of({{text("a"), number(1)}, {text("b"), number(2)}}), false},
      {"Hash after re-insert vs built in final order",
       hash_of({{text("a"), number(1)}, {text("b"), number(2)}, {text("a"), number(1)}}),
       hash_of({{text("b"), number(2)}, {text("a"), number(1)}}), true},
      {"Hash with container keys",
       hash_of({{list_of({number(1)}), hash_of({{Node::null(), text("x")}})}}),
       hash_of({{list_of({number(1)}), hash_of({{Node::null(), text("x")}})}}), true},
  };
  // Each pair is compared both ways round, since a comparison that walks only the left side could
  // accept a right side with more entries. Equal hashes are demanded only of equal pairs; unequal
  // nodes may collide.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.left == c.right, c.equal);
    EXPECT_EQ(c.right == c.left, c.equal);
    if (c.equal) {
      EXPECT_EQ(c.left.hash(), c.right.hash());
    }
  }
}

TEST(NodeEquality, CopiesAreEqualAndHashAlike) {
  // The Hash here inserts "a" twice, so its first entry has moved to the end. Its copy must hash
  // alike even if it does not repeat the vacant place of the source.
  const std::vector<Node> nodes = {
      Node::real(".inf"),
      number(std::numeric_limits<std::int64_t>::min()),
      text(kLongText),
      Node::boolean(true),
      list_of({text("a"), list_of({}), hash_of({})}),
      hash_of({{text("a"), number(1)}, {text("b"), number(2)}, {text("a"), number(3)}}),
      Node::alias(9),
      Node::null(),
      Node::bad_value(),
  };
  for (const Node& node : nodes) {
    SCOPED_TRACE(echo_form(node));
    const Node copy = node;
    EXPECT_TRUE(copy == node);
    EXPECT_EQ(copy.hash(), node.hash());
  }
}

TEST(NodeEquality, DifferentScalarsMostlyHashApart) {
  // Not required by equality, but a hash that ignores the kind or the payload
  // would turn every lookup into a scan.
  EXPECT_NE(number(1).hash(), text("1").hash());
  EXPECT_NE(text("1").hash(), Node::real("1").hash());
  EXPECT_NE(text("a").hash(), text("b").hash());
  // The same two texts swapped: a hash that merely summed its children would fail here. The next
  // check keeps the children and their order but changes the container kind.
  EXPECT_NE(list_of({text("a"), text("b")}).hash(), list_of({text("b"), text("a")}).hash());
  EXPECT_NE(hash_of({{text("a"), text("b")}}).hash(), list_of({text("a"), text("b")}).hash());
}

TEST(OrderedMapping, ReinsertReplacesValueAndMovesEntryToEnd) {
  OrderedMapping mapping;
  EXPECT_FALSE(mapping.insert(text("a"), number(1)).has_value());
  EXPECT_FALSE(mapping.insert(text("b"), number(2)).has_value());
  // insert hands back the value it replaced, and nothing for a new key. Here a:1, b:2 becomes b:2,
  // a:3 and the old 1 comes back, so position 1 now holds "a".
  const std::optional<Node> previous = mapping.insert(text("a"), number(3));
  ASSERT_TRUE(previous.has_value());
  EXPECT_TRUE(*previous == number(1));
  EXPECT_EQ(mapping.count(), 2u);
  EXPECT_EQ(keys_by_position(mapping),
            (std::vector<std::string>{R"(String("b"))", R"(String("a"))"}));
  EXPECT_EQ(keys_in_order(mapping), keys_by_position(mapping));
  ASSERT_NE(mapping.lookup(text("a")), nullptr);
  EXPECT_TRUE(*mapping.lookup(text("a")) == number(3));
  EXPECT_TRUE(*mapping.lookup(text("b")) == number(2));
  EXPECT_TRUE(mapping.entry_at(1).value == number(3));
}

// The key being replaced is already last, so moving it to the end changes nothing visible: the
// order stays a, b while b goes from 2 to 5.
TEST(OrderedMapping, ReinsertOfLastKeyKeepsOrder) {
  OrderedMapping mapping;
  mapping.insert(text("a"), number(1));
  mapping.insert(text("b"), number(2));
  const std::optional<Node> previous = mapping.insert(text("b"), number(5));
  ASSERT_TRUE(previous.has_value());
  EXPECT_TRUE(*previous == number(2));
  EXPECT_EQ(keys_by_position(mapping),
            (std::vector<std::string>{R"(String("a"))", R"(String("b"))"}));
  EXPECT_TRUE(*mapping.lookup(text("b")) == number(5));
}

TEST(OrderedMapping, KeysOfDifferentKindsStaySeparate) {
  // Four keys that a comparison by text could fold together. The lookups that must miss are the
  // near twins: Real "1" beside Integer 1 and String "1", String "true" beside the Boolean, and
  // "~" and "null" beside Null.
  OrderedMapping mapping;
  mapping.insert(number(1), text("from integer"));
  mapping.insert(text("1"), text("from string"));
  mapping.insert(Node::boolean(true), text("from boolean"));
  mapping.insert(Node::null(), text("from null"));
  EXPECT_EQ(mapping.count(), 4u);
  EXPECT_EQ(mapping.lookup(text("1"))->into_text(), "from string");
  EXPECT_EQ(mapping.lookup(number(1))->into_text(), "from integer");
  EXPECT_EQ(mapping.lookup(Node::boolean(true))->into_text(), "from boolean");
  EXPECT_EQ(mapping.lookup(Node::null())->into_text(), "from null");
  EXPECT_EQ(mapping.lookup(Node::real("1")), nullptr);
  EXPECT_EQ(mapping.lookup(text("true")), nullptr);
  EXPECT_EQ(mapping.lookup(text("~")), nullptr);
  EXPECT_FALSE(mapping.has_key(text("null")));
  EXPECT_TRUE(mapping.has_key(Node::null()));
}

TEST(OrderedMapping, ContainerKeysMatchOnlyWithTheSameOrder) {
  // Container keys are matched by Node equality, so a Hash key with its entries in another order,
  // or with only some of them, is another key.
  OrderedMapping mapping;
  mapping.insert(hash_of({{text("x"), number(1)}, {text("y"), number(2)}}), text("hash"));
  mapping.insert(list_of({number(1), number(2)}), text("list"));
  EXPECT_EQ(mapping.lookup(hash_of({{text("x"), number(1)}, {text("y"), number(2)}}))->into_text(),
            "hash");
  EXPECT_EQ(mapping.lookup(hash_of({{text("y"), number(2)}, {text("x"), number(1)}})), nullptr);
  EXPECT_EQ(mapping.lookup(hash_of({{text("x"), number(1)}})), nullptr);
  EXPECT_EQ(mapping.lookup(list_of({number(1), number(2)}))->into_text(), "list");
  EXPECT_EQ(mapping.lookup(list_of({number(2), number(1)})), nullptr);
}

// Standard algorithms may pass over the same range more than once only if the iterator meets this
// concept, which also asks for default construction and comparison.
static_assert(std::forward_iterator<OrderedMapping::Iterator>);

TEST(OrderedMapping, EmptyMapping) {
  // An empty mapping answers lookups with null and false, but a position has to exist: key_at(0)
  // throws instead of returning something.
  const OrderedMapping mapping;
  EXPECT_EQ(mapping.count(), 0u);
  EXPECT_EQ(mapping.lookup(text("a")), nullptr);
  EXPECT_FALSE(mapping.has_key(Node::null()));
  EXPECT_TRUE(mapping.begin() == mapping.end());
  EXPECT_THROW(mapping.key_at(0), std::out_of_range);
}

// Checks the mapping against a plain model after many inserts that repeat keys,
// so that entries move, vacant places pile up and get squeezed out, and the
// index grows between positional reads.
TEST(OrderedMapping, ManyRepeatedKeysKeepOrderAndLookup) {
  constexpr int kKeys = 300;
  OrderedMapping mapping;
  // The model: model_order holds the keys oldest insert first, and model_values maps each key to
  // the step that last wrote it, which is also the value stored in the mapping.
  std::vector<int> model_order;
  std::unordered_map<int, int> model_values;
  // Maps each model key to a node of its own: key 10 becomes Integer 5 and key 11 becomes String
  // "5". Two model keys must not share a node, or the model would count two entries where the
  // mapping has one.
  auto key_node = [](int key) {
    // Alternate kinds so that Integer 5 and String "5" both occur as keys.
    return key % 2 == 0 ? number(key / 2) : text(std::to_string(key / 2));
  };
  // The modulus grows by one every four steps until it reaches 300 at step 1196. Step 1 gives 7919
  // % 1 = 0 and repeats key 0, while step 4 gives 31677 % 2 = 1 and adds key 1. The largest
  // product, 19999 * 7919, still fits an int.
  for (int step = 0; step < 20000; ++step) {
    // Early steps add keys; later ones mostly repeat them, in a scrambled order.
    const int key = (step * 7919 + step / 3) % std::min(kKeys, step / 4 + 1);
    const std::optional<Node> previous = mapping.insert(key_node(key), number(step));
    const auto found = model_values.find(key);
    if (found == model_values.end()) {
      ASSERT_FALSE(previous.has_value()) << step;
    } else {
      ASSERT_TRUE(previous.has_value()) << step;
      ASSERT_TRUE(*previous == number(found->second)) << step;
      // A repeated key leaves its old place in the model before it is appended below, the same
      // move to the end that the mapping makes.
      model_order.erase(std::find(model_order.begin(), model_order.end(), key));
    }
    model_order.push_back(key);
    model_values[key] = step;
    ASSERT_EQ(mapping.count(), model_order.size());

    // Two uneven rhythms put the reads of the whole order at varied distances from one another, so
    // that they meet the mapping with differing numbers of vacant places.
    if (step % 997 == 0 || step % 1000 == 999) {
      std::vector<std::string> expected;
      for (int k : model_order) expected.push_back(echo_form(key_node(k)));
      ASSERT_EQ(keys_by_position(mapping), expected) << step;
      ASSERT_EQ(keys_in_order(mapping), expected) << step;
    }
    if (step % 101 == 0) {
      for (const auto& [k, value] : model_values) {
        const Node* stored = mapping.lookup(key_node(k));
        ASSERT_NE(stored, nullptr) << k;
        ASSERT_TRUE(*stored == number(value)) << k;
      }
      // Key 301 becomes String "150". The inserted keys stop at 299, whose String is "149", so
      // this lookup has to miss although Integer-like texts close to it are present.
      ASSERT_EQ(mapping.lookup(key_node(kKeys + 1)), nullptr);
    }
  }
}

// Random operations against a plain model: inserts of new and present keys,
// lookups, positional reads between inserts, copies, and trips through a node.
// Few distinct keys keep the mapping around the size where it gains an index.
void run_random_operations(int distinct_keys) {
  SCOPED_TRACE(testing::Message() << distinct_keys << " distinct keys");
  // The seed is fixed and the numbers are reduced with a plain %, not a library distribution, so a
  // failing step number can be reproduced with any standard library.
  std::mt19937 random(12345);
  // The remainder by three picks the kind: 3 is Integer 3, 4 is String "4", 5 is the list [5,
  // "k"]. The number is part of each node, so different keys stay different nodes and list keys
  // take part in hashing and lookup.
  auto key_node = [](int key) {
    switch (key % 3) {
      case 0:
        return number(key);
      case 1:
        return text(std::to_string(key));
      default:
        return list_of({number(key), text("k")});
    }
  };
  OrderedMapping mapping;
  std::vector<int> order;
  std::unordered_map<int, int> values;
  // Walks mapping and model side by side. The ASSERT macros return only from this lambda, so after
  // a failure here the loop of steps goes on; the step in the message tells the first failure from
  // those that follow.
  auto check_all = [&](int step) {
    ASSERT_EQ(mapping.count(), order.size()) << step;
    std::size_t i = 0;
    for (const auto& entry : mapping) {
      ASSERT_TRUE(entry.key == key_node(order[i])) << step;
      ASSERT_TRUE(entry.value == number(values[order[i]])) << step;
      ++i;
    }
    ASSERT_EQ(i, order.size()) << step;
  };
  for (int step = 0; step < 30000; ++step) {
    // Out of 100 rolls, 70 insert, 10 look up, 8 read a position, 4 check everything, 4 copy, and
    // 4 move the mapping through a node. The key is drawn for every roll, also where the operation
    // does not use it.
    const int roll = static_cast<int>(random() % 100);
    const int key = static_cast<int>(random() % distinct_keys);
    if (roll < 70) {
      const std::optional<Node> previous = mapping.insert(key_node(key), number(step));
      const bool present = values.contains(key);
      ASSERT_EQ(previous.has_value(), present) << step;
      if (present) {
        ASSERT_TRUE(*previous == number(values[key])) << step;
        order.erase(std::find(order.begin(), order.end(), key));
      }
      order.push_back(key);
      values[key] = step;
    } else if (roll < 80) {
      const Node* found = mapping.lookup(key_node(key));
      ASSERT_EQ(found != nullptr, values.contains(key)) << step;
      if (found) {
        ASSERT_TRUE(*found == number(values[key])) << step;
      }
    } else if (roll < 88) {
      // The first rolls may come before any insert, and random() % 0 would be undefined.
      if (!order.empty()) {
        const std::size_t i = random() % order.size();
        ASSERT_TRUE(mapping.key_at(i) == key_node(order[i])) << step;
      }
    } else if (roll < 92) {
      check_all(step);
    } else if (roll < 96) {
      // Takes the mapping through copy construction and then copy assignment over itself in its
      // current state. The model is left alone, so later steps fail if an entry or its order was
      // lost on the way.
      OrderedMapping copy = mapping;
      mapping = copy;
      ASSERT_TRUE(Node::hash(copy) == Node::hash(mapping)) << step;
    } else {
      // Wrapping moves the entries into the node, and the assignment takes them back out before
      // the node dies at the end of this branch. The mapping is moved from in between and is
      // usable again only through that assignment.
      Node node = Node::hash(std::move(mapping));
      mapping = std::move(*node.as_mapping());
    }
  }
  // Step -1 in a message marks this last check, after the loop.
  check_all(-1);
}

TEST(OrderedMapping, RandomOperationsMatchModel) {
  for (int distinct_keys : {5, 9, 12, 64}) run_random_operations(distinct_keys);
}

TEST(OrderedMapping, CopyOfMappingWithMovedEntriesIsComplete) {
  OrderedMapping mapping;
  for (int i = 0; i < 40; ++i) mapping.insert(number(i), text(std::to_string(i)));
  // Re-inserts 0, 3, ... 39, fourteen keys in all. The order becomes 1, 2, 4, ... 38 followed by
  // 0, 3, ... 39, with the old places of those fourteen vacated before the copy is taken.
  for (int i = 0; i < 40; i += 3) mapping.insert(number(i), text("again"));
  const OrderedMapping copy = mapping;
  EXPECT_EQ(keys_in_order(copy), keys_in_order(mapping));
  for (int i = 0; i < 40; ++i) {
    ASSERT_NE(copy.lookup(number(i)), nullptr) << i;
    EXPECT_TRUE(*copy.lookup(number(i)) == *mapping.lookup(number(i))) << i;
  }
}

// Mappings of every small size, with and without moved entries, wrapped in a
// node and copied: the room a mapping keeps changes with its size.
TEST(OrderedMapping, EverySmallSizeKeepsOrderThroughNodeAndCopy) {
  for (int size = 0; size <= 40; ++size) {
    for (int moved : {0, 1, size / 2}) {
      SCOPED_TRACE(testing::Message() << "size " << size << ", moved " << moved);
      // Skips only size 0 with one moved entry, as there is no key to insert again.
      if (moved > size) continue;
      OrderedMapping mapping;
      std::vector<std::string> expected;
      for (int i = 0; i < size; ++i) mapping.insert(number(i), text('v' + std::to_string(i)));
      // Keys 0 up to moved - 1 are inserted a second time below, so the others come first. With
      // size 5 and moved 2 the order is 2, 3, 4, 0, 1.
      for (int i = 0; i < size; ++i) {
        if (i >= moved) expected.push_back(echo_form(number(i)));
      }
      for (int i = 0; i < moved; ++i) {
        mapping.insert(number(i), text("moved"));
        expected.push_back(echo_form(number(i)));
      }
      const Node node = Node::hash(std::move(mapping));
      const Node copy = node;
      // The moved-in mapping and its copy must agree in order, values and misses. number(size) is
      // the first key that was not inserted, so it must be absent from both.
      for (const Node* subject : {&node, &copy}) {
        const OrderedMapping& held = *subject->as_mapping();
        ASSERT_EQ(held.count(), static_cast<std::size_t>(size));
        EXPECT_EQ(keys_in_order(held), expected);
        for (int i = 0; i < size; ++i) {
          ASSERT_NE(held.lookup(number(i)), nullptr) << i;
          EXPECT_EQ(held.lookup(number(i))->into_text(),
                    i < moved ? "moved" : 'v' + std::to_string(i));
        }
        EXPECT_EQ(held.lookup(number(size)), nullptr);
      }
    }
  }
}

TEST(NodeCopy, DeepCopyKeepsOrderAndIsIndependent) {
  // "b" appears twice, so the tree starts as a, c, b, with the later list as the value of "b".
  Node original = hash_of({{text("b"), list_of({text("x")})},
                           {text("a"), hash_of({{text("k"), number(1)}})},
                           {text("c"), number(3)},
                           {text("b"), list_of({text("y"), text(kLongText)})}});
  Node copy = original;
  EXPECT_EQ(echo_form(copy), echo_form(original));
  EXPECT_EQ(keys_in_order(*copy.as_mapping()),
            (std::vector<std::string>{R"(String("a"))", R"(String("c"))", R"(String("b"))"}));

  // Changes go both ways: two nested containers of the copy and the top level of the original. Any
  // container shared between the trees would carry a change across, for example a third element in
  // the original's list under "b".
  copy.as_mapping()->lookup(text("b"))->as_list()->push_back(number(9));
  copy.as_mapping()->lookup(text("a"))->as_mapping()->insert(text("new"), Node::null());
  original.as_mapping()->insert(text("d"), Node::null());
  EXPECT_EQ(original.as_mapping()->lookup(text("b"))->as_list()->size(), 2u);
  EXPECT_FALSE(original.as_mapping()->lookup(text("a"))->as_mapping()->has_key(text("new")));
  EXPECT_FALSE(copy.as_mapping()->has_key(text("d")));
}

TEST(NodeCopy, AssignmentFromOwnSubtree) {
  Node node = list_of({list_of({text(kLongText)}), number(2)});
  // The source lives inside the value being replaced. The assignment has to take hold of it before
  // releasing the old list, or it would read freed memory. The node goes from [[long], 2] to
  // [long].
  node = std::move((*node.as_list())[0]);
  EXPECT_EQ(echo_form(node), "Array([String(\"" + kLongText + "\")])");
  const Node& inner = (*node.as_list())[0];
  // The same hazard with a copy: inner refers into the list that this assignment releases, so it
  // must not be read afterwards.
  node = inner;
  EXPECT_EQ(echo_form(node), "String(\"" + kLongText + "\")");
  node = node;
  EXPECT_EQ(node.into_text(), kLongText);
}

TEST(NodeAccessors, IntoTextOnlyForStrings) {
  struct Case {
    const char* name;
    Node node;
    std::optional<std::string> text;
  };
  // Real carries a text as well but is not a String, so it yields nothing here and is read with
  // scalar_text. An empty String yields an empty text, which is different from no text.
  const std::vector<Case> cases = {
      {"Integer", number(1), std::nullopt},
      {"Real", Node::real("1.5"), std::nullopt},
      {"Boolean", Node::boolean(true), std::nullopt},
      {"Null", Node::null(), std::nullopt},
      {"BadValue", Node::bad_value(), std::nullopt},
      {"Alias", Node::alias(1), std::nullopt},
      {"Array", list_of({text("a")}), std::nullopt},
      {"Hash", hash_of({{text("a"), text("b")}}), std::nullopt},
      {"empty String", text(""), std::string()},
      {"short String", text("user42"), std::string("user42")},
      {"long String", text(kLongText), kLongText},
      {"String with line feed", text("a\nb"), std::string("a\nb")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string_view> got = c.node.into_text();
    ASSERT_EQ(got.has_value(), c.text.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.text);
    }
  }
}

// A text's home (in the node, a heap block, an arena block) is invisible: the
// nodes compare and hash alike, and a copy of an arena text is the copy's own.
TEST(NodeAccessors, TextsInAnArenaBehaveAsTheirHeapTwins) {
  const std::string long_text(40, 'q');
  // The two sides of the arena's limit: exactly kMaxBlockBytes, and one byte more.
  const std::string largest_in_arena(ChunkArena::kMaxBlockBytes, 'r');
  const std::string beyond_arena(ChunkArena::kMaxBlockBytes + 1, 's');
  // Declared outside the block so that it outlives the arena. If the copy still pointed into an
  // arena block, the final check would read released memory.
  std::optional<Node> copy;
  {
    // The arena comes before the nodes that use it, so it is destroyed after them.
    ChunkArena arena;
    for (const std::string& value :
         {std::string("short"), long_text, largest_in_arena, beyond_arena}) {
      SCOPED_TRACE(value.size());
      const Node in_arena = Node::string(value, &arena);
      const Node on_heap = Node::string(value);
      EXPECT_EQ(in_arena.into_text(), std::optional<std::string_view>(value));
      EXPECT_EQ(in_arena, on_heap);
      EXPECT_EQ(in_arena.hash(), on_heap.hash());
      EXPECT_EQ(Node::real(value, &arena).scalar_text(), value);
    }
    Node source = Node::string(long_text, &arena);
    copy = source;
  }
  EXPECT_EQ(copy->into_text(), std::optional<std::string_view>(long_text));
}

TEST(NodeAccessors, KindsAndPayloads) {
  EXPECT_EQ(Node().kind(), Kind::Null);
  EXPECT_EQ(Node::real("1e3").kind(), Kind::Real);
  EXPECT_EQ(Node::real("1e3").scalar_text(), "1e3");
  EXPECT_EQ(number(std::numeric_limits<std::int64_t>::min()).integer_value(),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(Node::boolean(true).boolean_value());
  EXPECT_FALSE(Node::boolean(false).boolean_value());
  EXPECT_EQ(Node::alias(std::numeric_limits<std::uint64_t>::max()).alias_value(),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(Node::bad_value().kind(), Kind::BadValue);
  // The container accessors return null for a node of another kind, the other container kind
  // included, so callers can test the kind and fetch the container in one step.
  EXPECT_EQ(list_of({}).as_mapping(), nullptr);
  EXPECT_EQ(hash_of({}).as_list(), nullptr);
  EXPECT_EQ(text("a").as_list(), nullptr);
  ASSERT_NE(hash_of({}).as_mapping(), nullptr);

  Node moved_from = text(kLongText);
  const Node target = std::move(moved_from);
  EXPECT_EQ(target.into_text(), kLongText);
}

TEST(NodeEcho, Forms) {
  struct Case {
    Node node;
    std::string echo;
  };
  // The raw literals show the echo byte for byte: quotes, backslashes, line feeds and tabs appear
  // as two-character escapes. A Real is quoted like a String since its text is kept as written, so
  // "1.5" does not turn into a number. Hash entries come in mapping order, a repeated key last.
  const std::vector<Case> cases = {
      {text("user42"), R"(String("user42"))"},
      {number(-12), "Integer(-12)"},
      {number(0), "Integer(0)"},
      {number(std::numeric_limits<std::int64_t>::min()), "Integer(-9223372036854775808)"},
      {number(std::numeric_limits<std::int64_t>::max()), "Integer(9223372036854775807)"},
      {Node::real("1.5"), R"(Real("1.5"))"},
      {Node::real(".inf"), R"(Real(".inf"))"},
      {Node::boolean(true), "Boolean(true)"},
      {Node::boolean(false), "Boolean(false)"},
      {Node::alias(3), "Alias(3)"},
      {Node::null(), "Null"},
      {Node::bad_value(), "BadValue"},
      {text(""), R"(String(""))"},
      {text("say \"hi\"\nnext line"), R"(String("say \"hi\"\nnext line"))"},
      {text("back\\slash\ttab"), R"(String("back\\slash\ttab"))"},
      {list_of({text("a"), number(1)}), R"(Array([String("a"), Integer(1)]))"},
      {list_of({}), "Array([])"},
      {hash_of({}), "Hash({})"},
      {hash_of({{text("ip"), Node::null()}, {text("n"), Node::boolean(false)}}),
       R"(Hash({String("ip"): Null, String("n"): Boolean(false)}))"},
      {hash_of({{text("a"), number(1)}, {text("b"), number(2)}, {text("a"), number(3)}}),
       R"(Hash({String("b"): Integer(2), String("a"): Integer(3)}))"},
      {list_of({list_of({}), hash_of({{list_of({Node::null()}), hash_of({})}}), Node::bad_value()}),
       R"(Array([Array([]), Hash({Array([Null]): Hash({})}), BadValue]))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(echo_form(c.node), c.echo);
  }
}

// Nests `depth` single-element containers around a Null.
Node deep_tree(Kind kind, int depth) {
  // Starts from the innermost Null and moves the tree so far into a new container on each pass, so
  // building takes no recursion and no copies. Depth 2 with Array gives [[Null]]; any kind but
  // Array builds Hashes under the key "k".
  Node node;
  for (int level = 0; level < depth; ++level) {
    if (kind == Kind::Array) {
      std::vector<Node> elements;
      elements.push_back(std::move(node));
      node = Node::array(std::move(elements));
    } else {
      OrderedMapping mapping;
      mapping.insert(text("k"), std::move(node));
      node = Node::hash(std::move(mapping));
    }
  }
  return node;
}

TEST(NodeDeepTree, MillionLevelsWithoutRecursion) {
  // One stack frame per level would exhaust a usual stack at this depth. That covers copying,
  // comparing, hashing, echoing and, at the end of the loop body, destruction.
  constexpr int kDepth = 1'000'000;
  for (Kind kind : {Kind::Array, Kind::Hash}) {
    SCOPED_TRACE(kind == Kind::Array ? "Array" : "Hash");
    Node tree = deep_tree(kind, kDepth);
    Node copy = tree;
    EXPECT_TRUE(copy == tree);
    EXPECT_EQ(copy.hash(), tree.hash());

    const std::string echo = echo_form(tree);
    const std::string expected =
        kind == Kind::Array
            ? repeated("Array([", kDepth) + "Null" + repeated("])", kDepth)
            : repeated(R"(Hash({String("k"): )", kDepth) + "Null" + repeated("})", kDepth);
    // Compared inside EXPECT_TRUE so that a failure does not print both texts: the Array echo
    // alone has 9 bytes per level, about nine million.
    EXPECT_TRUE(echo == expected);

    // Change the innermost node of the copy: the trees now differ only at the bottom.
    Node* bottom = &copy;
    // Descends by pointer in a loop. Each container has a single child, and the first Null reached
    // is the one at the bottom.
    while (bottom->kind() != Kind::Null) {
      bottom =
          kind == Kind::Array ? &(*bottom->as_list())[0] : bottom->as_mapping()->lookup(text("k"));
    }
    *bottom = number(1);
    EXPECT_FALSE(copy == tree);

    // A deep key in a mapping, and copies of the whole mapping.
    OrderedMapping mapping;
    // The copy now ends in Integer 1 and the tree in Null, so looking up the tree must miss. The
    // assignment onto mapping_copy below also has to release the deep key it already holds.
    mapping.insert(std::move(copy), text("deep"));
    EXPECT_EQ(mapping.lookup(tree), nullptr);
    OrderedMapping mapping_copy = mapping;
    EXPECT_EQ(mapping_copy.count(), 1u);
    mapping_copy = mapping;
    mapping = std::move(mapping_copy);
    EXPECT_EQ(mapping.count(), 1u);
  }  // trees and the mapping are destroyed here
}

// Every level holds the next level first and a small list after it, so taking
// the tree apart keeps a frame per level open.
TEST(NodeDeepTree, NestedSiblingsOnEveryLevel) {
  constexpr int kDepth = 300'000;
  Node tree;
  // Even levels wrap the tree in an Array, odd ones in a Hash whose key is the list [level]. Level
  // 0 gives [Null, ["side"]], and level 1 puts that under the key [1], with "side" as the second
  // entry.
  for (int level = 0; level < kDepth; ++level) {
    if (level % 2 == 0) {
      std::vector<Node> elements;
      elements.push_back(std::move(tree));
      elements.push_back(list_of({text("side")}));
      tree = Node::array(std::move(elements));
    } else {
      OrderedMapping mapping;
      mapping.insert(list_of({number(level)}), std::move(tree));
      mapping.insert(text("side"), hash_of({{text("k"), list_of({})}}));
      tree = Node::hash(std::move(mapping));
    }
  }
  const Node copy = tree;
  EXPECT_TRUE(copy == tree);
  EXPECT_EQ(copy.hash(), tree.hash());
  EXPECT_EQ(echo_form(copy).size(), echo_form(tree).size());
}

}  // namespace
}  // namespace wexmoor

namespace wexmoor {
namespace {

// A Hash node's small mapping shares its allocation with its entries: it must
// stay whole when it grows past that room, and a mapping moved out of the node
// must outlive the node.
TEST(OrderedMapping, MappingOfANodeGrowsAndMovesOut) {
  OrderedMapping small;
  for (int i = 0; i < 3; ++i) small.insert(number(i), text("v"));
  Node node = Node::hash(std::move(small));
  // This reference is used for all later inserts, so the mapping object must stay where it is in
  // the node while its entries move to larger storage.
  OrderedMapping& held = *node.as_mapping();
  held.insert(number(1), text("moved"));
  for (int i = 3; i < 30; ++i) held.insert(number(i), text("v"));
  // Key 1 was inserted again while only 0, 1 and 2 were present, so it follows 2, and the keys
  // from 3 on come after it.
  std::vector<std::string> expected = {echo_form(number(0)), echo_form(number(2)),
                                       echo_form(number(1))};
  for (int i = 3; i < 30; ++i) expected.push_back(echo_form(number(i)));
  EXPECT_EQ(keys_in_order(held), expected);

  OrderedMapping moved_out;
  {
    OrderedMapping five;
    for (int i = 0; i < 5; ++i) five.insert(number(i), text("v" + std::to_string(i)));
    Node shortlived = Node::hash(std::move(five));
    // Takes the entries from a mapping that sits inside a node about to be destroyed. The node's
    // mapping must read as empty, and moved_out must not depend on the node's allocation once the
    // scope closes.
    moved_out = std::move(*shortlived.as_mapping());
    EXPECT_EQ(shortlived.as_mapping()->count(), 0u);
  }
  EXPECT_EQ(moved_out.count(), 5u);
  ASSERT_NE(moved_out.lookup(number(4)), nullptr);
  EXPECT_EQ(moved_out.lookup(number(4))->into_text(), "v4");
  // The moved-out mapping must still accept a replacement: 0, 1, 2, 3, 4 becomes 1, 2, 3, 4, 0.
  moved_out.insert(number(0), text("last"));
  EXPECT_EQ(echo_form(moved_out.key_at(moved_out.count() - 1)), echo_form(number(0)));
}

// A large mapping's index slots give most of their bits to the entry position
// and keep only a few of the hash: lookups must still find every key, miss
// absent ones, and follow keys that moved to the end through growth. Both ways
// in: keys hashed by insert, and keys whose hash the caller got from
// prefetch_slot before the insert, as the reader does.
enum class HashFrom : bool { Insert, PrefetchSlot };
// Whether an insert's key is new to the mapping or replaces an entry's value.
enum class KeyIs : bool { New, Present };

void insert_as_reader_or_not(OrderedMapping& mapping, Node key, Node value, HashFrom hash_from,
                             KeyIs key_is) {
  // The hash has to be taken before the key is moved into insert. Without one, insert gets an
  // empty optional and hashes the key itself. The returned value then tells whether the key was
  // present, which must match what the caller claims.
  const std::optional<std::uint64_t> hash = hash_from == HashFrom::PrefetchSlot
                                                ? mapping.prefetch_slot(key)
                                                : std::optional<std::uint64_t>();
  ASSERT_EQ(mapping.insert(std::move(key), std::move(value), hash).has_value(),
            key_is == KeyIs::Present);
}

void expect_every_key_found_through_growth(HashFrom hash_from) {
  constexpr int kKeys = 300'000;
  OrderedMapping mapping;
  for (int i = 0; i < kKeys; ++i) {
    insert_as_reader_or_not(mapping, text("key" + std::to_string(i)), number(i), hash_from,
                            KeyIs::New);
    // After every thousandth new key an older one is replaced and so moves to the end: at i = 999
    // key499 gets -999, at i = 1999 key999 gets -1999. Later growth has to carry these moved
    // entries along.
    if (i % 1000 == 999) {
      insert_as_reader_or_not(mapping, text("key" + std::to_string(i / 2)), number(-i), hash_from,
                              KeyIs::Present);
    }
  }
  ASSERT_EQ(mapping.count(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    const Node* value = mapping.lookup(text("key" + std::to_string(i)));
    ASSERT_NE(value, nullptr) << i;
    // Undoes the rule above: the moved keys are 499, 999, ... 149999, and key i was rewritten at
    // step 2 * i + 1. For i = 499 that gives -999.
    const bool moved = i % 500 == 499 && i < kKeys / 2;
    ASSERT_TRUE(*value == number(moved ? -(2 * i + 1) : i)) << i;
  }
  for (int i = kKeys; i < kKeys + 1000; ++i) {
    ASSERT_EQ(mapping.lookup(text("key" + std::to_string(i))), nullptr) << i;
  }
  // The last step, i = 299999, adds its own key and then moves key149999 behind it, so that one
  // ends up last.
  EXPECT_EQ(echo_form(mapping.key_at(kKeys - 1)), echo_form(text("key149999")));
}

TEST(OrderedMapping, LargeMappingFindsEveryKeyThroughGrowth) {
  for (const HashFrom hash_from : {HashFrom::Insert, HashFrom::PrefetchSlot}) {
    SCOPED_TRACE(hash_from == HashFrom::PrefetchSlot ? "hash from prefetch_slot"
                                                     : "hash from insert");
    expect_every_key_found_through_growth(hash_from);
  }
}

}  // namespace
}  // namespace wexmoor

namespace wexmoor {
namespace {

// Entries come out in mapping order (a replaced key counts at its new place),
// whole, and the mapping is empty and usable afterwards, also when the consumer
// stops with an exception half-way.
TEST(OrderedMappingDrain, HandsOverEntriesInOrderAndEmpties) {
  for (const int size : {3, 40}) {  // without and with an index
    OrderedMapping mapping;
    for (int i = 0; i < size; ++i) {
      mapping.insert(Node::string("key" + std::to_string(i)),
                     Node::array({Node::string(std::string(20, 'x')), Node::integer(i)}));
    }
    // Replaces the value of key0 and moves it to the end, so size 3 drains as key1, key2, key0.
    mapping.insert(Node::string("key0"), Node::integer(-1));
    std::vector<std::string> seen;
    mapping.drain([&](OrderedMapping::Entry entry) {
      // The entries have left the mapping, index and all, before the first.
      EXPECT_EQ(mapping.count(), 0u);
      seen.push_back(echo_form(entry.key) + "=" + echo_form(entry.value));
    });
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(seen.front(),
              R"(String("key1")=Array([String("xxxxxxxxxxxxxxxxxxxx"), Integer(1)]))");
    EXPECT_EQ(seen.back(), R"(String("key0")=Integer(-1))");
    EXPECT_EQ(mapping.count(), 0u);
    EXPECT_EQ(mapping.lookup(Node::string("key1")), nullptr);
    // Draining must leave a working mapping, not just an empty one: a new insert is counted and
    // found again.
    mapping.insert(Node::string("again"), Node::null());
    EXPECT_EQ(mapping.count(), 1u);
    EXPECT_NE(mapping.lookup(Node::string("again")), nullptr);
  }
}

TEST(OrderedMappingDrain, ConsumerThatThrowsLeavesTheMappingEmpty) {
  OrderedMapping mapping;
  for (int i = 0; i < 20; ++i) mapping.insert(Node::integer(i), Node::string(std::string(30, 'y')));
  int taken = 0;
  EXPECT_THROW(mapping.drain([&](OrderedMapping::Entry) {
    // Throws on the fifth of twenty entries, so fifteen have not been handed over. They must not
    // return to the mapping, and a lookup of one of them, key 10, must miss.
    if (++taken == 5) throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(mapping.count(), 0u);
  EXPECT_EQ(mapping.lookup(Node::integer(10)), nullptr);
}

}  // namespace
}  // namespace wexmoor
