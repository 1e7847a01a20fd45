#include "support/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace wexmoor {

char* map_aligned(std::size_t bytes, Mapping mapping) {
  if (bytes > SIZE_MAX - 2 * kChunkBytes) throw std::bad_alloc();
  // One chunk more than asked, then the ends cut off, so that the mapping
  // starts on the boundary.
  const std::size_t span = bytes + kChunkBytes;
  const bool memory = mapping == Mapping::Memory;
  void* mapped = ::mmap(nullptr, span, memory ? PROT_READ | PROT_WRITE : PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | (memory ? 0 : MAP_NORESERVE), -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kChunkBytes - 1) & ~std::uintptr_t{kChunkBytes - 1};
  const std::size_t head = aligned - start;
  const std::size_t tail = span - head - bytes;
  if (head != 0) (void)::munmap(mapped, head);
  if (tail != 0) (void)::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<char*>(aligned);
}

// Chunks take ordinary pages: where the machine is a guest that hands freed
// memory back to its host, a fresh huge page costs far more than 512 small ones
// (AMD EPYC, 1M records, 9 pairs started 3 s apart, huge pages asked for against
// not: wall 1.12, system 1.47).
void map_fresh_at(char* address, std::size_t chunks) {
  void* mapped = ::mmap(address, chunks * kChunkBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
}

bool move_chunk(char* from, char* to) noexcept {
  return ::mremap(from, kChunkBytes, kChunkBytes, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED;
}

MappedBlock::MappedBlock(std::size_t bytes) {
  if (bytes == 0) return;
  if (bytes > SIZE_MAX - 2 * kChunkBytes) throw std::bad_alloc();
  const std::size_t size = (bytes + kChunkBytes - 1) & ~(kChunkBytes - 1);
  data_ = map_aligned(size, Mapping::Memory);
  bytes_ = size;
}

void MappedBlock::unmap(char* data, std::size_t bytes) noexcept {
  if (data != nullptr) (void)::munmap(data, bytes);
}

}  // namespace wexmoor
