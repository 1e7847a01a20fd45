#pragma once
// The list that an Array node holds.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "documents/nodes/node.h"

namespace wexmoor {

// The nodes of a list in one block. A node moves as plain bytes (its move is a
// copy of its bytes that leaves the source Null), so the block grows with
// realloc, which for a large block remaps its pages instead of copying them:
// a list of millions of nodes is never held twice while it grows.
//
// An Array node's list and a small list's nodes share one allocation, as a
// Hash node's mapping does (the reader takes it from its ChunkArena):
//
//   +----------------------+--------+-----+----------+
//   | NodeList (16 bytes)  | node 0 | ... | node n-1 |
//   |   nodes_ ----------->|        |     |          |
//   +----------------------+--------+-----+----------+
//
// Such inline nodes are never freed on their own: when the list grows, they
// move to a block of their own.
class NodeList {
 public:
  NodeList() = default;
  NodeList(const NodeList&) = delete;  // deep copies go through Node
  NodeList& operator=(const NodeList&) = delete;
  // Takes the nodes over (inline ones move to a block of their own: an
  // allocation failure there ends the program). For builders that move.
  NodeList(NodeList&& other) noexcept;
  NodeList& operator=(NodeList&&) = delete;
  ~NodeList();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Node* begin() { return nodes_; }
  Node* end() { return nodes_ + size_; }
  const Node* begin() const { return nodes_; }
  const Node* end() const { return nodes_ + size_; }
  std::reverse_iterator<const Node*> rbegin() const { return std::make_reverse_iterator(end()); }
  std::reverse_iterator<const Node*> rend() const { return std::make_reverse_iterator(begin()); }
  Node& operator[](std::size_t i) { return nodes_[i]; }
  const Node& operator[](std::size_t i) const { return nodes_[i]; }

  void push_back(Node node);

 private:
  static constexpr std::uint32_t kMaxCapacity = (std::uint32_t{1} << 30) - 1;

  Node* nodes_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ : 30 = 0;
  std::uint32_t nodes_inline_ : 1 = 0;   // the nodes share this object's allocation
  std::uint32_t held_in_arena_ : 1 = 0;  // this object is a block of a ChunkArena;
                                         // a mark of the allocation, never handed on

  void grow_to(std::size_t capacity);
  void destroy_nodes() noexcept;
  friend class NodeAccess;
};

static_assert(sizeof(NodeList) == 16);

}  // namespace wexmoor
