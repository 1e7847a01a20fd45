// The closing prompt on a terminal: any one key continues, and the terminal is
// left as it was found, whichever way the run ends. Standard input is a
// pseudo-terminal here, on purpose, where every other end-to-end test pipes it.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <optional>
#include <string>

#include "helpers/files.h"
#include "terminal_run.h"

namespace wexmoor {
namespace {

using test_helpers::exited_with;
using test_helpers::killed_by;
using test_helpers::same_settings;
using test_helpers::TemporaryDirectory;
using test_helpers::TerminalRun;
using test_helpers::write_file;

constexpr std::string_view kClosing = "Press any key to continue...\n";

class SingleKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(directory_.path() / "bans.yml", "alpha7: {reason: spam}\n");
    run_.emplace(directory_.path());
    before_ = run_->settings();
    run_->type("bans.yml\n");
    ASSERT_TRUE(run_->wait_for_line_mode(false)) << "the closing prompt never left line mode";
  }

  TemporaryDirectory directory_;
  std::optional<TerminalRun> run_;
  struct termios before_ {};
};

TEST_F(SingleKeyTest, OneKeyWithoutLineFeedEndsTheRun) {
  run_->type("x");
  EXPECT_EQ(run_->wait_for_end(), exited_with(0)) << run_->err();
  EXPECT_TRUE(run_->out().ends_with(kClosing));
  EXPECT_EQ(run_->err(), "");
  EXPECT_TRUE(same_settings(run_->settings(), before_));
}

TEST_F(SingleKeyTest, ArrowKeyEndsTheRunAndLeavesNothingForTheShell) {
  run_->type("\x1b[A");
  EXPECT_EQ(run_->wait_for_end(), exited_with(0)) << run_->err();
  EXPECT_TRUE(same_settings(run_->settings(), before_));
  EXPECT_EQ(run_->unread_input(), "");
}

TEST_F(SingleKeyTest, CtrlCWhileWaitingEndsTheRunBySigintWithTheTerminalRestored) {
  run_->type("\x03");  // the terminal's interrupt key, still live
  EXPECT_EQ(run_->wait_for_end(), killed_by(SIGINT));
  EXPECT_TRUE(same_settings(run_->settings(), before_));
}

class EndingSignalTest : public SingleKeyTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalTest, EndsTheRunBySignalWithTheTerminalRestored) {
  run_->signal_program(GetParam());
  EXPECT_EQ(run_->wait_for_end(), killed_by(GetParam()));
  EXPECT_TRUE(same_settings(run_->settings(), before_));
}

INSTANTIATE_TEST_SUITE_P(InterruptHangUpQuitTerminate, EndingSignalTest,
                         ::testing::Values(SIGINT, SIGHUP, SIGQUIT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST_F(SingleKeyTest, CtrlZGivesTheTerminalBackUntilTheRunContinues) {
  run_->type("\x1a");  // the terminal's suspend key
  ASSERT_TRUE(run_->wait_until_stopped());
  EXPECT_TRUE(same_settings(run_->settings(), before_));
  run_->continue_program();
  ASSERT_TRUE(run_->wait_for_line_mode(false));
  run_->type("x");
  EXPECT_EQ(run_->wait_for_end(), exited_with(0)) << run_->err();
  EXPECT_TRUE(same_settings(run_->settings(), before_));
}

}  // namespace
}  // namespace wexmoor
