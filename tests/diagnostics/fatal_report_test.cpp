/*
 * Checks what a fatal report and its stack trace write on standard error, and that the report ends
 * by throwing RunAborted. Most report tests pass a failing lambda to captured_report(), then
 * compare the head literally or parse the trace with trace_entries() and look functions up by
 * name. Expected positions are computed: a test counts to the line of the call with __LINE__, and
 * call_column() reads this source file for the column, so the sources must be readable at run
 * time. The trace style and standard error belong to the whole process; the tests that change the
 * variable or close the descriptor put them back.
 */
#include "diagnostics/fatal_report.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diagnostics/stack_trace.h"
#include "helpers/output_capture.h"

namespace wexmoor {
namespace {

using test_helpers::StderrCapture;

// Serves twice: as the path that reports are expected to print, and below WEXMOOR_SOURCE_DIR as
// the file call_column() opens. It has to follow the file if that moves.
constexpr std::string_view kThisFile = "tests/diagnostics/fatal_report_test.cpp";

// The trace style is chosen at the first report of the process, and every test in
// this program shares one process: select the full trace before any test runs.
class FullTraceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(::setenv(kTraceStyleVariable, "full", 1), 0); }
};
// The variable exists for its initializer, which registers the environment before main() starts
// the tests. GoogleTest owns the object from then on and deletes it.
[[maybe_unused]] ::testing::Environment* const kFullTraceEnvironment =
    ::testing::AddGlobalTestEnvironment(new FullTraceEnvironment);

// Runs `report`, which must end in a fatal report, and returns what it wrote on
// standard error.
template <typename Report>
std::string captured_report(Report report) {
  StderrCapture capture;
  bool aborted = false;
  try {
    report();
  } catch (const RunAborted&) {
    aborted = true;
  }
  // Reached with and without the exception: a report that returns normally fails the expectation,
  // but its text still goes back to the test for its own checks.
  std::string text = capture.finish();
  EXPECT_TRUE(aborted) << "the report did not throw RunAborted";
  return text;
}

// The column that the compiler gives a call of `callee` on `line` of this file:
// the column of the call's opening parenthesis.
unsigned call_column(unsigned line, std::string_view callee = "fatal_report") {
  std::ifstream source(std::string(WEXMOOR_SOURCE_DIR "/") + std::string(kThisFile));
  std::string text;
  // The loop has no body because its condition does the reading: it stops with the wanted line in
  // `text`.
  for (unsigned number = 1; number <= line && std::getline(source, text); ++number) {
  }
  // Takes the first match, so a line that a test counts to must not name the callee with a
  // parenthesis before the call itself.
  const std::size_t at = text.find(std::string(callee) + "(");
  EXPECT_NE(at, std::string::npos) << "no call of " << callee << " on line " << line;
  // `at` counts from 0 and columns from 1. For a call of fatal_report indented by two blanks, 2 +
  // 12 is the index of the parenthesis and 15 its column.
  return static_cast<unsigned>(at + callee.size() + 1);
}

std::string position_in_this_file(unsigned line, std::string_view callee = "fatal_report") {
  return std::string(kThisFile) + ":" + std::to_string(line) + ":" +
         std::to_string(call_column(line, callee));
}

std::string header_line(unsigned line) {
  return "thread 'main' failed at " + position_in_this_file(line) + ":";
}

TEST(TraceStyleFrom, ExactlyFullIsFullZeroOrAbsentIsOffAnythingElseIsShort) {
  struct Case {
    const char* value;
    TraceStyle style;
  };
  // The value must match as a whole: a capital, a trailing blank or a missing letter turns "full"
  // into Short. An empty value counts as set, unlike the null pointer of an absent variable.
  const Case cases[] = {
      {nullptr, TraceStyle::Off},   {"0", TraceStyle::Off},     {"full", TraceStyle::Full},
      {"1", TraceStyle::Short},     {"", TraceStyle::Short},    {"FULL", TraceStyle::Short},
      {"full ", TraceStyle::Short}, {"ful", TraceStyle::Short}, {"00", TraceStyle::Short},
      {"short", TraceStyle::Short},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trace_style_from(c.value), c.style) << (c.value ? c.value : "(absent)");
  }
}

