// The closing prompt on a terminal: any one key continues, and the terminal is
// left as it was found, whichever way the run ends. Standard input is a
// pseudo-terminal here, on purpose, where every other end-to-end test pipes it.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <optional>
#include <regex>
#include <string>

#include "helpers/files.h"
#include "terminal_run.h"

namespace wexmoor {
namespace {

using test_helpers::exited_with;
using test_helpers::killed_by;
using test_helpers::read_file;
using test_helpers::settings_text;
using test_helpers::TemporaryDirectory;
using test_helpers::TerminalRun;
using test_helpers::write_file;

constexpr std::string_view kSource = "alpha7: {reason: spam}\n";
constexpr std::string_view kStored = "0:\n  reason: spam\n  users:\n  - alpha7\n";
constexpr std::string_view kWholeOutput =
    "Welcome to Wexmoor. This program converts Corvantis indefinite bans to Ostrel's format.\n"
    "Path to Corvantis indefinite bans YAML file:\n"
    "Key: String(\"alpha7\")\nInserted 0\n"
    "\"0:\\n  reason: spam\\n  users:\\n  - alpha7\\n\"\n"
    "\"0:\\n  reason: spam\\n  users:\\n  - alpha7\\n\"\n"
    "Press any key to continue...\n";

// Settings no fixed default has, so that only the settings saved at the start
// give them back: no erase echo, no extensions, another erase key, and a VMIN
// and VTIME that the single-key mode replaces.
void unusual_settings(struct termios& settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHOE | IEXTEN);
  settings.c_cc[VERASE] = '\b';
  settings.c_cc[VMIN] = 4;
  settings.c_cc[VTIME] = 3;
}

// As a full-screen program may leave the terminal: out of line mode, where one
// read takes all that was typed, the path line and a key after it.
void out_of_line_mode(struct termios& settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
}

// Every case starts from unusual settings and waits at the closing prompt.
class SingleKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(directory_.path() / "bans.yml", kSource);
    run_.emplace(directory_.path(),
                 test_helpers::TerminalStart{.change_settings = unusual_settings});
    before_ = run_->settings_at_start();
    run_->type("bans.yml\n");
    ASSERT_TRUE(run_->wait_for_line_mode(TerminalRun::LineMode::Off))
        << "the closing prompt never left line mode";
    waiting_ = run_->settings();
  }

  void expect_settings_as_before() const {
    EXPECT_EQ(settings_text(run_->settings()), settings_text(before_));
  }

  TemporaryDirectory directory_;
  std::optional<TerminalRun> run_;
  struct termios before_ {};
  struct termios waiting_ {};  // as the terminal was once line mode was off
};

TEST_F(SingleKeyTest, WaitsWithOnlyLineModeAndEchoOff) {
  struct termios expected = before_;  // signals stay on, and every other setting
  expected.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  expected.c_cc[VMIN] = 1;
  expected.c_cc[VTIME] = 0;
  EXPECT_EQ(settings_text(waiting_), settings_text(expected));
  run_->type("x");
  EXPECT_EQ(run_->wait_for_end(), exited_with(0)) << run_->err();
}

TEST_F(SingleKeyTest, OneKeyWithoutLineFeedEndsTheRun) {
  run_->type("x");
  EXPECT_EQ(run_->wait_for_end(), exited_with(0)) << run_->err();
  EXPECT_EQ(run_->out(), kWholeOutput);
  EXPECT_EQ(run_->err(), "");
  EXPECT_EQ(read_file(directory_.path() / "indefbans.yml"), kStored);
  expect_settings_as_before();
}

TEST_F(SingleKeyTest, ArrowKeyEndsTheRunAndLeavesNothingForTheShell) {
  run_->type("\x1b[A");
  EXPECT_EQ(run_->wait_for_end(), exited_with(0)) << run_->err();
  expect_settings_as_before();
  EXPECT_EQ(run_->unread_input(), "");
  EXPECT_TRUE(run_->input_discarded()) << "the settings came back without TCSAFLUSH";
}

