#include "documents/nodes/ordered_mapping.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "documents/nodes/node_access.h"

namespace wexmoor {

namespace {

constexpr std::size_t kFirstEntryCapacity = 4;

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
  const std::uint32_t capacity = capacity_;
  capacity_ = other.capacity_;
  other.capacity_ = capacity;
  const std::uint32_t block_inline = block_inline_;
  block_inline_ = other.block_inline_;
  other.block_inline_ = block_inline;
}

std::size_t OrderedMapping::scan_position(const Node& key) const {
  const Entry* stored = entries();
  for (std::size_t position = 0; position < size_; ++position) {
    // Vacant keys have a kind of their own, so they never match.
    if (NodeAccess::keys_equal(stored[position].key, key)) return position;
  }
  return size_;
}

std::uint32_t OrderedMapping::position_bits() const {
  return static_cast<std::uint32_t>(std::bit_width(capacity_));
}

// The entry position that slot `i`, a full one, points at.
std::size_t OrderedMapping::position_in(std::size_t i) const {
  return (slots()[i] & ((Slot{1} << position_bits()) - 1)) - 1;
}

// The top bits of the kept hash, as many as the entry position leaves free; the
// low bits choose the home slot. An index has as many slot bits as position
// bits, or one more for a capacity that is no power of two, so the two share
// at most one bit.
OrderedMapping::Slot OrderedMapping::fragment_of(KeptHash hash) const {
  return hash & ~((Slot{1} << position_bits()) - 1);
}

std::size_t OrderedMapping::find_slot(const Node& key, std::uint64_t hash) const {
  const std::size_t mask = slot_count() - 1;
  const Slot position_mask = (Slot{1} << position_bits()) - 1;
  const Slot fragment = fragment_of(static_cast<KeptHash>(hash));
  const Slot* all = slots();
  const Entry* stored = entries();
  std::size_t i = hash & mask;
  while (true) {
    const Slot slot = all[i];
    if (slot == 0) return i;
    if ((slot & ~position_mask) == fragment &&
        NodeAccess::keys_equal(stored[(slot & position_mask) - 1].key, key)) {
      return i;
    }
    i = (i + 1) & mask;
  }
}

std::uint64_t OrderedMapping::prefetch_indexed_slot(const Node& key) const {
  const std::uint64_t hash = NodeAccess::hash(key);
  __builtin_prefetch(&slots()[hash & (slot_count() - 1)], 1);
  return hash;
}

void OrderedMapping::place_entry(std::size_t position, std::uint64_t hash) const {
  kept_hashes()[position] = static_cast<KeptHash>(hash);
  place_slot(position, static_cast<KeptHash>(hash));
}

void OrderedMapping::place_slot(std::size_t position, KeptHash hash) const {
  const std::size_t mask = slot_count() - 1;
  Slot* all = slots();
  std::size_t i = hash & mask;
  while (all[i] != 0) i = (i + 1) & mask;
  all[i] = fragment_of(hash) | static_cast<Slot>(position + 1);
}

void OrderedMapping::index_entries() const {
  std::uninitialized_value_construct_n(slots(), slot_count());
  // A large index is reached at random: each home slot is fetched some entries
  // before its slot is placed, so that the cache misses overlap instead of
  // following one another (AMD EPYC, 1M records: the reader 0.98 of the time of
  // a plain loop; a million inserts 0.85, node_bench).
  constexpr std::size_t kAhead = 16;
  const std::size_t mask = slot_count() - 1;
  const Slot* all = slots();
  const KeptHash* kept = kept_hashes();
  const Entry* stored = entries();
  for (std::size_t position = 0; position < std::min<std::size_t>(kAhead, size_); ++position) {
    __builtin_prefetch(&all[kept[position] & mask], 1);
  }
  for (std::size_t position = 0; position < size_; ++position) {
    if (position + kAhead < size_) __builtin_prefetch(&all[kept[position + kAhead] & mask], 1);
    if (!NodeAccess::is_vacant(stored[position].key)) place_slot(position, kept[position]);
  }
}

void OrderedMapping::keep_hashes_of_entries() const {
  KeptHash* kept = kept_hashes();
  const Entry* stored = entries();
  for (std::size_t position = 0; position < size_; ++position) {
    kept[position] = static_cast<KeptHash>(NodeAccess::hash(stored[position].key));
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
// held twice.
void OrderedMapping::grow_in_place(std::size_t capacity) {
  const auto vacant_places = static_cast<std::uint32_t>(size_ - count());
  const bool had_index = slot_bits() != 0;
  const std::size_t kept_offset = std::size_t{capacity_} * sizeof(Entry);
  void* grown = std::realloc(block_, block_bytes(capacity));
  if (grown == nullptr) throw std::bad_alloc();
  block_ = static_cast<std::byte*>(grown);
  capacity_ = static_cast<std::uint32_t>(capacity);
  if (slot_bits() == 0) return;
  vacant() = vacant_places;
  // The kept hashes move up behind the larger room for entries.
  if (had_index) {
    std::memmove(kept_hashes(), block_ + kept_offset, size_ * sizeof(KeptHash));
  } else {
    keep_hashes_of_entries();
  }
  index_entries();
}

void OrderedMapping::clear_entries() {
  Entry* all = entries();
  for (std::size_t i = 0; i < size_; ++i) all[i].~Entry();
  size_ = 0;
  if (slot_bits() == 0) return;
  vacant() = 0;
  std::uninitialized_value_construct_n(slots(), slot_count());
}

OrderedMapping::TakenEntries OrderedMapping::take_entries() {
  squeeze();
  const std::size_t count = size_;
  if (block_inline_ || block_ == nullptr) {
    // The entries stay where they are, in the allocation this mapping lives in.
    Entry* all = entries();
    size_ = 0;
    if (slot_bits() != 0) {
      vacant() = 0;
      std::uninitialized_value_construct_n(slots(), slot_count());
    }
    return TakenEntries(all, count, false);
  }
  Entry* all = entries();
  block_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  // Nodes are their bytes, so the entries may move if the block does.
  if (void* cut =
          std::realloc(static_cast<void*>(all), std::max<std::size_t>(count, 1) * sizeof(Entry))) {
    all = static_cast<Entry*>(cut);
  }
  return TakenEntries(all, count, true);
}

OrderedMapping::TakenEntries::~TakenEntries() {
  for (std::size_t i = 0; i < count; ++i) all[i].~Entry();
  if (owns_block) std::free(all);
}

std::size_t OrderedMapping::block_bytes(std::size_t capacity) {
  const std::uint8_t bits = slot_bits_for(capacity);
  const std::size_t index_bytes =
      bits == 0 ? 0 : kept_hash_bytes(capacity) + 8 + (std::size_t{1} << bits) * sizeof(Slot);
  return capacity * sizeof(Entry) + index_bytes;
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

// Moves the entries into `grown`, whose block is set but holds nothing yet,
// leaving the vacant places behind.
void OrderedMapping::move_entries_into(OrderedMapping& grown, std::size_t capacity) {
  grown.capacity_ = static_cast<std::uint32_t>(capacity);
  const bool keeps_hashes = slot_bits() != 0 && grown.slot_bits() != 0;
  Entry* from = entries();
  Entry* to = grown.entries();
  for (std::size_t i = 0; i < size_; ++i) {
    if (NodeAccess::is_vacant(from[i].key)) continue;
    new (&to[grown.size_]) Entry(std::move(from[i]));
    if (keeps_hashes) grown.kept_hashes()[grown.size_] = kept_hashes()[i];
    ++grown.size_;
  }
  if (grown.slot_bits() == 0) return;
  grown.vacant() = 0;
  if (!keeps_hashes) grown.keep_hashes_of_entries();
  grown.index_entries();
}

void OrderedMapping::squeeze() const {
  if (count() == size_) return;
  Entry* all = entries();
  KeptHash* kept = kept_hashes();
  std::size_t next = 0;
  for (std::size_t position = 0; position < size_; ++position) {
    if (NodeAccess::is_vacant(all[position].key)) continue;
    if (position != next) {
      all[next] = std::move(all[position]);
      kept[next] = kept[position];
    }
    ++next;
  }
  for (std::size_t i = next; i < size_; ++i) all[i].~Entry();
  size_ = static_cast<std::uint32_t>(next);
  vacant() = 0;
  index_entries();
}

// Makes room for one more entry: squeezing pays off when at least a quarter of
// the places are vacant, otherwise the room doubles.
void OrderedMapping::make_room() {
  const std::size_t vacant_places = size_ - count();
  if (vacant_places != 0 && vacant_places * 4 >= size_) {
    squeeze();
    return;
  }
  if (capacity_ >= kMaxCapacity) throw std::length_error("mapping too large");
  rebuild(capacity_ == 0 ? kFirstEntryCapacity
                         : std::min(std::size_t{capacity_} * 2, kMaxCapacity));
}

// In a mapping with an index, the entry at `position` moves to the end with
// its new value and leaves a vacant place behind; there is room for it.
// Returns the value it had.
Node OrderedMapping::move_to_end(std::size_t position, Node value) {
  Entry& moved = entries()[position];
  Node previous = std::move(moved.value);
  new (&entries()[size_]) Entry{std::move(moved.key), std::move(value)};
  kept_hashes()[size_] = kept_hashes()[position];
  NodeAccess::mark_vacant(moved.key);
  ++size_;
  ++vacant();
  return previous;
}

// A small mapping closes the gap at once: the entries after `position` move
// down one place (as bytes, as nodes may) and the key goes to the end.
std::optional<Node> OrderedMapping::insert_unindexed(Node key, Node value) {
  const std::size_t position = scan_position(key);
  if (position == size_) {
    if (size_ == capacity_) {
      // The room may come with an index; either way the key is looked for again.
      make_room();
      return insert(std::move(key), std::move(value));
    }
    new (&entries()[size_]) Entry{std::move(key), std::move(value)};
    ++size_;
    return std::nullopt;
  }
  Entry* all = entries();
  Node previous = std::exchange(all[position].value, std::move(value));
  if (position + 1 == size_) return previous;
  alignas(Entry) std::byte moved[sizeof(Entry)];
  std::memcpy(moved, &all[position], sizeof(Entry));
  std::memmove(static_cast<void*>(&all[position]), &all[position + 1],
               (size_ - position - 1) * sizeof(Entry));
  std::memcpy(static_cast<void*>(&all[size_ - 1]), moved, sizeof(Entry));
  return previous;
}

std::optional<Node> OrderedMapping::insert(Node key, Node value,
                                           std::optional<std::uint64_t> known_hash) {
  if (slot_bits() == 0) return insert_unindexed(std::move(key), std::move(value));
  const std::uint64_t hash = known_hash ? *known_hash : NodeAccess::hash(key);
  std::size_t i = find_slot(key, hash);
  if (slots()[i] != 0) {
    std::size_t position = position_in(i);
    if (position + 1 == size_) return std::exchange(entries()[position].value, std::move(value));
    if (size_ == capacity_) {
      make_room();
      i = find_slot(key, hash);
      position = position_in(i);
    }
    Node previous = move_to_end(position, std::move(value));
    slots()[i] = fragment_of(static_cast<KeptHash>(hash)) | size_;
    return previous;
  }
  if (size_ == capacity_) {
    make_room();
    i = find_slot(key, hash);
  }
  new (&entries()[size_]) Entry{std::move(key), std::move(value)};
  kept_hashes()[size_] = static_cast<KeptHash>(hash);
  ++size_;
  slots()[i] = fragment_of(static_cast<KeptHash>(hash)) | size_;
  return std::nullopt;
}

const Node* OrderedMapping::lookup(const Node& key) const {
  if (block_ == nullptr) return nullptr;
  if (slot_bits() == 0) {
    const std::size_t position = scan_position(key);
    return position == size_ ? nullptr : &entries()[position].value;
  }
  const std::size_t i = find_slot(key, NodeAccess::hash(key));
  return slots()[i] == 0 ? nullptr : &entries()[position_in(i)].value;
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