TEST(FatalReport, HeadNamesTheCallerAndHoldsTheMessageAlone) {
  // Counts to the line of the fatal_report call; a line put in between, or a wrapped lambda, would
  // shift the expected position.
  const unsigned line = __LINE__ + 1;
  const std::string report = captured_report([] { fatal_report("Unable to read the file"); });
  const std::string head = '\n' + header_line(line) + "\nUnable to read the file\n";
  EXPECT_EQ(report.substr(0, head.size()), head);
  // 17 is the length of the trace heading with its line feed, so this also shows that nothing
  // stands between the message and the trace.
  EXPECT_EQ(report.substr(head.size(), 17), "stack backtrace:\n");
}

TEST(FatalReport, DetailFollowsTheMessageAfterColonAndSpace) {
  // Two lines on, since the statement is wrapped and the call stands on its second line.
  const unsigned line = __LINE__ + 2;
  const std::string report = captured_report(
      [] { fatal_report("failed", R"(Os { code: 2, kind: NotFound, message: "No such file" })"); });
  const std::string head = '\n' + header_line(line) +
                           "\nfailed: Os { code: 2, kind: NotFound, message: \"No such file\" }\n";
  EXPECT_EQ(report.substr(0, head.size()), head);
}

TEST(FatalReport, LineFeedsAndEmptyPartsAreWrittenUnchanged) {
  struct Case {
    std::string_view message;
    const char* detail;  // nullptr: no detail
    std::string_view message_line;
  };
  const Case cases[] = {
      {"first\nsecond", nullptr, "first\nsecond\n"},
      {"first\n", "inner\nouter", "first\n: inner\nouter\n"},
      {"", nullptr, "\n"},
      {"message", "", "message: \n"},
  };
  for (const Case& c : cases) {
    const std::string report = captured_report([&c] {
      // This call throws, so a case without a detail does not go on to the next one, which would
      // be given a null pointer.
      if (c.detail == nullptr) fatal_report(c.message);
      fatal_report(c.message, c.detail);
    });
    // The search starts behind the report's leading line feed. The first colon before a line feed
    // ends the header, as the colons inside the position are followed by digits. Everything from
    // two characters further on is the message.
    const std::size_t header_end = report.find(":\n", 1);
    ASSERT_NE(header_end, std::string::npos) << report;
    EXPECT_EQ(report.substr(header_end + 2, c.message_line.size()), c.message_line) << report;
    EXPECT_EQ(report.substr(header_end + 2 + c.message_line.size(), 17), "stack backtrace:\n");
  }
}

// One entry of the trace section: its number, and its function and source lines.
struct TraceEntry {
  unsigned number = 0;
  // Holds several names where calls were expanded in place: the innermost first, the function that
  // owns the frame last.
  std::vector<std::string> functions;
  std::vector<std::string> positions;
};

// Reads line by line: a numbered line opens an entry, and the lines after it add positions or
// function names to the last one. Positions are tried before inlined names, because an "at" line
// indented by 27 blanks would match both patterns.
std::vector<TraceEntry> trace_entries(const std::string& report) {
  static const std::regex kFirstLine(R"( *([0-9]+): 0x[0-9a-f]{16} - (.+))");
  // 27 blanks bring a name under the one on a numbered line whose number takes four columns: 4,
  // then 2 for the colon and blank, 18 for the address and 3 for the dash with its blanks.
  static const std::regex kInlinedLine(R"( {27}(\S.*))");
  static const std::regex kPositionLine(R"( +at (.+:[0-9]+:[0-9]+))");
  std::vector<TraceEntry> entries;
  const std::size_t start = report.find("\nstack backtrace:\n");
  EXPECT_NE(start, std::string::npos) << report;
  // GoogleTest's ASSERT macros need a function returning void, so a missing heading is recorded
  // above and the function left by hand here.
  if (start == std::string::npos) return entries;
  // Skips the 18 characters of the heading, both line feeds included.
  std::istringstream lines(report.substr(start + 18));
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, kFirstLine)) {
      entries.push_back({static_cast<unsigned>(std::stoul(match[1])), {match[2]}, {}});
    } else if (!entries.empty() && std::regex_match(line, match, kPositionLine)) {
      entries.back().positions.push_back(match[1]);
    } else if (!entries.empty() && std::regex_match(line, match, kInlinedLine)) {
      entries.back().functions.push_back(match[1]);
    } else {
      ADD_FAILURE() << "unexpected trace line: " << line;
    }
  }
  return entries;
}

