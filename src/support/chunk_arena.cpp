#include "support/chunk_arena.h"

#include <sys/mman.h>

#include <new>

namespace wexmoor {

namespace {

// The first block starts after the header, on an 8-byte boundary.
constexpr std::size_t kHeaderBytes = 16;

// Maps kChunkBytes aligned to their size: twice the room, then the ends cut off.
void* map_aligned_chunk() {
  constexpr std::size_t kSpan = 2 * ChunkArena::kChunkBytes;
  void* mapped = ::mmap(nullptr, kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned =
      (start + ChunkArena::kChunkBytes - 1) & ~std::uintptr_t{ChunkArena::kChunkBytes - 1};
  const std::size_t head = aligned - start;
  const std::size_t tail = kSpan - head - ChunkArena::kChunkBytes;
  if (head != 0) (void)::munmap(mapped, head);
  if (tail != 0) (void)::munmap(reinterpret_cast<void*>(aligned + ChunkArena::kChunkBytes), tail);
  // Only advice: a kernel without huge pages gives ordinary ones.
  (void)::madvise(reinterpret_cast<void*>(aligned), ChunkArena::kChunkBytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

static_assert(kHeaderBytes >= sizeof(std::size_t) + sizeof(bool));

ChunkArena::~ChunkArena() {
  leave_chunk();
}

void ChunkArena::start_chunk() {
  void* mapped = map_aligned_chunk();
  leave_chunk();
  chunk_ = new (mapped) Chunk();
  next_ = static_cast<char*>(mapped) + kHeaderBytes;
  end_ = static_cast<char*>(mapped) + kChunkBytes;
}

void ChunkArena::leave_chunk() noexcept {
  if (chunk_ == nullptr) return;
  chunk_->current = false;
  if (chunk_->live == 0) unmap(chunk_);
  chunk_ = nullptr;
  next_ = end_ = nullptr;
}

void ChunkArena::unmap(Chunk* chunk) noexcept {
  (void)::munmap(chunk, kChunkBytes);
}

}  // namespace wexmoor
