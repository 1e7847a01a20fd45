#include "support/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace wexmoor {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Blocks start on the alignment boundary and span whole alignments; moving one
// hands its mapping over.
TEST(MappedBlock, AlignedWholeBlocksThatMove) {
  constexpr std::size_t kAlignment = kChunkBytes;
  for (const std::size_t bytes : {std::size_t{1}, kAlignment, kAlignment + 1, 5 * kMiB}) {
    SCOPED_TRACE(bytes);
    MappedBlock block(bytes);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % kAlignment, 0u);
    EXPECT_GE(block.size(), bytes);
    EXPECT_EQ(block.size() % kAlignment, 0u);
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
