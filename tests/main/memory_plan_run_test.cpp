// A run's stages in one memory plan, as the dialogue runs them: each builds in
// the chunks the stage before it gave back before it maps fresh ones.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"
#include "documents/writer.h"
#include "helpers/builders.h"
#include "helpers/output_capture.h"
#include "main/conversion.h"
#include "support/chunked_text.h"
#include "support/memory_plan.h"
#include "support/memory_plan_testing.h"

namespace wexmoor {
namespace {

// Records of the usual shapes, some 32 MB.
constexpr std::size_t kRecords = 270000;

// `text` read as the dialogue reads a file: copied into the plan's chunks, which
// go back to it as the read passes them, and gone once the read is done.
std::expected<std::vector<Node>, ReaderError> read_as_the_dialogue_does(const std::string& text,
                                                                        MemoryPlan& plan) {
  ChunkedText source(plan.stage_memory());
  source.reserve(text.size());
  source.append(text);
  return read_documents(source.view(), plan.stage_memory(), source.passed_input());
}

// `text` read and converted as the dialogue does, in the chunks of `plan`.
ConvertedBanList converted_as_the_dialogue_does(const std::string& text, MemoryPlan& plan) {
  auto documents = read_as_the_dialogue_does(text, plan);
  EXPECT_TRUE(documents.has_value());
  test_helpers::CaptureFile console_lines;
  ConsoleOutput console(console_lines.descriptor());
  return convert_ban_list(std::move(*documents.value().front().as_mapping()), console,
                          plan.stage_memory());
}

// The writer says which record it has come to, and the list gives the chunks of
// the records before it back: the output is built in them rather than in fresh
// chunks, and holds the same bytes. The chunks the tree left idle are taken out
// of the plan first, so that every chunk the output reuses is one of the list's.
TEST(MemoryPlanRun, TheOutputTakesTheChunksOfTheRecordsTheWriterPassed) {
  const std::string text = test_helpers::generated_ban_list(kRecords);
  struct Written {
    std::size_t fresh_chunks;
    std::size_t reused_chunks;
    std::string output;
  };
  const auto write = [&](bool tell_passed) {
    MemoryPlan plan;
    ConvertedBanList bans = converted_as_the_dialogue_does(text, plan);
    std::vector<StageChunk> idle;
    while (figures_of(plan).held != 0) idle.emplace_back(plan.stage_memory());
    const PlanFigures before = figures_of(plan);
    const auto output = serialize_ban_list(bans, plan.stage_memory(),
                                           tell_passed ? bans.passed_records() : PassedInput());
    EXPECT_TRUE(output.has_value());
    return Written{figures_of(plan).mapped - before.mapped, figures_of(plan).reused - before.reused,
                   std::string(output->view())};
  };
  const Written kept = write(false);
  const Written passed = write(true);
  EXPECT_EQ(passed.output, kept.output);
  EXPECT_EQ(kept.reused_chunks, 0u);
  // Every chunk of the list but the one the walk ends in went to the output.
  const std::size_t output_chunks = kept.fresh_chunks;
  ASSERT_GT(passed.reused_chunks, output_chunks / 3);
  EXPECT_EQ(passed.fresh_chunks + passed.reused_chunks, output_chunks);

  // A list built without a plan gives the chunks passed back to the system:
  // the walk reads nothing it gave back, or it would fault.
  auto documents = read_documents(text);
  ASSERT_TRUE(documents.has_value());
  test_helpers::CaptureFile console_lines;
  ConsoleOutput console(console_lines.descriptor());
  ConvertedBanList bans = convert_ban_list(std::move(*documents->front().as_mapping()), console);
  documents->clear();
  EXPECT_EQ(serialize_ban_list(bans, {}, bans.passed_records())->view(), kept.output);
}

TEST(MemoryPlanRun, EachStageBuildsInWhatTheStageBeforeGaveBack) {
  const std::string text = test_helpers::generated_ban_list(kRecords);
  MemoryPlan plan;
  auto documents = read_as_the_dialogue_does(text, plan);
  const std::size_t source_chunks = (text.size() + kChunkBytes - 1) / kChunkBytes;
  ASSERT_TRUE(documents.has_value());
  // The tree took the chunks of text the read passed, then fresh ones.
  EXPECT_GE(figures_of(plan).reused + 1, source_chunks);
  const std::size_t mapped_after_reading = figures_of(plan).mapped;

  test_helpers::CaptureFile console_lines;
  ConsoleOutput console(console_lines.descriptor());
  ConvertedBanList bans =
      convert_ban_list(std::move(*documents->front().as_mapping()), console, plan.stage_memory());
  documents->clear();
  ASSERT_EQ(bans.size(), kRecords);
  // The converted list took the chunks of the tree the conversion released;
  // only its first could come before any was.
  EXPECT_LE(figures_of(plan).mapped, mapped_after_reading + 1);
  const std::size_t held_after_converting = figures_of(plan).held;
  const std::size_t reused_after_converting = figures_of(plan).reused;
  ASSERT_GT(held_after_converting, 5u);

  const auto output = serialize_ban_list(bans, plan.stage_memory());
  ASSERT_TRUE(output.has_value());
  // The output text was built in every chunk the tree left, before fresh ones,
  // and took no more chunks than its bytes need.
  EXPECT_EQ(figures_of(plan).reused - reused_after_converting, held_after_converting);
  EXPECT_EQ(output->capacity() / kChunkBytes, output->size() / kChunkBytes + 1);
  EXPECT_EQ(output->view(), serialize_ban_list(bans)->view());
}

// Chunks given out again hold what their last owner left: every stage must clear
// what it counts on. The plan starts with chunks full of set bits, and the run
// must give what a run without a plan gives.
TEST(MemoryPlanRun, StagesBuiltInLeftoverBytesGiveWhatFreshMemoryGives) {
  const std::string text = test_helpers::generated_ban_list(kRecords);
  MemoryPlan plan;
  StageMemory memory = plan.stage_memory();
  std::vector<char*> dirty;
  for (int i = 0; i < 64; ++i) dirty.push_back(memory.take_chunk());
  for (char* chunk : dirty) {
    std::memset(chunk, 0xFF, kChunkBytes);
    memory.give_back(chunk);
  }
  auto documents = read_as_the_dialogue_does(text, plan);
  ASSERT_TRUE(documents.has_value());
  test_helpers::CaptureFile console_lines;
  ConsoleOutput console(console_lines.descriptor());
  ConvertedBanList bans =
      convert_ban_list(std::move(*documents->front().as_mapping()), console, memory);
  documents->clear();
  const auto output = serialize_ban_list(bans, memory);
  ASSERT_TRUE(output.has_value());

  auto fresh_documents = read_documents(text);
  ASSERT_TRUE(fresh_documents.has_value());
  test_helpers::CaptureFile fresh_lines;
  ConsoleOutput fresh_console(fresh_lines.descriptor());
  const ConvertedBanList fresh_bans =
      convert_ban_list(std::move(*fresh_documents->front().as_mapping()), fresh_console);
  const auto fresh_output = serialize_ban_list(fresh_bans);
  ASSERT_TRUE(fresh_output.has_value());
  EXPECT_EQ(output->view(), fresh_output->view());
  EXPECT_EQ(console_lines.contents(), fresh_lines.contents());
  EXPECT_GE(figures_of(plan).reused, dirty.size());
}

}  // namespace
}  // namespace wexmoor
