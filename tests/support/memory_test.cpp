#include "support/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wexmoor {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The offset of the first huge-page boundary inside the buffer.
std::size_t first_boundary(const char* data) {
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  return ((address + kHugePageBytes - 1) & ~std::uintptr_t{kHugePageBytes - 1}) - address;
}

bool all_equal(const std::string& buffer, std::size_t from, std::size_t to, char expected) {
  return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from),
                     buffer.begin() + static_cast<std::ptrdiff_t>(to),
                     [&](char c) { return c == expected; });
}

// The reader goes on from where it stands: releasing may take pages behind it,
// never a byte at or after the offset it names.
TEST(PassedMemoryRelease, TakesWholePagesBehindTheReaderOnly) {
  std::string buffer(40 * kMiB, 'x');
  PassedMemoryRelease release(buffer.data());
  const std::size_t boundary = first_boundary(buffer.data());

  release.release_before(kMiB);  // less than a step: nothing yet
  EXPECT_TRUE(all_equal(buffer, 0, buffer.size(), 'x'));

  const std::size_t first_offset = 13 * kMiB + 5;
  release.release_before(first_offset);
  EXPECT_TRUE(all_equal(buffer, first_offset, buffer.size(), 'x'));
  EXPECT_EQ(buffer[boundary], '\0') << "a whole page behind the reader was kept";

  const std::size_t second_offset = 31 * kMiB + 3;
  release.release_before(second_offset);
  EXPECT_TRUE(all_equal(buffer, second_offset, buffer.size(), 'x'));
  // The page that held the first offset is whole now and goes with this step.
  EXPECT_EQ(buffer[first_offset], '\0');
}

// The room is worth something only while the small blocks of a tree are carved
// from it; if the C library stops growing its heap that way, this fails.
TEST(HeapReservation, SmallBlocksComeFromTheRoom) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator has no heap to reserve";
#else
  allow_large_heap_blocks();
  const HeapReservation room(64 * kMiB);
  std::vector<std::unique_ptr<char[]> > blocks;
  std::size_t inside = 0;
  for (int i = 0; i < 100000; ++i) {
    blocks.push_back(std::make_unique<char[]>(48));
    inside += room.holds(blocks.back().get());
  }
  EXPECT_GE(inside, 99000u) << "small blocks no longer come from the reserved room";
#endif
}

}  // namespace
}  // namespace wexmoor
