// The memory plan hands out again what stages gave back, bytes and all, before
// it maps fresh memory; its texts grow and shrink by whole chunks in place.

#include "support/memory_plan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace wexmoor {
namespace {

constexpr std::size_t kChunk = MemoryPlan::kChunkBytes;

bool aligned(const char* address) {
  return reinterpret_cast<std::uintptr_t>(address) % kChunk == 0;
}

// A text of `bytes` whose every byte tells where it stands.
std::string patterned(std::size_t bytes) {
  std::string text(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i)
    text[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
  return text;
}

// A chunk given back is the next one taken, with the bytes its last owner left:
// the pages stay the run's, so the kernel neither faults nor clears them again.
TEST(MemoryPlan, TakesBackWhatWasGivenBackBeforeMappingFresh) {
  MemoryPlan plan;
  char* first = plan.take_chunk();
  char* second = plan.take_chunk();
  ASSERT_TRUE(aligned(first) && aligned(second));
  EXPECT_EQ(plan.chunks_mapped(), 2u);
  std::memset(first, 'q', kChunk);
  plan.give_back(first);
  EXPECT_EQ(plan.chunks_held(), 1u);

  char* again = plan.take_chunk();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[0], 'q');  // not zeros: nothing may count on them
  EXPECT_EQ(again[kChunk - 1], 'q');
  EXPECT_EQ(plan.chunks_mapped(), 2u);
  EXPECT_EQ(plan.chunks_reused(), 1u);
  plan.give_back(again);
  plan.give_back(second);
}

// A text's chunks, given back as a reader passes them, are whole chunks behind
// the offset it names; what lies at and after it stays the text's.
TEST(PlannedText, GivesBackWholeChunksBehindTheReaderOnly) {
  MemoryPlan plan;
  const std::string source = patterned(9 * kChunk + 123);
  PlannedText text(plan);
  text.append(source);
  ASSERT_TRUE(aligned(text.data()));

  text.give_back_before(kChunk - 1);  // less than a chunk passed: nothing yet
  EXPECT_EQ(plan.chunks_held(), 0u);
  const std::size_t offset = 3 * kChunk + 5;
  text.give_back_before(offset);
  EXPECT_EQ(plan.chunks_held(), 3u);

  // Whoever takes those chunks next writes over them; the rest of the text stays.
  for (int i = 0; i < 3; ++i) std::memset(plan.take_chunk(), 'z', kChunk);
  EXPECT_EQ(text.view().substr(offset), std::string_view(source).substr(offset));
  EXPECT_EQ(text.data()[0], 'z');
}

// Growing moves the plan's chunks in at the text's end, and past the address
// space it reserved moves its chunks over whole: its bytes never change.
TEST(PlannedText, GrowsInTheChunksGivenBackWithoutChangingItsBytes) {
  MemoryPlan plan;
  std::vector<char*> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(plan.take_chunk());
  for (char* chunk : taken) plan.give_back(chunk);
  ASSERT_EQ(plan.chunks_mapped(), 4u);

  const std::string source = patterned(13 * kChunk + 77);
  PlannedText text(plan);
  for (std::size_t at = 0; at < source.size(); at += 40000) {
    text.append(std::string_view(source).substr(at, 40000));
  }
  EXPECT_EQ(text.view(), source);
  EXPECT_EQ(plan.chunks_reused(), 4u);  // the chunks given back went in first
  EXPECT_EQ(plan.chunks_held(), 0u);

  text.resize(source.size() + 10);
  EXPECT_EQ(text.view().substr(0, source.size()), source);

  const std::size_t text_chunks = text.capacity() / kChunk;
  const std::size_t mapped = plan.chunks_mapped();
  PlannedText moved = std::move(text);
  EXPECT_EQ(moved.view().substr(0, source.size()), source);
  moved = PlannedText();
  // Going, the text gave its chunks to the plan, which maps no more for them.
  EXPECT_EQ(plan.chunks_held(), text_chunks);
  EXPECT_EQ(plan.chunks_mapped(), mapped);
}

TEST(PlannedText, EmptyTextHasAView) {
  MemoryPlan plan;
  PlannedText text(plan);
  EXPECT_EQ(text.view(), "");
  text.append("");
  EXPECT_EQ(text.size(), 0u);
  text.append("abc");
  EXPECT_EQ(text.view(), "abc");
}

}  // namespace
}  // namespace wexmoor
