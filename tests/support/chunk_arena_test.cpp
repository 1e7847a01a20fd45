/*
 * Checks how an arena's blocks lie in its chunks and when each chunk is unmapped or handed back to
 * a memory plan. The tests fill a chunk until the arena moves on to another, release blocks in a
 * chosen order, and ask the kernel whether the chunk's address range is still mapped. A chunk the
 * arena has left goes with its last block; the one it still carves from stays until the arena is
 * gone too.
 */
#include "support/chunk_arena.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "support/memory.h"
#include "support/memory_plan.h"
#include "support/memory_plan_testing.h"

namespace wexmoor {
namespace {

// Whether the chunk holding `block` is still mapped: msync refuses an
// unmapped range with ENOMEM.
bool chunk_is_mapped(const void* block) {
  // Clearing the low bits gives the chunk's start, which needs chunks aligned to their size and a
  // size that is a power of two.
  const auto start = reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t{kChunkBytes - 1};
  if (::msync(reinterpret_cast<void*>(start), kChunkBytes, MS_ASYNC) == 0) return true;
  // Another errno would say nothing about the mapping, so it fails the test instead of passing as
  // unmapped.
  EXPECT_EQ(errno, ENOMEM);
  return false;
}

const char* start_of_chunk(const void* block) {
  return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(block) &
                                       ~std::uintptr_t{kChunkBytes - 1});
}

bool same_chunk(const void* left, const void* right) {
  const auto mask = ~std::uintptr_t{kChunkBytes - 1};
  return (reinterpret_cast<std::uintptr_t>(left) & mask) ==
         (reinterpret_cast<std::uintptr_t>(right) & mask);
}

// Allocates blocks until one lands in a chunk other than `first`'s.
void* allocate_past_chunk_of(ChunkArena& arena, const void* first, std::vector<void*>& others) {
  // The skipped blocks all lie in first's chunk and go to `others`; the caller must release them,
  // or they keep that chunk in use.
  while (true) {
    void* block = arena.allocate(ChunkArena::kMaxBlockBytes);
    if (!same_chunk(block, first)) return block;
    others.push_back(block);
  }
}

TEST(ChunkArena, BlocksAreAlignedAsAskedApartAndKeepTheirBytes) {
  ChunkArena arena;
  std::vector<std::pair<char*, std::size_t>> blocks;
  // Sizes that do and do not divide by eight, blocks aligned and not, enough
  // of them to fill chunks.
  for (std::size_t i = 0; i < 3000; ++i) {
    // Sizes run from 1 to kMaxBlockBytes: block 0 has 1 byte, and the size grows by 37 until it
    // wraps.
    const std::size_t size = 1 + (i * 37) % ChunkArena::kMaxBlockBytes;
    const std::size_t alignment = i % 3 == 0 ? 1 : 8;
    auto* block = static_cast<char*>(arena.allocate(size, alignment));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
    std::memset(block, static_cast<int>(i & 0x7F), size);
    blocks.emplace_back(block, size);
  }
  // The bytes are read back only after every block is written, so a block overlapping an earlier
  // one shows up as a changed pattern.
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto [block, size] = blocks[i];
    for (std::size_t j = 0; j < size; ++j) {
      ASSERT_EQ(block[j], static_cast<char>(i & 0x7F)) << "block " << i << " byte " << j;
    }
  }
  for (const auto& [block, size] : blocks) ChunkArena::release(block);
}

TEST(ChunkArena, APassedChunkGoesBackWithItsLastBlock) {
  ChunkArena arena;
  void* first = arena.allocate(24);
  void* second = arena.allocate(40);
  std::vector<void*> others;
  void* later = allocate_past_chunk_of(arena, first, others);
  for (void* block : others) ChunkArena::release(block);
  ChunkArena::release(first);
  EXPECT_TRUE(chunk_is_mapped(second));
  ChunkArena::release(second);
  // The address of the released block is only used to find the chunk; nothing is read through it.
  EXPECT_FALSE(chunk_is_mapped(first));
  EXPECT_TRUE(chunk_is_mapped(later));
  ChunkArena::release(later);
  EXPECT_TRUE(chunk_is_mapped(later)) << "the arena still carves from it";
}

TEST(ChunkArena, ABlockOutlivesItsArena) {
  std::optional<ChunkArena> arena(std::in_place);
  auto* block = static_cast<char*>(arena->allocate(100));
  std::memset(block, 'k', 100);
  // The block is still unreleased, so its chunk must outlast the arena; the release below is then
  // the one that unmaps it.
  arena.reset();
  ASSERT_TRUE(chunk_is_mapped(block));
  EXPECT_EQ(block[99], 'k');
  ChunkArena::release(block);
  EXPECT_FALSE(chunk_is_mapped(block));
}

TEST(ChunkArena, AnEmptyCurrentChunkGoesWithItsArena) {
  std::optional<ChunkArena> arena(std::in_place);
  void* block = arena->allocate(8);
  ChunkArena::release(block);
  EXPECT_TRUE(chunk_is_mapped(block));
  arena.reset();
  EXPECT_FALSE(chunk_is_mapped(block));
}

// With a memory plan, a chunk comes from it and goes back to it, so that the
// next stage builds in it.
TEST(ChunkArena, AChunkOfAPlanGoesBackToThePlan) {
  MemoryPlan plan;
  // Taking a chunk and giving it back leaves the plan holding one, so the arena's first chunk must
  // be that one and counts as reused.
  char* given = plan.stage_memory().take_chunk();
  plan.stage_memory().give_back(given);
  std::optional<ChunkArena> arena(std::in_place, plan.stage_memory());
  void* first = arena->allocate(24);
  EXPECT_EQ(start_of_chunk(first), given);
  EXPECT_EQ(figures_of(plan).reused, 1u);
  std::vector<void*> others;
  void* later = allocate_past_chunk_of(*arena, first, others);
  for (void* block : others) ChunkArena::release(block);
  // `first` alone still keeps its chunk from the plan, so nothing is held until it is released.
  EXPECT_EQ(figures_of(plan).held, 0u);
  ChunkArena::release(first);
  EXPECT_EQ(figures_of(plan).held, 1u);
  EXPECT_TRUE(chunk_is_mapped(first)) << "the plan keeps it for the next stage";
  ChunkArena::release(later);
  arena.reset();
  // The chunk of `later` was empty but current, so it joined the first one only when the arena
  // went.
  EXPECT_EQ(figures_of(plan).held, 2u);
}

}  // namespace
}  // namespace wexmoor
