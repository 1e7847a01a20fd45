#include "support/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace wexmoor {

char* map_aligned(std::size_t bytes, Mapping mapping) {
  constexpr std::size_t kAlignment = kMappedBlockAlignment;
  if (bytes > SIZE_MAX - 2 * kAlignment) throw std::bad_alloc();
  // One alignment more than asked, then the ends cut off, so that the mapping
  // starts on the boundary.
  const std::size_t span = bytes + kAlignment;
  const bool memory = mapping == Mapping::Memory;
  void* mapped = ::mmap(nullptr, span, memory ? PROT_READ | PROT_WRITE : PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | (memory ? 0 : MAP_NORESERVE), -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kAlignment - 1) & ~std::uintptr_t{kAlignment - 1};
  const std::size_t head = aligned - start;
  const std::size_t tail = span - head - bytes;
  if (head != 0) (void)::munmap(mapped, head);
  if (tail != 0) (void)::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<char*>(aligned);
}

MappedBlock::MappedBlock(std::size_t bytes) {
  if (bytes == 0) return;
  if (bytes > SIZE_MAX - 2 * kMappedBlockAlignment) throw std::bad_alloc();
  const std::size_t size = (bytes + kMappedBlockAlignment - 1) & ~(kMappedBlockAlignment - 1);
  data_ = map_aligned(size, Mapping::Memory);
  bytes_ = size;
}

void MappedBlock::unmap(char* data, std::size_t bytes) noexcept {
  if (data != nullptr) (void)::munmap(data, bytes);
}

}  // namespace wexmoor
