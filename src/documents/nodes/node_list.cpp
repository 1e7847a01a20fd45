/*
 * Manages the block behind a list, whose nodes change place as raw bytes. The place they leave
 * gets no destructor calls: its size drops to zero or its pointer is replaced, so each node is
 * destroyed once. nodes_inline_ decides whether the block is freed here.
 */
#include "documents/nodes/node_list.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace wexmoor {

NodeList::NodeList(NodeList&& other) noexcept {
  if (other.nodes_inline_) {
    if (other.size_ == 0) return;
    grow_to(other.size_);
    std::memcpy(static_cast<void*>(nodes_), other.nodes_, other.size_ * sizeof(Node));
    size_ = other.size_;
    other.size_ = 0;  // the nodes moved as bytes
    return;
  }
  nodes_ = std::exchange(other.nodes_, nullptr);
  size_ = std::exchange(other.size_, 0);
  capacity_ = other.capacity_;
  other.capacity_ = 0;
}

NodeList::~NodeList() {
  destroy_nodes();
  // Inline nodes lie inside the list's own allocation, which NodeAccess::delete_held gives back.
  if (!nodes_inline_) std::free(nodes_);
}

void NodeList::destroy_nodes() noexcept {
  for (std::uint32_t i = 0; i < size_; ++i) nodes_[i].~Node();
  size_ = 0;
}

void NodeList::push_back(Node node) {
  if (size_ == capacity_) grow_to(capacity_ < 4 ? 4 : 2 * std::size_t{capacity_});
  new (nodes_ + size_) Node(std::move(node));
  ++size_;
}

void NodeList::grow_to(std::size_t capacity) {
  if (capacity > kMaxCapacity) {
    if (size_ == kMaxCapacity) throw std::length_error("list too long");
    // Doubling 536870912 gives 1073741824, one above the limit, so that growth is cut to
    // 1073741823.
    capacity = kMaxCapacity;
  }
  const std::size_t bytes = capacity * sizeof(Node);
  Node* grown;
  // Inline nodes do not start a malloc block, so realloc cannot take them.
  if (nodes_inline_ || nodes_ == nullptr) {
    grown = static_cast<Node*>(std::malloc(bytes));
    if (grown == nullptr) throw std::bad_alloc();
    if (size_ != 0) std::memcpy(static_cast<void*>(grown), nodes_, size_ * sizeof(Node));
  } else {
    // Nodes move as bytes; realloc may keep them in place.
    grown = static_cast<Node*>(std::realloc(static_cast<void*>(nodes_), bytes));
    // A failed realloc leaves the old block valid, and nodes_ still points to it.
    if (grown == nullptr) throw std::bad_alloc();
  }
  nodes_ = grown;
  capacity_ = static_cast<std::uint32_t>(capacity);
  nodes_inline_ = 0;
}

}  // namespace wexmoor
