#pragma once
// The document node model: the tree a YAML document becomes. This folder holds
// the node (here), the list an Array node holds (node_list.h), the ordered
// mapping a Hash node holds (ordered_mapping.h), the walks over a tree that
// destroy, copy, compare, hash and echo it without recursion (tree_walks.cpp,
// over node_access.h), and the keyed hash that keeps a crafted file from piling
// its keys onto one place of a mapping's index (keyed_hash.h). The reader
// builds these trees; the conversion walks them.

#include <cstddef>
#include <cstdint>
#include <cstring>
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
class NodeList;
class ChunkArena;

// A node is 16 bytes: its kind, and either a short text in place or an 8-byte
// payload (number, truth value, or pointer to a long text, a list or a mapping).
// Lists of millions of records hold many nodes, so the size matters.
class alignas(8) Node {
 public:
  Node() noexcept : kind_(Kind::Null), storage_{} {}  // Null
  // A long text goes into `arena` when one is given (the reader's), else into a
  // heap block of its own.
  static Node real(std::string_view text, ChunkArena* arena = nullptr);
  static Node integer(std::int64_t value);
  static Node string(std::string_view text, ChunkArena* arena = nullptr);
  static Node boolean(bool value);
  static Node array(std::vector<Node> elements);
  // An Array node with the nodes of `builder`, which is left empty. A small
  // builder keeps its room for the next list; a small list takes one block,
  // from `arena` when one is given.
  static Node array_from(NodeList& builder, ChunkArena* arena = nullptr);
  static Node hash(OrderedMapping mapping);
  // A Hash node with the entries of `builder`, which is left empty. A small
  // builder keeps its room, so that it can build many small mappings with one
  // allocation each.
  static Node hash_from(OrderedMapping& builder, ChunkArena* arena = nullptr);
  static Node alias(std::uint64_t number);
  static Node null();
  static Node bad_value();

  // Deep copy; copying, destroying, comparing, hashing and echoing never recurse
  // on the machine stack, so trees of any depth are safe.
  Node(const Node& other);
  Node& operator=(const Node& other);
  // Moves and destruction of scalars are inline: the reader makes and moves
  // millions of nodes.
  // A node moves as one 16-byte copy: copied as a kind byte and 15 bytes, a
  // node just written and read back at once stalls the store forwarding (AMD
  // EPYC, 1M: the reader 1.02 times the time that way, 2.6 % more instructions).
  Node(Node&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Node));
    other.kind_ = Kind::Null;
  }
  Node& operator=(Node&& other) noexcept {
    if (this != &other) {
      Node taken(std::move(other));  // `other` may live inside this node's subtree
      if (holds_heap()) release();
      std::memcpy(static_cast<void*>(this), &taken, sizeof(Node));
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
  const NodeList* as_list() const;  // Array only
  NodeList* as_list();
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
  // Byte offsets in the node:
  //
  //         0      1      2 .............. 7 8 ...................... 15
  //        +------+------+----------------------------------------------+
  //  short | kind | len  | text in place, up to 14 bytes                |
  //        +------+------+------------------+---------------------------+
  //  long  | kind | mark | length, 6 bytes  | pointer to the text bytes |
  //        +------+------+------------------+---------------------------+
  //  other | kind | unused                  | payload: integer, truth,  |
  //        |      |                         | alias number, list or     |
  //        |      |                         | mapping pointer           |
  //        +------+-------------------------+---------------------------+
  //
  // Most keys and values of a ban list (names, addresses, short reasons) fit in
  // place and cost no allocation. The payload takes the last eight bytes so that
  // it stays 8-aligned; a long text keeps its length (little-endian) beside the
  // pointer, so its block holds the bytes alone. The mark says whose the block
  // is: 0xFF a heap block, 0xFE a block of a ChunkArena.
  static constexpr std::size_t kStorageSize = 15;
  static constexpr std::size_t kPayloadOffset = 7;  // storage_ starts at byte 1
  static constexpr std::size_t kShortTextCapacity = kStorageSize - 1;
  static constexpr std::size_t kLongTextSizeBytes = kPayloadOffset - 1;
  static constexpr std::uint64_t kMaxLongText = (std::uint64_t{1} << (8 * kLongTextSizeBytes)) - 1;
  static constexpr unsigned char kLongTextMark = 0xFF;
  static constexpr unsigned char kArenaTextMark = 0xFE;

  Kind kind_;
  unsigned char storage_[kStorageSize];

  bool holds_heap() const {
    switch (kind_) {
      case Kind::Real:
      case Kind::String:
        return storage_[0] >= kArenaTextMark;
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
void append_echo_form(std::string& out, const Node& node);

}  // namespace wexmoor