// How a function line names a function: holding its name among other text, or
// being the name alone.
enum class Naming : bool { Within, Whole };

// The number of the first entry with a function line that names `name`, or -1.
int entry_naming(const std::vector<TraceEntry>& entries, std::string_view name,
                 Naming naming = Naming::Within) {
  // Entries run from the innermost frame outwards, so the first match is the frame nearest to the
  // report.
  for (const TraceEntry& entry : entries) {
    for (const std::string& function : entry.functions) {
      if (naming == Naming::Whole ? function == name : function.find(name) != std::string::npos) {
        return static_cast<int>(entry.number);
      }
    }
  }
  return -1;
}

bool has_position(const TraceEntry& entry, const std::string& position) {
  for (const std::string& held : entry.positions) {
    if (held == position) return true;
  }
  return false;
}

TEST(FatalReport, FullTraceNumbersEveryFrameFromTheReportOutToProcessStart) {
  const unsigned line = __LINE__ + 1;
  const std::string report = captured_report([] { fatal_report("message"); });
  ASSERT_EQ(report.back(), '\n');
  const std::vector<TraceEntry> entries = trace_entries(report);
  ASSERT_FALSE(entries.empty()) << report;
  // Numbers equal to the indices mean that none is left out, repeated or started again at an
  // inlined call.
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].number, i) << report;

  // A caller has a higher number than what it calls, so the comparisons below fix the order: the
  // report, the test, main, then the start-up code.
  const int reporter = entry_naming(entries, "wexmoor::fatal_report(");
  const int test =
      entry_naming(entries, "FullTraceNumbersEveryFrameFromTheReportOutToProcessStart");
  // Matched as a whole name, since "main" is also a part of "__libc_start_main".
  const int main = entry_naming(entries, "main", Naming::Whole);
  EXPECT_GE(reporter, 0) << report;
  EXPECT_GT(test, reporter) << report;
  EXPECT_GT(main, test) << report;
  EXPECT_EQ(entries.back().functions.front(), "_start") << report;
  EXPECT_GT(entry_naming(entries, "__libc_start_main", Naming::Whole), main) << report;

  const std::string call = position_in_this_file(line);
  // Must stop the test on -1, which the cast below would turn into a huge index.
  ASSERT_GE(test, 0);
  EXPECT_TRUE(has_position(entries[static_cast<std::size_t>(test)], call))
      << "no line at " << call << " in\n"
      << report;
  ASSERT_GE(reporter, 0);
  const std::vector<std::string>& reporter_positions =
      entries[static_cast<std::size_t>(reporter)].positions;
  ASSERT_FALSE(reporter_positions.empty()) << report;
  // Only the file is compared, so that edits which move lines in it do not break this test.
  EXPECT_TRUE(reporter_positions.front().starts_with("src/diagnostics/fatal_report.cpp:"))
      << report;
}

