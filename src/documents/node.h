#pragma once
// The document node model: one node of a parsed YAML document, and the ordered
// mapping that a Hash node holds.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexmoor {

// Declared in this order; the order is part of the model.
enum class Kind : std::uint8_t { Real, Integer, String, Boolean, Array, Hash, Alias, Null, BadValue };

class OrderedMapping;

class Node {
 public:
  Node();  // Null
  static Node real(std::string text);
  static Node integer(std::int64_t value);
  static Node string(std::string text);
  static Node boolean(bool value);
  static Node array(std::vector<Node> elements);
  static Node hash(OrderedMapping mapping);
  static Node alias(std::uint64_t number);
  static Node null();
  static Node bad_value();

  // Deep copy; copying, destroying, comparing and hashing never recurse on the
  // machine stack, so trees of any depth are safe.
  Node(const Node& other);
  Node(Node&& other) noexcept;
  Node& operator=(const Node& other);
  Node& operator=(Node&& other) noexcept;
  ~Node();

  Kind kind() const;

  const OrderedMapping* as_mapping() const;  // Hash only
  OrderedMapping* as_mapping();
  const std::vector<Node>* as_list() const;  // Array only
  std::vector<Node>* as_list();
  std::optional<std::string_view> into_text() const;  // String only

  // Payload accessors; the kind must match.
  std::int64_t integer_value() const;     // Integer
  bool boolean_value() const;             // Boolean
  std::uint64_t alias_value() const;      // Alias
  std::string_view scalar_text() const;   // Real or String

  friend bool operator==(const Node& left, const Node& right);
  std::size_t hash() const;

 private:
  struct Payload;
  Kind kind_;
  // Scalars live inline; text, lists and mappings behind one pointer so a node
  // stays small.
  union {
    std::int64_t integer_;
    bool boolean_;
    std::uint64_t alias_;
    std::string* text_;
    std::vector<Node>* list_;
    OrderedMapping* mapping_;
  };
  void release() noexcept;
  friend class NodeAccess;
};

// Node echo form: `String("user42")`, `Integer(-12)`, `Hash({String("a"): Null})`.
std::string echo_form(const Node& node);

struct NodeHash {
  std::size_t operator()(const Node& node) const { return node.hash(); }
};

// Entries in insertion order; re-inserting a present key replaces its value and
// moves the entry to the end. Keyed lookup goes through a hash index.
class OrderedMapping {
 public:
  struct Entry {
    Node key;
    Node value;
  };

  OrderedMapping();
  OrderedMapping(const OrderedMapping& other);
  OrderedMapping(OrderedMapping&& other) noexcept;
  OrderedMapping& operator=(const OrderedMapping& other);
  OrderedMapping& operator=(OrderedMapping&& other) noexcept;
  ~OrderedMapping();

  // Returns the previous value when the key was present (the stored key stays).
  std::optional<Node> insert(Node key, Node value);
  const Node* lookup(const Node& key) const;
  bool has_key(const Node& key) const;
  std::size_t count() const;
  // The key at position i in mapping order; i < count(). Amortised O(1).
  const Node& key_at(std::size_t i) const;
  const Entry& entry_at(std::size_t i) const;

  // Iteration over the entries in mapping order.
  class Iterator;
  Iterator begin() const;
  Iterator end() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend class NodeAccess;
};

}  // namespace wexmoor
