#include "support/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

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

// Blocks start on a huge-page boundary (only aligned pages can be huge) and
// span whole huge pages; moving one hands its mapping over.
TEST(MappedBlock, AlignedWholeHugePagesThatMove) {
  for (const std::size_t bytes : {std::size_t{1}, kHugePageBytes, kHugePageBytes + 1, 5 * kMiB}) {
    SCOPED_TRACE(bytes);
    MappedBlock block(bytes);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % kHugePageBytes, 0u);
    EXPECT_GE(block.size(), bytes);
    EXPECT_EQ(block.size() % kHugePageBytes, 0u);
    block.data()[0] = 'a';
    block.data()[block.size() - 1] = 'z';
    MappedBlock moved(std::move(block));
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(moved.data()[0], 'a');
    EXPECT_EQ(moved.data()[moved.size() - 1], 'z');
  }
  EXPECT_EQ(MappedBlock(0).data(), nullptr);
}

}  // namespace
}  // namespace wexmoor