TEST(WriteStackTrace, ShortStyleNamesEveryFrameWithoutSourcePositions) {
  StderrCapture capture;
  write_stack_trace(STDERR_FILENO, TraceStyle::Short);
  const std::string trace = capture.finish();
  ASSERT_TRUE(trace.starts_with("stack backtrace:\n")) << trace;
  EXPECT_EQ(trace.find(" at "), std::string::npos) << trace;
  // trace_entries() looks for the heading behind a line feed. In a report the message line
  // supplies it; a bare trace starts with the heading, so one is put in front.
  const std::vector<TraceEntry> entries = trace_entries("\n" + trace);
  ASSERT_GE(entries.size(), 3u) << trace;
  // One frame is expected inside write_stack_trace() ahead of its own, which puts its name in
  // entry 1 and the test further out.
  EXPECT_NE(entries[1].functions.front().find("wexmoor::write_stack_trace("), std::string::npos)
      << trace;
  EXPECT_GT(entry_naming(entries, "ShortStyleNamesEveryFrameWithoutSourcePositions"), 1) << trace;
  EXPECT_EQ(entries.back().functions.front(), "_start") << trace;
}

TEST(WriteStackTrace, OffStyleWritesNothing) {
  StderrCapture capture;
  write_stack_trace(STDERR_FILENO, TraceStyle::Off);
  EXPECT_EQ(capture.finish(), "");
}

// Tied to the layout below: the attribute line is one further on and the call two, so these lines
// have to move together.
constexpr unsigned kInlinedReportLine = __LINE__ + 2;
[[gnu::always_inline]] inline void report_from_inlined_code() {
  fatal_report("inlined");
}

constexpr unsigned kInlinedCallLine = __LINE__ + 2;
// Kept as a real function so that it owns the frame into which the reporter is expanded; inlined
// as well, it would add the names of its callers to the chain.
[[gnu::noinline]] void call_inlined_reporter() {
  report_from_inlined_code();
}

TEST(FatalReport, CallsExpandedInPlaceGetALineEachWithTheirOwnPosition) {
  const std::string report = captured_report([] { call_inlined_reporter(); });
  const std::vector<TraceEntry> entries = trace_entries(report);
  const int entry = entry_naming(entries, "report_from_inlined_code");
  ASSERT_GE(entry, 0) << report;
  const TraceEntry& chain = entries[static_cast<std::size_t>(entry)];
  // One frame, two names: the expanded reporter and the function it was expanded into. The first
  // position is that of the fatal_report call, the second that of the call which was expanded.
  ASSERT_EQ(chain.functions.size(), 2u) << report;
  EXPECT_NE(chain.functions[0].find("wexmoor::(anonymous namespace)::report_from_inlined_code"),
            std::string::npos)
      << report;
  EXPECT_NE(chain.functions[1].find("wexmoor::(anonymous namespace)::call_inlined_reporter()"),
            std::string::npos)
      << report;
  ASSERT_EQ(chain.positions.size(), 2u) << report;
  EXPECT_EQ(chain.positions[0], position_in_this_file(kInlinedReportLine)) << report;
  EXPECT_EQ(chain.positions[1], position_in_this_file(kInlinedCallLine, "report_from_inlined_code"))
      << report;
}

// Recursion that keeps one real frame per level. Every level that returns has
// recursed, since the innermost one reports, which the compiler takes for endless.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] unsigned nest_and_report(unsigned depth) {
  if (depth == 0) fatal_report("deep");
  const unsigned below = nest_and_report(depth - 1);
  // Uses the result behind the call, so that the compiler can turn the recursion neither into a
  // jump that reuses the frame nor into a loop.
  asm volatile("" : : "r"(below) : "memory");
  return below + 1;
}
#pragma GCC diagnostic pop

TEST(FatalReport, DeepStackKeepsEveryFrame) {
  constexpr unsigned kDepth = 300;
  const std::string report = captured_report([] { nest_and_report(kDepth); });
  const std::vector<TraceEntry> entries = trace_entries(report);
  unsigned nested = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].number, i);
    if (entries[i].functions.front().find("nest_and_report") != std::string::npos) ++nested;
  }
  // The levels run from 300 down to 0, which makes 301 frames.
  EXPECT_EQ(nested, kDepth + 1);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().functions.front(), "_start");
}

