// The memory plan hands out again what stages gave back, bytes and all, before
// it maps fresh memory; texts in its chunks grow and shrink by whole chunks in
// place.

#include "support/memory_plan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "support/chunked_text.h"
#include "support/memory_plan_testing.h"

namespace wexmoor {
namespace {

constexpr std::size_t kChunk = kChunkBytes;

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
  StageMemory memory = plan.stage_memory();
  char* first = memory.take_chunk();
  char* second = memory.take_chunk();
  ASSERT_TRUE(aligned(first) && aligned(second));
  EXPECT_EQ(figures_of(plan).mapped, 2u);
  std::memset(first, 'q', kChunk);
  memory.give_back(first);
  EXPECT_EQ(figures_of(plan).held, 1u);

  char* again = plan.stage_memory().take_chunk();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[0], 'q');  // not zeros: nothing may count on them
  EXPECT_EQ(again[kChunk - 1], 'q');
  EXPECT_EQ(figures_of(plan).mapped, 2u);
  EXPECT_EQ(figures_of(plan).reused, 1u);
  memory.give_back(again);
  memory.give_back(second);
}

// Without a plan, a stage's chunks come from the system and go back to it.
TEST(StageMemory, TakesFreshChunksAndGivesThemBackWithoutAPlan) {
  StageMemory memory;
  char* chunk = memory.take_chunk();
  ASSERT_TRUE(aligned(chunk));
  std::memset(chunk, 'q', kChunk);
  memory.give_back(chunk);
  char* reserved = map_aligned(2 * kChunk, Mapping::ReservedOnly);
  EXPECT_FALSE(memory.take_given_back_at(reserved)) << "nothing is held for it";
  memory.map_fresh_at(reserved, 2);
  EXPECT_EQ(reserved[0], 0);
  EXPECT_EQ(reserved[2 * kChunk - 1], 0);
  memory.give_back(reserved);
  memory.give_back(reserved + kChunk);
}

// A text's chunks, given back as a reader passes them, are whole chunks behind
// the offset it names; what lies at and after it stays the text's.
TEST(ChunkedText, GivesBackWholeChunksBehindTheReaderOnly) {
  MemoryPlan plan;
  const std::string source = patterned(9 * kChunk + 123);
  ChunkedText text(plan.stage_memory());
  text.append(source);
  ASSERT_TRUE(aligned(text.data()));

  text.give_back_before(kChunk - 1);  // less than a chunk passed: nothing yet
  EXPECT_EQ(figures_of(plan).held, 0u);
  const std::size_t offset = 3 * kChunk + 5;
  text.give_back_before(offset);
  EXPECT_EQ(figures_of(plan).held, 3u);

  // Whoever takes those chunks next writes over them; the rest of the text stays.
  for (int i = 0; i < 3; ++i) std::memset(plan.stage_memory().take_chunk(), 'z', kChunk);
  EXPECT_EQ(text.view().substr(offset), std::string_view(source).substr(offset));
  EXPECT_EQ(text.data()[0], 'z');
}

// Growing moves the plan's chunks in at the text's end, and past the address
// space it reserved moves its chunks over whole: its bytes never change.
TEST(ChunkedText, GrowsInTheChunksGivenBackWithoutChangingItsBytes) {
  MemoryPlan plan;
  StageMemory memory = plan.stage_memory();
  std::vector<char*> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(memory.take_chunk());
  for (char* chunk : taken) memory.give_back(chunk);
  ASSERT_EQ(figures_of(plan).mapped, 4u);

  const std::string source = patterned(13 * kChunk + 77);
  ChunkedText text(memory);
  for (std::size_t at = 0; at < source.size(); at += 40000) {
    text.append(std::string_view(source).substr(at, 40000));
  }
  EXPECT_EQ(text.view(), source);
  EXPECT_EQ(figures_of(plan).reused, 4u);  // the chunks given back went in first
  EXPECT_EQ(figures_of(plan).held, 0u);

  text.resize(source.size() + 10);
  EXPECT_EQ(text.view().substr(0, source.size()), source);

  const std::size_t text_chunks = text.capacity() / kChunk;
  const std::size_t mapped = figures_of(plan).mapped;
  ChunkedText moved = std::move(text);
  EXPECT_EQ(moved.view().substr(0, source.size()), source);
  moved = ChunkedText();
  // Going, the text gave its chunks to the plan, which maps no more for them.
  EXPECT_EQ(figures_of(plan).held, text_chunks);
  EXPECT_EQ(figures_of(plan).mapped, mapped);
}

// What a reader says it has passed gives the chunks behind it back, as
// give_back_before() does, and only once it is past a whole chunk.
TEST(ChunkedText, HearsFromItsReaderHowFarItIs) {
  MemoryPlan plan;
  const std::string source = patterned(5 * kChunk + 9);
  ChunkedText text(plan.stage_memory());
  text.append(source);
  PassedInput passed = text.passed_input();
  for (std::size_t offset = 0; offset < kChunk; offset += 4096) passed.passed(offset);
  EXPECT_EQ(figures_of(plan).held, 0u);
  passed.passed(2 * kChunk + 1);
  EXPECT_EQ(figures_of(plan).held, 2u);
  passed.passed(2 * kChunk + 7);
  EXPECT_EQ(figures_of(plan).held, 2u);
  passed.passed(source.size());
  EXPECT_EQ(figures_of(plan).held, 5u);
  EXPECT_EQ(text.view().substr(5 * kChunk), std::string_view(source).substr(5 * kChunk));
  PassedInput().passed(source.size());  // an input nobody gives back: nothing happens
}

TEST(ChunkedText, EmptyTextHasAView) {
  ChunkedText text;
  EXPECT_EQ(text.view(), "");
  text.append("");
  EXPECT_EQ(text.size(), 0u);
  text.append("abc");
  EXPECT_EQ(text.view(), "abc");
}

}  // namespace
}  // namespace wexmoor
