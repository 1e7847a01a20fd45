/*
 * Grows strings and asks the kernel to back big buffers with huge pages.
 */
#include "diagnostics/large_buffers.h"

#include <sys/mman.h>

#include <cstdint>

namespace wexmoor {

namespace {
constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{2} << 20;
}

void advise_huge_pages(const void* data, std::size_t size) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Rounds inward, so memory outside the buffer is never advised: 6 MiB starting at 3 MiB gives 4
  // to 8 MiB, two whole pages.
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePageBytes - 1);
  if (first >= last) return;
  // Failure leaves ordinary pages, which work the same.
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void reserve_large(std::string& text, std::size_t capacity) {
  if (capacity <= text.capacity()) return;
  text.reserve(capacity);
  // The extra byte is the string's terminating NUL.
  if (text.capacity() >= kLargeBufferBytes) advise_huge_pages(text.data(), text.capacity() + 1);
}

}  // namespace wexmoor
