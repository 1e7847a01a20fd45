#include "documents/ordered_mapping.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "documents/node_access.h"

namespace wexmoor {

namespace {

using node_layout::kMaxUnindexedCapacity;
using node_layout::kPositionMask;

// Entry positions are stored in 32 bits of an index slot, plus one so that zero
// can mean an empty slot.
constexpr std::size_t kMaxPhysicalEntries = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t kFirstSlotBits = 2;
constexpr std::size_t kFirstEntryCapacity = 4;

std::uint32_t fragment_of(const Node& key) {
  return static_cast<std::uint32_t>(NodeAccess::hash(key) >> 32);
}

}  // namespace

// The Hash node factories are here, beside the mapping's private steps that
// they inline: the reader makes one Hash node per record.
Node Node::hash(OrderedMapping mapping) {
  return hash_from(mapping);
}

Node Node::hash_from(OrderedMapping& builder, ChunkArena* arena) {
  Node node;
  NodeAccess::set_payload(node, Kind::Hash, NodeAccess::held_mapping_from(builder, arena));
  return node;
}

// ---- OrderedMapping ----

OrderedMapping::OrderedMapping() = default;

OrderedMapping::OrderedMapping(const OrderedMapping& other) {
  NodeAccess::copy_mapping(other, *this);
}

OrderedMapping::OrderedMapping(OrderedMapping&& other) noexcept {
  if (!other.block_inline_) {
    swap(other);
    return;
  }
  // The block belongs to the allocation of `other`, so the entries move out. An
  // allocation failure here ends the program, as it would for a node's own move.
  if (other.size_ != 0) {
    other.squeeze();
    OrderedMapping moved = other.moved_into(other.size_);
    other.clear_entries();
    swap(moved);
  }
}

OrderedMapping& OrderedMapping::operator=(const OrderedMapping& other) {
  if (this != &other) {
    OrderedMapping copy(other);
    swap(copy);
  }
  return *this;
}

OrderedMapping& OrderedMapping::operator=(OrderedMapping&& other) noexcept {
  if (this != &other) {
    // `other` may live inside one of this mapping's values: take it out first,
    // and let the old contents go with `taken`.
    OrderedMapping taken(std::move(other));
    swap(taken);
  }
  return *this;
}

OrderedMapping::~OrderedMapping() {
  Entry* all = entries();
  for (std::size_t i = 0; i < size_; ++i) all[i].~Entry();
  if (!block_inline_) std::free(block_);
}

void OrderedMapping::swap(OrderedMapping& other) noexcept {
  std::swap(block_, other.block_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(vacant_, other.vacant_);
  std::swap(slot_bits_, other.slot_bits_);
  std::swap(block_inline_, other.block_inline_);
}

std::size_t OrderedMapping::scan_position(const Node& key) const {
  const Entry* stored = entries();
  for (std::size_t position = 0; position < size_; ++position) {
    // Vacant keys have a kind of their own, so they never match.
    if (NodeAccess::keys_equal(stored[position].key, key)) return position;
  }
  return size_;
}

std::size_t OrderedMapping::find_slot(const Node& key, std::uint32_t fragment) const {
  const std::size_t mask = (std::size_t{1} << slot_bits_) - 1;
  const Slot* all = slots();
  const Entry* stored = entries();
  std::size_t i = fragment & mask;
  while (true) {
    const Slot slot = all[i];
    if (slot == 0) return i;
    if ((slot >> 32) == fragment &&
        NodeAccess::keys_equal(stored[(slot & kPositionMask) - 1].key, key)) {
      return i;
    }
    i = (i + 1) & mask;
  }
}

// Moves the entries into a new block with room for `capacity` entries (at least
// as many as there are) and an index sized for them.
void OrderedMapping::rebuild(std::size_t capacity) {
  if (block_ != nullptr && !block_inline_ && capacity > capacity_) {
    grow_in_place(capacity);
    return;
  }
  OrderedMapping grown = moved_into(capacity);
  swap(grown);  // the old block, holding moved-from entries, goes with `grown`
}

// A node is its bytes (its move copies them), so entries may move with the
// block as realloc moves it: no entry is touched, and a large block is never
// held twice. The old index survives the realloc in what is now room for
// entries, and is read from there into the new one.
void OrderedMapping::grow_in_place(std::size_t capacity) {
  const std::size_t old_capacity = capacity_;
  const std::size_t old_slot_count = slot_count();
  void* grown = std::realloc(block_, block_bytes(capacity));
  if (grown == nullptr) throw std::bad_alloc();
  block_ = static_cast<std::byte*>(grown);
  const Slot* old_slots = reinterpret_cast<const Slot*>(block_ + old_capacity * sizeof(Entry));
  capacity_ = static_cast<std::uint32_t>(capacity);
  slot_bits_ = slot_bits_for(capacity);
  // Doubling puts the new index past the old one; a smaller step may not.
  std::vector<Slot> moved_slots;
  if (old_slots + old_slot_count > slots()) {
    moved_slots.assign(old_slots, old_slots + old_slot_count);
    old_slots = moved_slots.data();
  }
  std::uninitialized_value_construct_n(slots(), slot_count());
  if (slot_bits_ == 0) return;
  if (old_slot_count != 0) {
    for (std::size_t i = 0; i < old_slot_count; ++i) {
      if (old_slots[i] != 0) NodeAccess::place_slot(*this, old_slots[i]);
    }
    return;
  }
  const Entry* stored = entries();
  for (std::size_t position = 0; position < size_; ++position) {
    const Node& key = stored[position].key;
    if (NodeAccess::is_vacant(key)) continue;
    NodeAccess::place_slot(*this, (std::uint64_t{fragment_of(key)} << 32) | (position + 1));
  }
}

void OrderedMapping::clear_entries() {
  Entry* all = entries();
  for (std::size_t i = 0; i < size_; ++i) all[i].~Entry();
  size_ = 0;
  vacant_ = 0;
  std::uninitialized_value_construct_n(slots(), slot_count());
}

std::uint8_t OrderedMapping::slot_bits_for(std::size_t capacity) {
  if (capacity <= kMaxUnindexedCapacity) return 0;
  std::uint8_t bits = kFirstSlotBits;
  while ((std::size_t{3} << bits) < capacity * 4) ++bits;  // at most three quarters full
  return bits;
}

std::size_t OrderedMapping::block_bytes(std::size_t capacity) {
  const std::uint8_t bits = slot_bits_for(capacity);
  return (bits == 0 ? 0 : std::size_t{1} << bits) * sizeof(Slot) + capacity * sizeof(Entry);
}

// A mapping with room for `capacity` entries (at least as many as there are)
// and an index sized for them, holding this mapping's entries; this mapping is
// left with moved-from entries.
OrderedMapping OrderedMapping::moved_into(std::size_t capacity) {
  auto* block = static_cast<std::byte*>(std::malloc(block_bytes(capacity)));
  if (block == nullptr) throw std::bad_alloc();
  OrderedMapping grown;
  grown.block_ = block;
  move_entries_into(grown, capacity);
  return grown;
}

// Moves the entries into `target`, whose block is set but holds nothing yet.
void OrderedMapping::move_entries_into(OrderedMapping& grown, std::size_t capacity) {
  const std::uint8_t bits = slot_bits_for(capacity);
  grown.capacity_ = static_cast<std::uint32_t>(capacity);
  grown.slot_bits_ = bits;
  std::uninitialized_value_construct_n(grown.slots(), grown.slot_count());
  Entry* from = entries();
  Entry* to = grown.entries();
  for (std::size_t i = 0; i < size_; ++i) {
    new (&to[i]) Entry(std::move(from[i]));
    grown.size_ = static_cast<std::uint32_t>(i + 1);
  }
  grown.vacant_ = vacant_;
  if (bits != 0 && slot_bits_ != 0) {
    // The slots keep their hash fragments: nothing is hashed again.
    for (std::size_t i = 0; i < slot_count(); ++i) {
      if (slots()[i] != 0) NodeAccess::place_slot(grown, slots()[i]);
    }
  } else if (bits != 0) {
    for (std::size_t position = 0; position < size_; ++position) {
      const Node& key = to[position].key;
      if (NodeAccess::is_vacant(key)) continue;
      NodeAccess::place_slot(grown, (std::uint64_t{fragment_of(key)} << 32) | (position + 1));
    }
  }
}

void OrderedMapping::squeeze() const {
  if (vacant_ == 0) return;
  Entry* all = entries();
  std::vector<std::uint32_t> new_position(size_);
  std::size_t next = 0;
  for (std::size_t position = 0; position < size_; ++position) {
    if (NodeAccess::is_vacant(all[position].key)) continue;
    new_position[position] = static_cast<std::uint32_t>(next);
    if (position != next) all[next] = std::move(all[position]);
    ++next;
  }
  for (std::size_t i = next; i < size_; ++i) all[i].~Entry();
  size_ = static_cast<std::uint32_t>(next);
  vacant_ = 0;
  for (std::size_t i = 0; i < slot_count(); ++i) {
    slots()[i] = NodeAccess::renumbered(slots()[i], new_position);
  }
}

// Makes room for one more entry: squeezing pays off when at least a quarter of
// the places are vacant, otherwise the room doubles.
void OrderedMapping::make_room() {
  if (vacant_ != 0 && std::size_t{vacant_} * 4 >= size_) {
    squeeze();
    return;
  }
  if (capacity_ >= kMaxPhysicalEntries) throw std::length_error("mapping too large");
  rebuild(capacity_ == 0 ? kFirstEntryCapacity
                         : std::min(std::size_t{capacity_} * 2, kMaxPhysicalEntries));
}

// The entry at `position` moves to the end with its new value and leaves a
// vacant place behind; there is room for it. Returns the value it had.
Node OrderedMapping::move_to_end(std::size_t position, Node value) {
  Entry& moved = entries()[position];
  Node previous = std::move(moved.value);
  new (&entries()[size_]) Entry{std::move(moved.key), std::move(value)};
  NodeAccess::mark_vacant(moved.key);
  ++size_;
  ++vacant_;
  return previous;
}

std::optional<Node> OrderedMapping::insert_unindexed(Node key, Node value) {
  const std::size_t position = scan_position(key);
  if (position + 1 == size_) return std::exchange(entries()[position].value, std::move(value));
  if (size_ == capacity_) {
    // The room may come with an index; either way the key is looked for again.
    make_room();
    return insert(std::move(key), std::move(value));
  }
  if (position == size_) {
    new (&entries()[size_]) Entry{std::move(key), std::move(value)};
    ++size_;
    return std::nullopt;
  }
  return move_to_end(position, std::move(value));
}

std::optional<Node> OrderedMapping::insert(Node key, Node value) {
  if (slot_bits_ == 0) return insert_unindexed(std::move(key), std::move(value));
  const std::uint32_t fragment = fragment_of(key);
  if (block_ != nullptr) {
    std::size_t i = find_slot(key, fragment);
    if (slots()[i] != 0) {
      std::size_t position = (slots()[i] & kPositionMask) - 1;
      if (position + 1 == size_) {
        return std::exchange(entries()[position].value, std::move(value));
      }
      if (size_ == capacity_) {
        make_room();
        i = find_slot(key, fragment);
        position = (slots()[i] & kPositionMask) - 1;
      }
      Node previous = move_to_end(position, std::move(value));
      slots()[i] = (std::uint64_t{fragment} << 32) | size_;
      return previous;
    }
  }
  if (size_ == capacity_) make_room();
  const std::size_t i = find_slot(key, fragment);
  new (&entries()[size_]) Entry{std::move(key), std::move(value)};
  ++size_;
  slots()[i] = (std::uint64_t{fragment} << 32) | size_;
  return std::nullopt;
}

const Node* OrderedMapping::lookup(const Node& key) const {
  if (block_ == nullptr) return nullptr;
  if (slot_bits_ == 0) {
    const std::size_t position = scan_position(key);
    return position == size_ ? nullptr : &entries()[position].value;
  }
  const Slot slot = slots()[find_slot(key, fragment_of(key))];
  return slot == 0 ? nullptr : &entries()[(slot & kPositionMask) - 1].value;
}

Node* OrderedMapping::lookup(const Node& key) {
  return const_cast<Node*>(std::as_const(*this).lookup(key));
}

bool OrderedMapping::has_key(const Node& key) const {
  return lookup(key) != nullptr;
}

const Node& OrderedMapping::key_at(std::size_t i) const {
  return entry_at(i).key;
}

const OrderedMapping::Entry& OrderedMapping::entry_at(std::size_t i) const {
  squeeze();
  if (i >= size_) throw std::out_of_range("mapping position out of range");
  return entries()[i];
}

OrderedMapping::Iterator OrderedMapping::begin() const {
  squeeze();
  return Iterator(entries());
}

OrderedMapping::Iterator OrderedMapping::end() const {
  squeeze();
  return Iterator(entries() + size_);
}

}  // namespace wexmoor
