#pragma once
// The document node model: one node of a parsed YAML document, and the ordered
// mapping that a Hash node holds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wexmoor {

// Declared in this order; the order is part of the model.
enum class Kind : std::uint8_t {
  Real,
  Integer,
  String,
  Boolean,
  Array,
  Hash,
  Alias,
  Null,
  BadValue
};

class OrderedMapping;

// A node is 16 bytes: its kind, and either a short text in place or an 8-byte
// payload (number, truth value, or pointer to a long text, a list or a mapping).
// Lists of millions of records hold many nodes, so the size matters.
class alignas(8) Node {
 public:
  Node() noexcept : kind_(Kind::Null), storage_{} {}  // Null
  static Node real(std::string_view text);
  static Node integer(std::int64_t value);
  static Node string(std::string_view text);
  static Node boolean(bool value);
  static Node array(std::vector<Node> elements);
  static Node hash(OrderedMapping mapping);
  // A Hash node with the entries of `builder`, which is left empty. A small
  // builder keeps its room, so that it can build many small mappings with one
  // allocation each.
  static Node hash_from(OrderedMapping& builder);
  static Node alias(std::uint64_t number);
  static Node null();
  static Node bad_value();

  // Deep copy; copying, destroying, comparing, hashing and echoing never recurse
  // on the machine stack, so trees of any depth are safe.
  Node(const Node& other);
  Node& operator=(const Node& other);
  // Moves and destruction of scalars are inline: the reader makes and moves
  // millions of nodes.
  Node(Node&& other) noexcept : kind_(other.kind_) {
    std::memcpy(storage_, other.storage_, kStorageSize);
    other.kind_ = Kind::Null;
  }
  Node& operator=(Node&& other) noexcept {
    if (this != &other) {
      Node taken(std::move(other));  // `other` may live inside this node's subtree
      if (holds_heap()) release();
      kind_ = taken.kind_;
      std::memcpy(storage_, taken.storage_, kStorageSize);
      taken.kind_ = Kind::Null;
    }
    return *this;
  }
  ~Node() {
    if (holds_heap()) release();
  }

  Kind kind() const { return kind_; }

  const OrderedMapping* as_mapping() const;  // Hash only
  OrderedMapping* as_mapping();
  const std::vector<Node>* as_list() const;  // Array only
  std::vector<Node>* as_list();
  // String only. Short texts live inside the node: the view is valid while the
  // node is neither changed nor moved (so not across growth of its list).
  std::optional<std::string_view> into_text() const;

  // Payload accessors; the kind must match.
  std::int64_t integer_value() const;    // Integer
  bool boolean_value() const;            // Boolean
  std::uint64_t alias_value() const;     // Alias
  std::string_view scalar_text() const;  // Real or String (same lifetime as into_text)

  friend bool operator==(const Node& left, const Node& right);
  std::size_t hash() const;

 private:
  static constexpr std::size_t kStorageSize = 15;
  static constexpr std::size_t kPayloadOffset = 7;  // the node's last eight bytes
  static constexpr unsigned char kLongTextMark = 0xFF;

  Kind kind_;
  // Real/String: storage_[0] is the length of a short text held in storage_[1..],
  // or kLongTextMark when the payload points to a heap block of the text, whose
  // length is then in storage_[1..6]. Other kinds: the payload alone.
  unsigned char storage_[kStorageSize];

  bool holds_heap() const {
    switch (kind_) {
      case Kind::Real:
      case Kind::String:
        return storage_[0] == kLongTextMark;
      case Kind::Array:
      case Kind::Hash:
        return true;
      default:
        return false;
    }
  }
  void release() noexcept;
  friend class NodeAccess;
};

static_assert(sizeof(Node) == 16);

// Node echo form: `String("user42")`, `Integer(-12)`, `Hash({String("a"): Null})`.
std::string echo_form(const Node& node);

struct NodeHash {
  std::size_t operator()(const Node& node) const { return node.hash(); }
};

// Entries in insertion order; re-inserting a present key replaces its value and
// moves the entry to the end. Keyed lookup goes through a hash index.
//
// A moved entry leaves a vacant place behind, so re-inserting costs O(1); vacant
// places are squeezed out when the room runs out, and before any positional
// access or iteration. That squeeze happens inside const calls, so a mapping
// must not be shared between threads without a lock. References from `lookup`,
// `key_at`, `entry_at` and iteration stay valid until the next insert.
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
  Node* lookup(const Node& key);
  bool has_key(const Node& key) const;
  std::size_t count() const;
  // The key at position i in mapping order; i < count(). Amortised O(1).
  const Node& key_at(std::size_t i) const;
  const Entry& entry_at(std::size_t i) const;
  // Hands every entry over to `consume` (as an rvalue), in mapping order, and
  // leaves the mapping empty, also when `consume` throws. Lets a consumer release
  // a large mapping entry by entry, keys included.
  template <typename Consume>
  void drain(Consume&& consume) {
    squeeze();
    struct Emptied {
      OrderedMapping& mapping;
      ~Emptied() { mapping.clear_entries(); }
    } emptied{*this};
    Entry* all = entries();
    for (std::size_t i = 0; i < size_; ++i) consume(std::move(all[i]));
  }

  // Iteration over the entries in mapping order.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    Iterator() = default;
    reference operator*() const { return *entry_; }
    pointer operator->() const { return entry_; }
    Iterator& operator++() {
      ++entry_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++entry_;
      return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    explicit Iterator(const Entry* entry) : entry_(entry) {}
    const Entry* entry_ = nullptr;
    friend class OrderedMapping;
  };
  Iterator begin() const;
  Iterator end() const;

 private:
  // Index slot: 0 when empty, else the key's 32-bit hash fragment in the high
  // half and the entry position plus one in the low half. Small mappings have
  // no index (slot_bits_ 0).
  using Slot = std::uint64_t;

  // One heap block holds the index (1 << slot_bits_ slots) and then room for
  // capacity_ entries: a record's mapping costs one allocation besides itself.
  std::byte* block_ = nullptr;
  mutable std::uint32_t size_ = 0;  // entries in the block, vacant places included
  std::uint32_t capacity_ = 0;
  mutable std::uint32_t vacant_ = 0;
  std::uint8_t slot_bits_ = 0;
  // The block shares the allocation of this object (a Hash node's mapping) and
  // is not freed on its own.
  bool block_inline_ = false;

  Slot* slots() const;
  Entry* entries() const;
  std::size_t slot_count() const;  // 0: no index, keys are scanned
  std::size_t find_slot(const Node& key, std::uint32_t fragment) const;
  // The position of the key's entry, or size_ when absent; for small mappings.
  std::size_t scan_position(const Node& key) const;
  std::optional<Node> insert_unindexed(Node key, Node value);
  void make_room();
  void rebuild(std::size_t capacity);
  OrderedMapping moved_into(std::size_t capacity);
  void move_entries_into(OrderedMapping& grown, std::size_t capacity);
  void clear_entries();
  static std::uint8_t slot_bits_for(std::size_t capacity);
  static std::size_t block_bytes(std::size_t capacity);
  void squeeze() const;
  void swap(OrderedMapping& other) noexcept;
  friend class NodeAccess;
};

}  // namespace wexmoor
