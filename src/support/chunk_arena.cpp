#include "support/chunk_arena.h"

#include <new>

#include "support/memory.h"

namespace wexmoor {

namespace {

// The first block starts after the header, on an 8-byte boundary.
constexpr std::size_t kHeaderBytes = 16;

}  // namespace

static_assert(kHeaderBytes >= sizeof(std::size_t) + sizeof(bool));

ChunkArena::~ChunkArena() {
  leave_chunk();
}

void ChunkArena::start_chunk() {
  static_assert(kChunkBytes == kHugePageBytes, "mapped blocks are aligned to huge pages");
  // The first chunk on ordinary pages: a small tree needs no more.
  char* mapped = MappedBlock(kChunkBytes, chunks_started_++ != 0).release();
  leave_chunk();
  chunk_ = new (mapped) Chunk();
  next_ = mapped + kHeaderBytes;
  end_ = mapped + kChunkBytes;
}

void ChunkArena::leave_chunk() noexcept {
  if (chunk_ == nullptr) return;
  chunk_->current = false;
  if (chunk_->live == 0) unmap(chunk_);
  chunk_ = nullptr;
  next_ = end_ = nullptr;
}

void ChunkArena::unmap(Chunk* chunk) noexcept {
  MappedBlock::unmap(reinterpret_cast<char*>(chunk), kChunkBytes);
}

}  // namespace wexmoor
