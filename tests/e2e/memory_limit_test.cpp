// Runs under every address-space limit (RLIMIT_AS) in steps of a mebibyte, from
// below the smallest at which the greeting is written to above the one at which
// the run completes: each ends with exit status 0 and the stored list, or with
// 101, the whole report and the old file untouched. Where libdw cannot allocate
// while the report names its frames, it would end the process at once with a
// message of its own; and room held back for the report would make a run fail
// at a limit at which it completes without it. The runs go side by side, a
// core each; the limits at which a run fails move a little from run to run, so
// every limit is taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "helpers/builders.h"
#include "helpers/files.h"
#include "run_wexmoor.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::lines_of;
using test_helpers::run_wexmoor;
using test_helpers::RunResult;
using test_helpers::StandardOutput;
using test_helpers::TemporaryDirectory;

constexpr std::string_view kGreeting =
    "Welcome to Wexmoor. This program converts Corvantis indefinite bans to Ostrel's format.\n";
constexpr std::string_view kOldOutput = "old\n";

struct LimitedRun {
  std::uint64_t mebibytes = 0;
  RunResult result;
  std::optional<std::string> stored;  // indefbans.yml after the run
  std::size_t entries_left = 0;       // what the run's directory holds after it
};

// Runs the program on the list at `source` under every limit from `lowest` to
// `highest` MiB, each in a directory of its own holding an old indefbans.yml,
// as many at once as there are cores.
std::vector<LimitedRun> run_under_limits(const fs::path& source, std::uint64_t lowest,
                                         std::uint64_t highest, StandardOutput output) {
  std::vector<LimitedRun> runs(highest - lowest + 1);
  std::atomic<std::size_t> next = 0;
  auto work = [&] {
    for (std::size_t i = next++; i < runs.size(); i = next++) {
      LimitedRun& run = runs[i];
      run.mebibytes = lowest + i;
      TemporaryDirectory directory;
      test_helpers::write_file(directory.path() / "indefbans.yml", kOldOutput);
      run.result = run_wexmoor({.directory = directory.path(),
                                .input = source.string() + "\n",
                                .output = output,
                                .address_space_limit = run.mebibytes << 20});
      run.stored = test_helpers::read_file(directory.path() / "indefbans.yml");
      run.entries_left = test_helpers::entries_in(directory.path());
    }
  };
  std::vector<std::thread> workers(std::clamp(std::thread::hardware_concurrency(), 2u, 16u));
  for (std::thread& worker : workers) worker = std::thread(work);
  for (std::thread& worker : workers) worker.join();
  return runs;
}

// What is wrong with the trace section that starts at `lines[first]`, or
// nothing: "stack backtrace:", then entries numbered from 0, each with its
// address and a name (or "<unknown>"), and under an entry's first line only
// the names of calls expanded in place and source positions. Counts the entries.
std::optional<std::string> trace_fault(const std::vector<std::string>& lines, std::size_t first,
                                       std::size_t& entries) {
  static const std::regex kEntry(R"( *(\d+): 0x[0-9a-f]{16} - \S.*)");
  static const std::regex kExpandedCall(" {27}\\S.*");
  static const std::regex kPosition(R"( {13}at \S.*:\d+:\d+)");
  if (first >= lines.size() || lines[first] != "stack backtrace:") return "no trace section";
  entries = 0;
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    std::smatch entry;
    if (std::regex_match(lines[i], entry, kEntry)) {
      if (std::stoul(entry[1].str()) != entries) return "entry out of order: " + lines[i];
      ++entries;
    } else if (entries == 0 || !(std::regex_match(lines[i], kExpandedCall) ||
                                 std::regex_match(lines[i], kPosition))) {
      return "not a line of the trace: " + lines[i];
    }
  }
  if (entries == 0) return "no entries";
  return std::nullopt;
}

// Checks every run: exit status 0 with `expected` stored (none may complete
// where nothing is expected), or 101 with the whole report (one of `messages`)
// and the old file untouched, no temporary left either way. A report made at
// one place has one entry per frame, so every report with the same header has
// as many.
void expect_list_or_whole_report(const std::vector<LimitedRun>& runs,
                                 const std::optional<std::string>& expected,
                                 const std::vector<std::string_view>& messages) {
  static const std::regex kHeader(R"(thread 'main' failed at src/[a-z/_]+\.cpp:\d+:\d+:)");
  std::map<std::string, std::set<std::size_t>> entries_by_header;
  for (const LimitedRun& run : runs) {
    SCOPED_TRACE(std::to_string(run.mebibytes) + " MiB");
    const RunResult& result = run.result;
    EXPECT_EQ(run.entries_left, 1u) << "a temporary was left";
    if (result.exit_status == 0) {
      EXPECT_TRUE(expected) << "completed";
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(run.stored == expected) << "the stored list differs";
      continue;
    }
    if (result.exit_status != 101) {
      ADD_FAILURE() << "exit status " << result.exit_status << "\n" << result.err;
      continue;
    }
    EXPECT_EQ(run.stored, kOldOutput);
    const std::vector<std::string> lines = lines_of(result.err);
    if (lines.size() < 4) {
      ADD_FAILURE() << "no whole report:\n" << result.err;
      continue;
    }
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(std::regex_match(lines[1], kHeader)) << lines[1];
    EXPECT_NE(std::ranges::find(messages, lines[2]), messages.end()) << lines[2];
    std::size_t entries = 0;
    const auto fault = trace_fault(lines, 3, entries);
    EXPECT_FALSE(fault) << *fault << "\n" << result.err;
    entries_by_header[lines[1]].insert(entries);
  }
  for (const auto& [header, entry_counts] : entries_by_header) {
    EXPECT_EQ(entry_counts.size(), 1u) << "entries of the reports at " << header;
  }
}

