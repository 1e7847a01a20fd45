#include "support/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace wexmoor {

namespace {

// Gives `advice` for the whole huge pages inside [data, data + size).
void advise_whole_pages(const void* data, std::size_t size, int advice) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePageBytes - 1);
  if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

// Only advice: memory already touched keeps its pages, a kernel without huge
// pages ignores it, and failure leaves ordinary pages, which work the same.
void advise_huge_pages(const void* data, std::size_t size) noexcept {
  advise_whole_pages(data, size, MADV_HUGEPAGE);
}

// The memory stays allocated to its owner and reads as zeros afterwards; on
// failure the pages simply stay.
void discard_pages(void* data, std::size_t size) noexcept {
  advise_whole_pages(data, size, MADV_DONTNEED);
}

}  // namespace

void PassedMemoryRelease::release_up_to(std::size_t offset) noexcept {
  discard_pages(data_ + released_up_to_, offset - released_up_to_);
  // Only whole huge pages went; the rest of the last one goes with the next step.
  const auto base = reinterpret_cast<std::uintptr_t>(data_);
  released_up_to_ = ((base + offset) & ~std::uintptr_t{kHugePageBytes - 1}) - base;
}

AddressSpaceReserve::AddressSpaceReserve(std::size_t bytes) noexcept {
  void* start =
      ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (start == MAP_FAILED) return;  // without the reserve a report may lack its trace
  start_ = start;
  bytes_ = bytes;
}

void AddressSpaceReserve::release() noexcept {
  if (start_ != nullptr) ::munmap(start_, bytes_);
  start_ = nullptr;
}

MappedBlock::MappedBlock(std::size_t bytes, bool huge_pages) {
  if (bytes == 0) return;
  if (bytes > SIZE_MAX - 2 * kHugePageBytes) throw std::bad_alloc();
  const std::size_t size = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  // One huge page more than asked, then the ends cut off, so that the block
  // starts on a huge-page boundary: only whole aligned pages can be huge.
  const std::size_t span = size + kHugePageBytes;
  void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~std::uintptr_t{kHugePageBytes - 1};
  const std::size_t head = aligned - start;
  const std::size_t tail = span - head - size;
  if (head != 0) (void)::munmap(mapped, head);
  if (tail != 0) (void)::munmap(reinterpret_cast<void*>(aligned + size), tail);
  data_ = reinterpret_cast<char*>(aligned);
  bytes_ = size;
  if (huge_pages) advise_huge_pages(data_, bytes_);
}

void MappedBlock::unmap(char* data, std::size_t bytes) noexcept {
  if (data != nullptr) (void)::munmap(data, bytes);
}

void reserve_large(std::string& text, std::size_t capacity) {
  if (capacity <= text.capacity()) return;
  text.reserve(capacity);
  if (text.capacity() >= kLargeBufferBytes) advise_huge_pages(text.data(), text.capacity() + 1);
}

}  // namespace wexmoor
