#pragma once
// Room for the millions of small blocks of a document tree (long texts,
// mappings, lists), carved front to back from the chunks of a stage's memory
// (stage_memory.h).
//
// A block costs its bytes and its alignment: no header, no size class, no
// free list. Each chunk counts its live blocks in a header at its start, and the
// chunk of any block is found from the block's address alone (chunks are
// aligned to their size), so a block can be released long after its arena is
// gone, by whoever owns it then. A chunk goes back where it came from when the
// arena has moved past it and its last block is released. A tree is released
// record by record in the order it was read, so its chunks go back in order, and
// the next stage builds in them instead of on top.
//
// Against a heap block each (AMD EPYC, 1M records, 9 pairs): a whole run 1.16
// times the time, 1.25 the system time, twice the peak memory (the reader alone,
// its tree released outside the timing, 0.94).
//
// Not for threads: the counts are plain integers.

#include <cstddef>
#include <cstdint>

#include "support/memory.h"
#include "support/stage_memory.h"

namespace wexmoor {

class ChunkArena {
 public:
  // Larger blocks belong to the heap: one of them would waste too much of a chunk.
  static constexpr std::size_t kMaxBlockBytes = std::size_t{16} << 10;

  // Chunks come from `memory` and go back to it.
  explicit ChunkArena(StageMemory memory = {}) : memory_(memory) {}
  // The current chunk stays until its last block is released.
  ~ChunkArena();
  ChunkArena(const ChunkArena&) = delete;
  ChunkArena& operator=(const ChunkArena&) = delete;

  // A block of `bytes` (1 to kMaxBlockBytes) at a multiple of `alignment` (a
  // power of two up to 8; texts need none). Throws std::bad_alloc when no chunk
  // can be mapped.
  void* allocate(std::size_t bytes, std::size_t alignment = 8) {
    const auto address = reinterpret_cast<std::uintptr_t>(next_);
    char* start = next_ + (((address + alignment - 1) & ~(alignment - 1)) - address);
    if (start > end_ || static_cast<std::size_t>(end_ - start) < bytes) {
      start_chunk();
      start = next_;
    }
    next_ = start + bytes;
    ++chunk_->live;
    return start;
  }

  // Releases a block from any arena, living or gone.
  static void release(const void* block) noexcept {
    Chunk* chunk = chunk_of(block);
    if (--chunk->live == 0 && !chunk->current) give_back(chunk);
  }

 private:
  struct Chunk {
    std::size_t live = 0;  // blocks not yet released
    StageMemory memory;    // where the chunk goes back to
    bool current = true;   // its arena still carves from it
  };

  static Chunk* chunk_of(const void* block) noexcept {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) &
                                    ~std::uintptr_t{kChunkBytes - 1});
  }
  void start_chunk();
  void leave_chunk() noexcept;
  static void give_back(Chunk* chunk) noexcept;

  StageMemory memory_;
  Chunk* chunk_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace wexmoor
