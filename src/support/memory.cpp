#include "support/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace wexmoor {

namespace {

// The C library's upper bound for blocks that may come from the heap.
constexpr std::size_t kHeapBlockLimit = std::size_t{32} << 20;
// Below the limit, leaving room for the block's own header.
constexpr std::size_t kReservationBlockBytes = kHeapBlockLimit - (std::size_t{64} << 10);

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

// Advises huge pages over each run of blocks that lie one after the other.
void advise_runs(const std::vector<char*>& blocks) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const bool run_goes_on = i + 1 < blocks.size() && blocks[i + 1] > blocks[i] &&
                             blocks[i + 1] - blocks[i] <= std::ptrdiff_t{kHeapBlockLimit};
    if (run_goes_on) continue;
    advise_huge_pages(blocks[first],
                      static_cast<std::size_t>(blocks[i] - blocks[first]) + kReservationBlockBytes);
    first = i + 1;
  }
}

}  // namespace

void PassedMemoryRelease::release_up_to(std::size_t offset) noexcept {
  discard_pages(data_ + released_up_to_, offset - released_up_to_);
  // Only whole huge pages went; the rest of the last one goes with the next step.
  const auto base = reinterpret_cast<std::uintptr_t>(data_);
  released_up_to_ = ((base + offset) & ~std::uintptr_t{kHugePageBytes - 1}) - base;
}

void allow_large_heap_blocks() noexcept {
  (void)::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockLimit));
}

HeapReservation::HeapReservation(std::size_t bytes) noexcept {
  if (bytes < kLargeBufferBytes) return;
  try {
    std::vector<char*> blocks;
    blocks.reserve(bytes / kReservationBlockBytes + 1);
    for (std::size_t held = 0; held < bytes; held += kReservationBlockBytes) {
      // Untouched but for the block header: the huge pages come with first use.
      auto* block = static_cast<char*>(std::malloc(kReservationBlockBytes));
      if (block == nullptr) break;
      blocks.push_back(block);
    }
    if (blocks.empty()) return;
    advise_runs(blocks);
    first_ = *std::min_element(blocks.begin(), blocks.end());
    holder_ = blocks.back();
    blocks.pop_back();
    for (char* block : blocks) std::free(block);
  } catch (...) {
    // Without the room the heap grows as usual.
  }
}

HeapReservation::~HeapReservation() {
  std::free(holder_);
}

bool HeapReservation::holds(const void* address) const noexcept {
  const auto* byte = static_cast<const char*>(address);
  return holder_ != nullptr && byte >= first_ && byte < holder_ + kReservationBlockBytes;
}

std::size_t heap_room_for_tree_of(std::size_t source_bytes) noexcept {
  return 3 * source_bytes;
}

void return_freed_heap() noexcept {
  (void)::malloc_trim(0);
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

void reserve_large(std::string& text, std::size_t capacity) {
  if (capacity <= text.capacity()) return;
  text.reserve(capacity);
  if (text.capacity() >= kLargeBufferBytes) advise_huge_pages(text.data(), text.capacity() + 1);
}

}  // namespace wexmoor
