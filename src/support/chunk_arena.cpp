/*
 * Starts, leaves and returns the chunks that the inline allocate and release work in. A new chunk
 * is needed only when the current one lacks room. A left chunk goes back on whichever comes
 * second, the arena's leaving or the last block's release.
 */
#include "support/chunk_arena.h"

#include <new>

#include "support/memory.h"
#include "support/memory_plan.h"

namespace wexmoor {

namespace {

// The first block starts after the header, on an 8-byte boundary.
constexpr std::size_t kHeaderBytes = 24;

}  // namespace

ChunkArena::~ChunkArena() {
  leave_chunk();
}

void ChunkArena::start_chunk() {
  static_assert(kChunkBytes == MemoryPlan::kChunkBytes, "the plan's chunks are the arena's");
  static_assert(kChunkBytes == kMappedBlockAlignment, "mapped blocks are aligned to a chunk");
  static_assert(sizeof(Chunk) <= kHeaderBytes);
  // Taken before the old chunk is left: if the mapping throws, the arena keeps its current chunk
  // as it was.
  char* mapped = plan_ != nullptr ? plan_->take_chunk() : MappedBlock(kChunkBytes).release();
  leave_chunk();
  chunk_ = new (mapped) Chunk();
  chunk_->plan = plan_;
  next_ = mapped + kHeaderBytes;
  end_ = mapped + kChunkBytes;
}

void ChunkArena::leave_chunk() noexcept {
  if (chunk_ == nullptr) return;
  chunk_->current = false;
  if (chunk_->live == 0) give_back(chunk_);
  chunk_ = nullptr;
  next_ = end_ = nullptr;
}

void ChunkArena::give_back(Chunk* chunk) noexcept {
  char* start = reinterpret_cast<char*>(chunk);
  if (chunk->plan != nullptr) {
    chunk->plan->give_back(start);
  } else {
    MappedBlock::unmap(start, kChunkBytes);
  }
}

}  // namespace wexmoor