TEST(FatalReport, TraceStyleOfTheFirstReportHoldsForTheProcess) {
  // Fixes the style at "full" even when this test runs alone; otherwise the report below would be
  // the first and would take up "0".
  captured_report([] { fatal_report("first"); });
  ASSERT_EQ(::setenv(kTraceStyleVariable, "0", 1), 0);
  const std::string later = captured_report([] { fatal_report("later"); });
  ASSERT_EQ(::setenv(kTraceStyleVariable, "full", 1), 0);
  EXPECT_NE(later.find("\nlater\nstack backtrace:\n"), std::string::npos) << later;
}

TEST(FatalReport, StillAbortsWhenStandardErrorIsClosed) {
  // Keeps the stream open under another number while descriptor 2 is closed. It is put back before
  // the outcome is checked, so a failed check leaves later tests their standard error.
  const int saved = ::dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDERR_FILENO);
  bool aborted = false;
  try {
    fatal_report("nobody reads this", "detail");
  } catch (const RunAborted&) {
    aborted = true;
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_TRUE(aborted);
}

TEST(WriteUnbuffered, WritesManyPiecesInOrderSkippingEmptyOnes) {
  std::vector<std::string> texts;
  std::vector<std::string_view> pieces;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    texts.push_back(i % 3 == 0 ? std::string()
                               : std::string(static_cast<std::size_t>(i * 97), 'a' + i % 26));
    expected += texts.back();
  }
  // The views are taken once `texts` is complete: growing the vector moves its strings, which
  // could leave earlier views pointing at their old places.
  for (const std::string& text : texts) pieces.push_back(text);
  StderrCapture capture;
  write_unbuffered(STDERR_FILENO, pieces);
  EXPECT_EQ(capture.finish(), expected);
}

// A handler that does nothing is still needed: a signal set to SIG_IGN would not interrupt a
// blocked write.
void ignore_signal(int) {}

// A slow reader on a pipe makes the writer block again and again, and a timer
// signal without SA_RESTART interrupts it there: the writes come back partial or
// fail with EINTR, and every byte must still arrive once, in order.
TEST(WriteUnbuffered, ContinuesPartialAndInterruptedWrites) {
  std::vector<std::string> texts;
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Lengths from 20,000 to 69,000 make 2,225,000 bytes in all, far more than the pipe holds at
    // once.
    texts.emplace_back(static_cast<std::size_t>(20000 + i * 1000), static_cast<char>('A' + i % 26));
    expected += texts.back();
  }
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());

  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  std::string received;
  std::thread reader([&received, read_end = pipe_ends[0]] {
    sigset_t timer_signal;
    sigemptyset(&timer_signal);
    sigaddset(&timer_signal, SIGALRM);
    // With the signal blocked in this thread, the timer's signals go to the thread that writes.
    pthread_sigmask(SIG_BLOCK, &timer_signal, nullptr);
    char buffer[8192];
    for (ssize_t got; (got = ::read(read_end, buffer, sizeof buffer)) != 0;) {
      // An error, such as an interruption before the signal was blocked, is tried again; the loop
      // ends at 0, when the write end is closed.
      if (got < 0) continue;
      received.append(buffer, static_cast<std::size_t>(got));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });

  struct sigaction interrupting {};
  interrupting.sa_handler = ignore_signal;
  struct sigaction previous {};
  // The handler has to be in place before the timer starts and until it has stopped, because
  // SIGALRM ends the process by default.
  ASSERT_EQ(::sigaction(SIGALRM, &interrupting, &previous), 0);
  const itimerval every_200us{{0, 200}, {0, 200}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every_200us, nullptr), 0);

  write_unbuffered(pipe_ends[1], pieces);

  const itimerval stopped{};
  ::setitimer(ITIMER_REAL, &stopped, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  ::close(pipe_ends[1]);
  // Returns because the write end is closed by now, which gives the reader its end of input.
  reader.join();
  ::close(pipe_ends[0]);
  EXPECT_EQ(received.size(), expected.size());
  // Compared as a truth value, so that a failure does not print megabytes of letters.
  EXPECT_TRUE(received == expected);
}

}  // namespace
}  // namespace wexmoor
