#pragma once
// Internal to the node model: node.cpp, ordered_mapping.cpp and tree_walks.cpp
// share it. NodeAccess is the one place outside Node and OrderedMapping that
// touches their private layout.
//
// What runs per key or per node is inline: the mapping hashes and compares
// every key it inserts or looks up. The steps of the walks are in
// tree_walks.cpp.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "documents/nodes/keyed_hash.h"
#include "documents/nodes/node.h"
#include "documents/nodes/node_list.h"
#include "documents/nodes/ordered_mapping.h"
#include "support/chunk_arena.h"

namespace wexmoor {

namespace node_layout {

// The key of an entry that moved to the end of its mapping. It never leaves the
// mapping: positional access and iteration squeeze vacant places out first, and
// the walks skip them.
inline constexpr Kind kVacant = static_cast<Kind>(0xFF);
// A finished container up to this size is cut to fit; a larger mapping builder
// is handed over whole.
inline constexpr std::size_t kFitLimit = 16;

}  // namespace node_layout

class NodeAccess {
 public:
  using Entry = OrderedMapping::Entry;
  using Slot = OrderedMapping::Slot;

  // ---- the node's bytes ----

  template <typename T>
  static T payload(const Node& node) {
    T value;
    std::memcpy(&value, node.storage_ + Node::kPayloadOffset, sizeof value);
    return value;
  }

  template <typename T>
  static void set_payload(Node& node, Kind kind, T value) {
    node.kind_ = kind;
    std::memcpy(node.storage_ + Node::kPayloadOffset, &value, sizeof value);
  }

  static void set_text(Node& node, Kind kind, std::string_view text, ChunkArena* arena = nullptr) {
    if (text.size() <= Node::kShortTextCapacity) {
      node.kind_ = kind;
      node.storage_[0] = static_cast<unsigned char>(text.size());
      if (!text.empty()) std::memcpy(node.storage_ + 1, text.data(), text.size());
      return;
    }
    if (text.size() > Node::kMaxLongText) throw std::length_error("text too long");
    const bool in_arena = arena != nullptr && text.size() <= ChunkArena::kMaxBlockBytes;
    char* block = static_cast<char*>(in_arena ? arena->allocate(text.size(), 1)
                                              : ::operator new(text.size()));
    std::memcpy(block, text.data(), text.size());
    set_payload(node, kind, block);
    node.storage_[0] = in_arena ? Node::kArenaTextMark : Node::kLongTextMark;
    std::uint64_t size = text.size();
    for (std::size_t i = 1; i <= Node::kLongTextSizeBytes; ++i, size >>= 8) {
      node.storage_[i] = static_cast<unsigned char>(size & 0xFF);
    }
  }

  static std::string_view text(const Node& node) {
    if (node.storage_[0] < Node::kArenaTextMark) {
      return {reinterpret_cast<const char*>(node.storage_ + 1), node.storage_[0]};
    }
    std::uint64_t size = 0;
    for (std::size_t i = Node::kLongTextSizeBytes; i >= 1; --i) {
      size = (size << 8) | node.storage_[i];
    }
    return {payload<const char*>(node), static_cast<std::size_t>(size)};
  }

  static void free_text(Node& node) {
    if (node.storage_[0] == Node::kLongTextMark) ::operator delete(payload<char*>(node));
    if (node.storage_[0] == Node::kArenaTextMark) ChunkArena::release(payload<char*>(node));
  }

  static bool has_text(const Node& node) {
    return node.kind_ == Kind::Real || node.kind_ == Kind::String;
  }
  static bool is_container(const Node& node) {
    return node.kind_ == Kind::Array || node.kind_ == Kind::Hash;
  }
  static bool is_vacant(const Node& node) { return node.kind_ == node_layout::kVacant; }
  static void mark_vacant(Node& node) { node.kind_ = node_layout::kVacant; }

  static NodeList* list(const Node& node) { return payload<NodeList*>(node); }
  static OrderedMapping* mapping(const Node& node) { return payload<OrderedMapping*>(node); }

