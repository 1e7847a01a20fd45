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
#include "helpers/output_capture.h"
#include "main/conversion.h"
#include "support/memory_plan.h"

namespace wexmoor {
namespace {

// A list of the usual shape, some 30 MB.
std::string ban_list() {
  std::string text = "# bans\n";
  for (int i = 0; i < 200000; ++i) {
    const std::string n = std::to_string(i);
    text += "user_" + n + ":\n  uuid: 6f1c2a0e-" + n +
            "-4e1f-9a3b-2c5d7e9f0a1b\n  ips:\n  - 10.1." + n + ".7\n  - 2001:db8::" + n +
            "\n  reason: Spam links in chat, again " + n + "\n  by: console\n";
  }
  return text;
}

TEST(MemoryPlanRun, EachStageBuildsInWhatTheStageBeforeGaveBack) {
  const std::string text = ban_list();
  MemoryPlan plan;
  PlannedText source(plan);
  source.reserve(text.size());
  source.append(text);
  const std::size_t source_chunks = plan.chunks_mapped();

  auto documents = read_documents_releasing(std::move(source), plan);
  ASSERT_TRUE(documents.has_value());
  // The tree took the chunks of text the read passed, then fresh ones.
  EXPECT_GE(plan.chunks_reused() + 1, source_chunks);
  const std::size_t mapped_after_reading = plan.chunks_mapped();

  test_helpers::CaptureFile console_lines;
  ConsoleOutput console(console_lines.descriptor());
  ConvertedBanList bans =
      convert_ban_list(std::move(*documents->front().as_mapping()), console, &plan);
  documents->clear();
  ASSERT_EQ(bans.size(), 200000u);
  // The converted list took the chunks of the tree the conversion released;
  // only its first could come before any was.
  EXPECT_LE(plan.chunks_mapped(), mapped_after_reading + 1);
  const std::size_t held_after_converting = plan.chunks_held();
  const std::size_t reused_after_converting = plan.chunks_reused();
  ASSERT_GT(held_after_converting, 5u);

  const auto output = serialize_ban_list(bans, plan);
  ASSERT_TRUE(output.has_value());
  // The output text was built in every chunk the tree left, before fresh ones,
  // and took no more chunks than its bytes need.
  EXPECT_EQ(plan.chunks_reused() - reused_after_converting, held_after_converting);
  EXPECT_EQ(output->capacity() / MemoryPlan::kChunkBytes,
            output->size() / MemoryPlan::kChunkBytes + 1);
  EXPECT_EQ(output->view(), *serialize_ban_list(bans));
}

// Chunks given out again hold what their last owner left: every stage must clear
// what it counts on. The plan starts with chunks full of set bits, and the run
// must give what a run without a plan gives.
TEST(MemoryPlanRun, StagesBuiltInLeftoverBytesGiveWhatFreshMemoryGives) {
  const std::string text = ban_list();
  MemoryPlan plan;
  std::vector<char*> dirty;
  for (int i = 0; i < 64; ++i) dirty.push_back(plan.take_chunk());
  for (char* chunk : dirty) {
    std::memset(chunk, 0xFF, MemoryPlan::kChunkBytes);
    plan.give_back(chunk);
  }
  PlannedText source(plan);
  source.reserve(text.size());
  source.append(text);
  auto documents = read_documents_releasing(std::move(source), plan);
  ASSERT_TRUE(documents.has_value());
  test_helpers::CaptureFile console_lines;
  ConsoleOutput console(console_lines.descriptor());
  ConvertedBanList bans =
      convert_ban_list(std::move(*documents->front().as_mapping()), console, &plan);
  documents->clear();
  const auto output = serialize_ban_list(bans, plan);
  ASSERT_TRUE(output.has_value());

  auto fresh_documents = read_documents(text);
  ASSERT_TRUE(fresh_documents.has_value());
  test_helpers::CaptureFile fresh_lines;
  ConsoleOutput fresh_console(fresh_lines.descriptor());
  const ConvertedBanList fresh_bans =
      convert_ban_list(std::move(*fresh_documents->front().as_mapping()), fresh_console);
  const auto fresh_output = serialize_ban_list(fresh_bans);
  ASSERT_TRUE(fresh_output.has_value());
  EXPECT_EQ(output->view(), *fresh_output);
  EXPECT_EQ(console_lines.contents(), fresh_lines.contents());
  EXPECT_GE(plan.chunks_reused(), dirty.size());
}

}  // namespace
}  // namespace wexmoor
