#pragma once
// The ordered mapping that a Hash node holds.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "documents/nodes/node.h"

namespace wexmoor {

// Entries in insertion order; re-inserting a present key replaces its value and
// moves the entry to the end. Keyed lookup goes through a hash index.
//
// In a large mapping a moved entry leaves a vacant place behind, so re-inserting
// costs O(1); vacant places are squeezed out when the room runs out, and before
// any positional access or iteration. That squeeze happens inside const calls,
// so a mapping must not be shared between threads without a lock. References
// from `lookup`, `key_at`, `entry_at` and iteration stay valid until the next
// insert.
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
  // `known_hash` is what prefetch_slot returned for the key, if it was called.
  std::optional<Node> insert(Node key, Node value,
                             std::optional<std::uint64_t> known_hash = std::nullopt);
  const Node* lookup(const Node& key) const;
  Node* lookup(const Node& key);
  bool has_key(const Node& key) const;
  // Starts loading the index slot where `key` would go, and returns the key's
  // hash for `insert`; nothing without an index. A large mapping's slots are
  // reached at random, and a reader learns a key well before its value ends:
  // fetched then, the slot is at hand when the entry goes in (AMD EPYC: a
  // million inserts in 0.62 of the time, node_bench; the reader on 1M, 0.91).
  std::optional<std::uint64_t> prefetch_slot(const Node& key) const {
    if (slot_bits() == 0) return std::nullopt;
    return prefetch_indexed_slot(key);
  }
  std::size_t count() const;
  // The key at position i in mapping order; i < count(). Amortised O(1).
  const Node& key_at(std::size_t i) const;
  const Entry& entry_at(std::size_t i) const;
  // Hands every entry over to `consume` (as an rvalue), in mapping order. Lets
  // a consumer release a large mapping entry by entry, keys included. The
  // mapping is empty from the first call of `consume` on (nothing may go into
  // it before `drain` returns), and its index is gone: handing entries over
  // needs none, and a large mapping's is megabytes that the consumer can use
  // (1M records: 12 MiB less held while converting, so the run's peak stays
  // where reading ends).
  template <typename Consume>
  void drain(Consume&& consume) {
    TakenEntries taken = take_entries();
    for (std::size_t i = 0; i < taken.count; ++i) consume(std::move(taken.all[i]));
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
  // The block:
  //
  //   block_
  //   +---------+--------+-----+-------+------+--------+-----+--------+--------+-----+--------+
  //   | entry 0 | vacant | ... | entry | room | kept   | ... | vacant | slot 0 | ... | slot   |
  //   |         |        |     |       |      | hash 0 |     | count  |        |     | n-1    |
  //   +---------+--------+-----+-------+------+--------+-----+--------+--------+-----+--------+
  //   |<----- size_ places ----------->|      | 4 bytes a    |  (8)   |  n = 1 << slot_bits()
  //   |<------- capacity_ places ------------>| place        |
  //                                           |<------------ only with an index ------------>|
  //
  //   slot (32 bits): | hash fragment | entry position + 1 |   (0: empty)
  //                                   |<-- position bits ->|  bit width of capacity_
  //
  // One block, so that a mapping costs one allocation; every part stays
  // 8-aligned. Entries come first so that a block grows in place (realloc, for
  // a large block a remap of its pages): the entries stay where they are, so a
  // mapping of millions of entries is never held twice. A slot is four bytes:
  // the entry's position takes the bits the capacity needs and the top bits of
  // the key's kept hash fill the rest, so that most probes end without comparing
  // keys; its low bits choose the home slot.
  //
  // Each place keeps the low 32 bits of its key's hash, so that growth places
  // the slots again without hashing a key (AMD EPYC, 1M records, growth hashing
  // the keys again instead: the reader 1.05 times the time, 2.7 % more
  // instructions). Four bytes a place cost little: the index goes before the
  // entries are handed on (`drain`).
  //
  // A moved entry leaves a vacant place only in a mapping with an index, which
  // counts its vacant places in its block; a small mapping closes the gap at
  // once. The header is 16 bytes, the size of an entry's key: the reader makes
  // one mapping per record, millions of them.
  //
  // A Hash node's mapping and its first block share one allocation, so that a
  // record costs one allocation, not two:
  //
  //   +-----------------------+-----------------------+
  //   | OrderedMapping        | block: entries, slots |
  //   |   block_ ------------>|                       |
  //   +-----------------------+-----------------------+
  //
  // The reader takes that allocation from its ChunkArena. Such a block
  // (block_inline_) is never freed on its own: when the mapping grows, its
  // entries move to a block of their own.
  using Slot = std::uint32_t;
  using KeptHash = std::uint32_t;

  // The entries `drain` hands over, destroyed with this object (also when the
  // consumer throws), in a block of their own unless they live in the mapping's
  // allocation.
  struct TakenEntries {
    Entry* all;
    std::size_t count;
    bool owns_block;
    TakenEntries(Entry* entries, std::size_t taken, bool owns)
        : all(entries), count(taken), owns_block(owns) {}
    TakenEntries(const TakenEntries&) = delete;
    TakenEntries& operator=(const TakenEntries&) = delete;
    ~TakenEntries();
  };
  // Leaves the mapping empty; its block, if one of its own, goes with the
  // entries, cut to their size.
  TakenEntries take_entries();
  // Up to this many places a mapping has no index: scanning a few keys costs
  // less than hashing one, and a list of millions of records holds millions of
  // such small mappings, so the index memory would count too (AMD EPYC, 1M
  // records, every mapping indexed instead: the reader 1.29 times the time, a
  // whole run 1.05, the peak 1.11).
  static constexpr std::size_t kMaxUnindexedCapacity = 8;
  static constexpr std::size_t kMaxCapacity = (std::size_t{1} << 30) - 1;

  std::byte* block_ = nullptr;
  mutable std::uint32_t size_ = 0;  // entries in the block, vacant places included
  std::uint32_t capacity_ : 30 = 0;
  std::uint32_t block_inline_ : 1 = 0;  // the block shares this object's allocation
  // This object (with its inline block) is a block of a ChunkArena. A mark of
  // the allocation, not of the entries: swap leaves it.
  std::uint32_t held_in_arena_ : 1 = 0;

  Entry* entries() const;
  std::uint8_t slot_bits() const;  // 0: no index, keys are scanned
  std::size_t slot_count() const;
  // The parts of an index, which only a mapping with one has.
  KeptHash* kept_hashes() const;
  std::uint32_t& vacant() const;
  Slot* slots() const;
  std::uint32_t position_bits() const;
  std::size_t position_in(std::size_t i) const;
  Slot fragment_of(KeptHash hash) const;
  std::size_t find_slot(const Node& key, std::uint64_t hash) const;
  std::uint64_t prefetch_indexed_slot(const Node& key) const;
  // Keeps the hash of the entry at `position` and puts its slot at the first
  // free place of its probe sequence.
  void place_entry(std::size_t position, std::uint64_t hash) const;
  void place_slot(std::size_t position, KeptHash hash) const;
  // Empties the index and fills it from the kept hashes of the entries.
  void index_entries() const;
  // Hashes the keys of the entries (none vacant) and keeps their hashes.
  void keep_hashes_of_entries() const;
  // The position of the key's entry, or size_ when absent; for small mappings.
  std::size_t scan_position(const Node& key) const;
  std::optional<Node> insert_unindexed(Node key, Node value);
  Node move_to_end(std::size_t position, Node value);
  void make_room();
  void rebuild(std::size_t capacity);
  void grow_in_place(std::size_t capacity);
  OrderedMapping moved_into(std::size_t capacity);
  void move_entries_into(OrderedMapping& grown, std::size_t capacity);
  void clear_entries();
  static std::uint8_t slot_bits_for(std::size_t capacity);
  static std::size_t block_bytes(std::size_t capacity);
  static std::size_t kept_hash_bytes(std::size_t capacity);
  void squeeze() const;
  void swap(OrderedMapping& other) noexcept;
  friend class NodeAccess;
};

static_assert(sizeof(OrderedMapping) == 16);

// Inline: every walk over a tree and every lookup goes through them.

inline std::uint8_t OrderedMapping::slot_bits_for(std::size_t capacity) {
  if (capacity <= kMaxUnindexedCapacity) return 0;
  // The fewest slots that keep the index at most three quarters full.
  return static_cast<std::uint8_t>(std::bit_width((capacity * 4 + 2) / 3 - 1));
}

inline std::uint8_t OrderedMapping::slot_bits() const {
  return slot_bits_for(capacity_);
}

inline std::size_t OrderedMapping::slot_count() const {
  const std::uint8_t bits = slot_bits();
  return bits == 0 ? 0 : std::size_t{1} << bits;
}

inline OrderedMapping::Entry* OrderedMapping::entries() const {
  return reinterpret_cast<Entry*>(block_);
}

inline OrderedMapping::KeptHash* OrderedMapping::kept_hashes() const {
  return reinterpret_cast<KeptHash*>(block_ + std::size_t{capacity_} * sizeof(Entry));
}

// Kept hashes take whole words, so that what follows them stays 8-aligned.
inline std::size_t OrderedMapping::kept_hash_bytes(std::size_t capacity) {
  return (capacity * sizeof(KeptHash) + 7) & ~std::size_t{7};
}

inline std::uint32_t& OrderedMapping::vacant() const {
  return *reinterpret_cast<std::uint32_t*>(block_ + std::size_t{capacity_} * sizeof(Entry) +
                                           kept_hash_bytes(capacity_));
}

inline OrderedMapping::Slot* OrderedMapping::slots() const {
  return reinterpret_cast<Slot*>(block_ + std::size_t{capacity_} * sizeof(Entry) +
                                 kept_hash_bytes(capacity_) + 8);
}

inline std::size_t OrderedMapping::count() const {
  return slot_bits() == 0 ? size_ : size_ - vacant();
}

}  // namespace wexmoor