  // Whether destroying the node would destroy further nodes.
  static bool owns_nodes(const Node& node) {
    if (node.kind_ == Kind::Array) return !list(node)->empty();
    if (node.kind_ == Kind::Hash) return mapping(node)->size_ != 0;
    return false;
  }

  // ---- the mapping's block ----

  // Every place, vacant ones included.
  static std::span<Entry> entries(const OrderedMapping& mapping) {
    return {mapping.entries(), mapping.size_};
  }

  // ---- held mappings and lists ----

  // The allocation of a container's mapping or list: a block of `arena` when
  // one is given and the bytes fit one, else a heap block; `in_arena` says which.
  static void* allocate_held(std::size_t bytes, ChunkArena* arena, bool& in_arena) {
    in_arena = arena != nullptr && bytes <= ChunkArena::kMaxBlockBytes;
    return in_arena ? arena->allocate(bytes) : ::operator new(bytes);
  }

  // Destroys a held mapping or list and gives its allocation back where it
  // came from.
  template <typename Held>
  static void delete_held(Held* held) noexcept {
    const bool in_arena = held->held_in_arena_;
    held->~Held();
    if (in_arena) {
      ChunkArena::release(held);
    } else {
      ::operator delete(held);
    }
  }

  // The mapping of a Hash node lives in an allocation of its own, which for a
  // small mapping holds its block too; from `arena` when one is given and the
  // allocation fits a block of it.
  static OrderedMapping* new_held_mapping(std::size_t block_bytes, ChunkArena* arena = nullptr) {
    bool in_arena = false;
    void* raw = allocate_held(sizeof(OrderedMapping) + block_bytes, arena, in_arena);
    auto* held = new (raw) OrderedMapping();
    held->held_in_arena_ = in_arena;
    if (block_bytes != 0) {
      held->block_ = static_cast<std::byte*>(raw) + sizeof(OrderedMapping);
      held->block_inline_ = true;
    }
    return held;
  }

  // Moves the entries of `builder` into a new held mapping. A small builder is
  // left empty with its room, ready for the next mapping; a large one is handed
  // over whole.
  static OrderedMapping* held_mapping_from(OrderedMapping& builder, ChunkArena* arena = nullptr) {
    builder.squeeze();
    const std::size_t size = builder.size_;
    if (size > node_layout::kFitLimit && !builder.block_inline_) {
      OrderedMapping* held = new_held_mapping(0, arena);
      held->swap(builder);
      return held;
    }
    OrderedMapping* held =
        new_held_mapping(size == 0 ? 0 : OrderedMapping::block_bytes(size), arena);
    if (size != 0) {
      builder.move_entries_into(*held, size);
      builder.clear_entries();
    }
    // A builder that grew an index does not keep it for the small mappings after.
    if (builder.capacity_ > OrderedMapping::kMaxUnindexedCapacity) {
      OrderedMapping dropped;
      builder.swap(dropped);
    }
    return held;
  }

  // ---- the list's block ----

  // The list of an Array node lives in an allocation of its own, which holds
  // room for `inline_count` nodes too; from `arena` when one is given and the
  // allocation fits a block of it. The list starts empty.
  static NodeList* new_held_list(std::size_t inline_count, ChunkArena* arena = nullptr) {
    if (inline_count > NodeList::kMaxCapacity) throw std::length_error("list too long");
    bool in_arena = false;
    void* raw = allocate_held(sizeof(NodeList) + inline_count * sizeof(Node), arena, in_arena);
    auto* held = new (raw) NodeList();
    held->held_in_arena_ = in_arena;
    if (inline_count != 0) {
      held->nodes_ = reinterpret_cast<Node*>(static_cast<std::byte*>(raw) + sizeof(NodeList));
      held->capacity_ = static_cast<std::uint32_t>(inline_count);
      held->nodes_inline_ = 1;
    }
    return held;
  }

  // Appends within the room the list already has.
  static void append_to_held(NodeList& held, Node&& node) {
    new (held.nodes_ + held.size_) Node(std::move(node));
    ++held.size_;
  }

