/*
 * Builds nodes and reads them back, leaving the byte layout to NodeAccess. Factories start from a
 * Null node and set its kind together with any payload or text. The accessors test the kind before
 * decoding, because the same bytes hold a number or a pointer depending on it; on a mismatch they
 * return a null pointer, nullopt, zero, false or an empty view.
 */
#include "documents/nodes/node.h"

#include <utility>

#include "documents/nodes/node_access.h"

namespace wexmoor {

// Node::hash and Node::hash_from are in ordered_mapping.cpp; Node::release and
// echo_form are in tree_walks.cpp, with the walks behind copying and comparing.

Node Node::real(std::string_view text, ChunkArena* arena) {
  Node node;
  // An allocation that fails in set_text throws before the kind changes, so `node` is still Null
  // and owns nothing.
  NodeAccess::set_text(node, Kind::Real, text, arena);
  return node;
}

Node Node::integer(std::int64_t value) {
  Node node;
  NodeAccess::set_payload(node, Kind::Integer, value);
  return node;
}

Node Node::string(std::string_view text, ChunkArena* arena) {
  Node node;
  NodeAccess::set_text(node, Kind::String, text, arena);
  return node;
}

Node Node::boolean(bool value) {
  Node node;
  // Widened to eight bytes because boolean_value and scalars_equal read the payload as a
  // std::uint64_t.
  NodeAccess::set_payload(node, Kind::Boolean, std::uint64_t{value ? 1u : 0u});
  return node;
}

Node Node::array(std::vector<Node> elements) {
  NodeList* held = NodeAccess::new_held_list(elements.size());
  // append_to_held checks no capacity; the list was made with room for exactly elements.size()
  // nodes.
  for (Node& element : elements) NodeAccess::append_to_held(*held, std::move(element));
  Node node;
  NodeAccess::set_payload(node, Kind::Array, held);
  return node;
}

Node Node::array_from(NodeList& builder, ChunkArena* arena) {
  Node node;
  // A builder with three nodes gives one 64-byte allocation: 16 for the list, 48 for the nodes.
  NodeAccess::set_payload(node, Kind::Array, NodeAccess::held_list_from(builder, arena));
  return node;
}

Node Node::alias(std::uint64_t number) {
  Node node;
  NodeAccess::set_payload(node, Kind::Alias, number);
  return node;
}

Node Node::null() {
  return Node();
}

Node Node::bad_value() {
  Node node;
  node.kind_ = Kind::BadValue;
  return node;
}

Node::Node(const Node& other) : Node() {
  try {
    NodeAccess::copy_node(other, *this);
  } catch (...) {
    release();
    throw;
  }
}

Node& Node::operator=(const Node& other) {
  if (this != &other) {
    // Copying first leaves this node unchanged if an allocation throws, and keeps `other` readable
    // when it lies inside this node's subtree.
    Node copy(other);
    *this = std::move(copy);
  }
  return *this;
}

const OrderedMapping* Node::as_mapping() const {
  return kind_ == Kind::Hash ? NodeAccess::mapping(*this) : nullptr;
}

OrderedMapping* Node::as_mapping() {
  return kind_ == Kind::Hash ? NodeAccess::mapping(*this) : nullptr;
}

const NodeList* Node::as_list() const {
  return kind_ == Kind::Array ? NodeAccess::list(*this) : nullptr;
}

NodeList* Node::as_list() {
  return kind_ == Kind::Array ? NodeAccess::list(*this) : nullptr;
}

std::optional<std::string_view> Node::into_text() const {
  // Real nodes keep text too, but only scalar_text returns it.
  if (kind_ != Kind::String) return std::nullopt;
  return NodeAccess::text(*this);
}

std::int64_t Node::integer_value() const {
  return kind_ == Kind::Integer ? NodeAccess::payload<std::int64_t>(*this) : 0;
}

bool Node::boolean_value() const {
  return kind_ == Kind::Boolean && NodeAccess::payload<std::uint64_t>(*this) != 0;
}

std::uint64_t Node::alias_value() const {
  return kind_ == Kind::Alias ? NodeAccess::payload<std::uint64_t>(*this) : 0;
}

std::string_view Node::scalar_text() const {
  return NodeAccess::has_text(*this) ? NodeAccess::text(*this) : std::string_view();
}

bool operator==(const Node& left, const Node& right) {
  return NodeAccess::equal(left, right);
}

std::size_t Node::hash() const {
  return NodeAccess::hash(*this);
}

}  // namespace wexmoor
