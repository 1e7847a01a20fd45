/*
 * Moves an arena between chunks; a chunk left with no live blocks goes back here, one that still
 * has some at the release() of its last.
 */
#include "support/chunk_arena.h"

#include <new>

namespace wexmoor {

namespace {

// The first block starts after the header, on an 8-byte boundary.
constexpr std::size_t kHeaderBytes = 24;

}  // namespace

ChunkArena::~ChunkArena() {
  leave_chunk();
}

void ChunkArena::start_chunk() {
  static_assert(sizeof(Chunk) <= kHeaderBytes);
  // Taken first because it can throw: the arena then still has its old chunk and bounds.
  char* mapped = memory_.take_chunk();
  leave_chunk();
  chunk_ = new (mapped) Chunk();
  chunk_->memory = memory_;
  next_ = mapped + kHeaderBytes;
  end_ = mapped + kChunkBytes;
}

void ChunkArena::leave_chunk() noexcept {
  if (chunk_ == nullptr) return;
  chunk_->current = false;
  // With no live block left, no later release() would bring the count to zero and return the
  // chunk.
  if (chunk_->live == 0) give_back(chunk_);
  chunk_ = nullptr;
  next_ = end_ = nullptr;
}

void ChunkArena::give_back(Chunk* chunk) noexcept {
  chunk->memory.give_back(reinterpret_cast<char*>(chunk));
}

}  // namespace wexmoor