  // Moves the nodes of `builder` into a new held list. A small builder is left
  // empty with its room, ready for the next list; a large one hands its block
  // over, cut to fit.
  static NodeList* held_list_from(NodeList& builder, ChunkArena* arena = nullptr) {
    const std::size_t size = builder.size_;
    if (size > node_layout::kFitLimit && !builder.nodes_inline_) {
      NodeList* held = new_held_list(0, arena);
      // Shrinking gives the tail back without moving the nodes.
      void* fitted = std::realloc(static_cast<void*>(builder.nodes_), size * sizeof(Node));
      held->nodes_ = fitted != nullptr ? static_cast<Node*>(fitted) : builder.nodes_;
      held->size_ = builder.size_;
      held->capacity_ = fitted != nullptr ? builder.size_ : builder.capacity_;
      builder.nodes_ = nullptr;
      builder.size_ = 0;
      builder.capacity_ = 0;
      return held;
    }
    NodeList* held = new_held_list(size, arena);
    if (size != 0)
      std::memcpy(static_cast<void*>(held->nodes_), builder.nodes_, size * sizeof(Node));
    held->size_ = builder.size_;
    builder.size_ = 0;  // the nodes moved as bytes
    return held;
  }

  // ---- copying ----

  struct CopyJob {
    const Node* source;
    Node* target;
  };

  // Gives `target` (a Null node) the shape of `source`: scalars completely,
  // containers with Null placeholders whose filling is queued in `jobs`.
  static void copy_shell(const Node& source, Node& target, std::vector<CopyJob>& jobs);
  static void copy_mapping_shell(const OrderedMapping& source, OrderedMapping& target,
                                 std::vector<CopyJob>& jobs);

  static void run_copy_jobs(std::vector<CopyJob>& jobs) {
    while (!jobs.empty()) {
      const CopyJob job = jobs.back();
      jobs.pop_back();
      copy_shell(*job.source, *job.target, jobs);
    }
  }

  static void copy_node(const Node& source, Node& target) {
    std::vector<CopyJob> jobs;
    copy_shell(source, target, jobs);
    run_copy_jobs(jobs);
  }

  static void copy_mapping(const OrderedMapping& source, OrderedMapping& target) {
    std::vector<CopyJob> jobs;
    copy_mapping_shell(source, target, jobs);
    run_copy_jobs(jobs);
  }

  // ---- equality ----

  static bool scalars_equal(const Node& left, const Node& right) {
    switch (left.kind_) {
      case Kind::Real:
      case Kind::String:
        return text(left) == text(right);
      case Kind::Integer:
        return payload<std::int64_t>(left) == payload<std::int64_t>(right);
      case Kind::Alias:
        return payload<std::uint64_t>(left) == payload<std::uint64_t>(right);
      case Kind::Boolean:
        return payload<std::uint64_t>(left) == payload<std::uint64_t>(right);
      default:
        return true;  // Null, BadValue
    }
  }

  // Out of line, so that keys_equal stays small enough to inline into the
  // mapping's probes: keys are rarely containers.
  static bool equal(const Node& left, const Node& right);

  // Equality with the common case, two scalar keys, decided without the walk.
  static bool keys_equal(const Node& stored, const Node& key) {
    if (stored.kind_ != key.kind_) return false;
    if (is_container(key)) return equal(stored, key);
    return scalars_equal(stored, key);
  }

  // ---- hashing ----

  // The last step of the mix that absorb_shell feeds.
  static std::uint64_t finish(std::uint64_t state) {
    state = (state ^ (state >> 30)) * 0xBF58'476D'1CE4'E5B9u;
    state = (state ^ (state >> 27)) * 0x94D0'49BB'1331'11EBu;
    return state ^ (state >> 31);
  }

  // Feeds the node's kind and payload; containers give their size and queue
  // their children so that they are fed in order.
  static std::uint64_t absorb_shell(std::uint64_t state, const Node& node,
                                    std::vector<const Node*>& pending);

  static std::uint64_t hash(const Node& node) {
    const SipHashKey& key = process_hash_key();
    std::vector<const Node*> pending;
    std::uint64_t state = absorb_shell(key.k0 ^ key.k1, node, pending);
    while (!pending.empty()) {
      const Node* next = pending.back();
      pending.pop_back();
      state = absorb_shell(state, *next, pending);
    }
    return finish(state);
  }
};

}  // namespace wexmoor