// Room for the run is room it may use: once the run completes under a limit,
// it completes under every larger one, and it completes under the largest.
void expect_completing_from_one_limit_up(const std::vector<LimitedRun>& runs) {
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().result.exit_status, 0) << "the largest limit is too small for the run";
  const auto first_completed = std::find_if(
      runs.begin(), runs.end(), [](const LimitedRun& run) { return run.result.exit_status == 0; });
  for (auto run = first_completed; run != runs.end(); ++run) {
    EXPECT_EQ(run->result.exit_status, 0) << "completes under " << first_completed->mebibytes
                                          << " MiB but not under " << run->mebibytes << " MiB";
  }
}

constexpr std::string_view kOutOfMemory = "Ran out of memory";
constexpr std::string_view kNotAMapping = "Couldn't load key as hash";
constexpr std::string_view kNoRoomToRead =
    "Unable to read this file! Perhaps it's corrupt or the file was not found.: Kind(OutOfMemory)";

class MemoryLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer needs far more address space than the limits";
#endif
  }

  // The list's stored form, from a run without a limit.
  std::string stored_without_limit(const fs::path& source) {
    TemporaryDirectory directory;
    const auto result = run_wexmoor({.directory = directory.path(),
                                     .input = source.string() + "\n",
                                     .output = StandardOutput::Drained});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return test_helpers::read_file(directory.path() / "indefbans.yml").value_or("");
  }

  fs::path write_source(const std::string& text) {
    const fs::path path = sources_.path() / "bans.yml";
    test_helpers::write_file(path, text);
    return path;
  }

  TemporaryDirectory sources_;
};

// From no room to load the program to room to spare: below the smallest limit
// at which the greeting is written the program never starts, and nothing is
// asked of it there.
TEST_F(MemoryLimitTest, SmallListEndsWithTheListOrTheWholeReportUnderEveryLimit) {
  const fs::path source = write_source(test_helpers::generated_ban_list(3));
  const std::string expected = stored_without_limit(source);
  std::vector<LimitedRun> runs = run_under_limits(source, 1, 100, StandardOutput::Captured);
  std::erase_if(runs, [](const LimitedRun& run) { return !run.result.out.starts_with(kGreeting); });
  ASSERT_FALSE(runs.empty()) << "no limit let the program greet";
  EXPECT_NE(runs.front().result.exit_status, 0) << "the smallest limit that greets lets it finish";
  expect_list_or_whole_report(runs, expected, {kOutOfMemory, kNoRoomToRead});
  expect_completing_from_one_limit_up(runs);
}

TEST_F(MemoryLimitTest, HundredThousandRecordsEndWithTheListOrTheWholeReportUnderEveryLimit) {
  const fs::path source = write_source(test_helpers::generated_ban_list(100000));
  const std::string expected = stored_without_limit(source);
  const std::vector<LimitedRun> runs = run_under_limits(source, 10, 120, StandardOutput::Drained);
  EXPECT_NE(runs.front().result.exit_status, 0) << "the smallest limit lets the run finish";
  expect_list_or_whole_report(runs, expected, {kOutOfMemory, kNoRoomToRead});
  expect_completing_from_one_limit_up(runs);
  // Just below the limit at which the run completes, unwinding leaves room to
  // spare: the report names its frames and where they stand in the source.
  const auto last_failed = std::find_if(runs.rbegin(), runs.rend(), [](const LimitedRun& run) {
    return run.result.exit_status != 0;
  });
  ASSERT_NE(last_failed, runs.rend());
  EXPECT_NE(last_failed->result.err.find(" - main\n             at src/main/main.cpp:"),
            std::string::npos)
      << last_failed->mebibytes << " MiB:\n"
      << last_failed->result.err;
}

// A report made while the run holds all it has built, the whole tree of the
// list, when the last record turns out to be no mapping: the room left for
// naming the frames is what the tree leaves, down to none.
TEST_F(MemoryLimitTest, ReportMadeWhileTheTreeIsHeldIsWholeUnderEveryLimit) {
  const fs::path source = write_source(test_helpers::generated_ban_list(100000) + "last: text\n");
  const std::vector<LimitedRun> runs = run_under_limits(source, 10, 120, StandardOutput::Drained);
  const std::vector<std::string> largest = lines_of(runs.back().result.err);
  EXPECT_TRUE(largest.size() > 2 && largest[2] == kNotAMapping)
      << "the largest limit is too small to reach the last record";
  expect_list_or_whole_report(runs, std::nullopt, {kOutOfMemory, kNoRoomToRead, kNotAMapping});
}

}  // namespace
}  // namespace wexmoor