// Out of line mode only a hang-up ends the input, and end of input counts as
// the key. The kernel resets a hung-up terminal's settings and refuses to set
// them, so what the run gives back cannot be seen here.
TEST_F(SingleKeyTest, HangUpWhileWaitingEndsTheRunAsEndOfInputDoes) {
  if (!run_->hang_up()) GTEST_SKIP() << "hanging up a terminal takes CAP_SYS_ADMIN";
  EXPECT_EQ(run_->wait_for_end(), exited_with(0)) << run_->err();
  EXPECT_EQ(run_->out(), kWholeOutput);
  EXPECT_EQ(run_->err(), "");
}

// With the terminal's other side closed, the waiting read fails; nothing is
// left to show the settings on.
TEST_F(SingleKeyTest, TerminalGoneWhileReadingEndsTheRunWithTheReadReport) {
  ASSERT_TRUE(run_->wait_until_reading());
  run_->close_terminal();
  EXPECT_EQ(run_->wait_for_end(), exited_with(101));
  EXPECT_EQ(run_->out(), kWholeOutput);
  EXPECT_TRUE(std::regex_search(
      run_->err(), std::regex(R"(^\nthread 'main' failed at src/main/dialogue\.cpp:\d+:\d+:\n)"
                              R"(Unable to read the final key press: Os \{ code: 5, kind: )"
                              R"(Uncategorized, message: "Input/output error" \}\n)"
                              R"(stack backtrace:\n)")))
      << run_->err();
}

TEST_F(SingleKeyTest, CtrlCWhileWaitingEndsTheRunBySigintWithTheTerminalRestored) {
  run_->type("\x03");  // the terminal's interrupt key, still live
  EXPECT_EQ(run_->wait_for_end(), killed_by(SIGINT));
  expect_settings_as_before();
}

// Inherits the fixture's SetUp, so each signal gets a new run that already waits at the prompt.
class EndingSignalTest : public SingleKeyTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalTest, EndsTheRunBySignalWithTheTerminalRestored) {
  run_->signal_program(GetParam());
  EXPECT_EQ(run_->wait_for_end(), killed_by(GetParam()));
  expect_settings_as_before();
}

INSTANTIATE_TEST_SUITE_P(InterruptHangUpQuitTerminate, EndingSignalTest,
                         ::testing::Values(SIGINT, SIGHUP, SIGQUIT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST_F(SingleKeyTest, CtrlZGivesTheTerminalBackUntilTheRunContinues) {
  run_->type("\x1a");  // the terminal's suspend key
  ASSERT_TRUE(run_->wait_until_stopped());
  expect_settings_as_before();
  run_->continue_program();
  ASSERT_TRUE(run_->wait_for_line_mode(TerminalRun::LineMode::Off));
  run_->type("x");
  EXPECT_EQ(run_->wait_for_end(), exited_with(0)) << run_->err();
  expect_settings_as_before();
}

// On a terminal, a key the reader already holds can only have come with the
// path line in one read, out of line mode.
TEST(TypedAheadKeyTest, IsTakenWithoutTouchingTheTerminal) {
  TemporaryDirectory directory;
  write_file(directory.path() / "bans.yml", kSource);
  TerminalRun run(directory.path(),
                  {.change_settings = out_of_line_mode, .typed_ahead = "bans.yml\nx"});
  EXPECT_EQ(run.wait_for_end(), exited_with(0)) << run.err();
  EXPECT_EQ(run.out(), kWholeOutput);
  EXPECT_EQ(run.err(), "");
  EXPECT_EQ(read_file(directory.path() / "indefbans.yml"), kStored);
  EXPECT_EQ(settings_text(run.settings()), settings_text(run.settings_at_start()));
  EXPECT_FALSE(run.input_discarded()) << "the settings were changed and set back";
}

}  // namespace
}  // namespace wexmoor
