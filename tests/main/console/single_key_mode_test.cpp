// The single-key mode on a pseudo-terminal of the test's own, in process: what
// it leaves queued when it ends, and how it sets the terminal where a signal
// interrupts the setting.

#include "main/console/single_key_mode.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

#include "helpers/polling.h"
#include "main/traced_calls.h"

namespace wexmoor {
namespace {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty");
    }
  }
  ~PseudoTerminal() {
    ::close(master_);
    ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int slave() const { return slave_; }
  void type(std::string_view keys) const {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("type");
    }
  }
  // The bytes a read on the terminal would get now.
  int queued_input() const {
    int count = -1;
    if (::ioctl(slave_, FIONREAD, &count) != 0) throw std::runtime_error("FIONREAD");
    return count;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// An arrow key gives three bytes and the run reads one key: the other two must
// not be left for the shell.
TEST(SingleKeyMode, EndingDiscardsTheInputStillQueued) {
  const PseudoTerminal terminal;
  {
    const SingleKeyMode mode(terminal.slave());
    struct termios switched {};
    ASSERT_EQ(::tcgetattr(terminal.slave(), &switched), 0);
    ASSERT_EQ(switched.c_lflag & ICANON, 0u) << "the mode did not leave line mode";
    terminal.type("\x1b[A");
    // Typed bytes reach the terminal's queue in their own time; once they are
    // all there, only the mode's ending can take them away.
    ASSERT_TRUE(test_helpers::poll_until([&] { return terminal.queued_input() == 3; }));
  }
  EXPECT_EQ(terminal.queued_input(), 0);
}

// Whether the mode, on a terminal of its own, leaves line mode and comes back
// to it: 0 when it does.
int switches_and_restores() {
  const PseudoTerminal terminal;
  struct termios before {};
  if (::tcgetattr(terminal.slave(), &before) != 0) return 90;
  tcflag_t during = ICANON;
  {
    const SingleKeyMode mode(terminal.slave());
    struct termios switched {};
    if (::tcgetattr(terminal.slave(), &switched) != 0) return 91;
    during = switched.c_lflag;
  }
  struct termios after {};
  if (::tcgetattr(terminal.slave(), &after) != 0) return 92;
  if ((during & ICANON) != 0) return 1;
  return after.c_lflag == before.c_lflag ? 0 : 2;
}

// Setting a terminal can be interrupted (the restore waits for queued output to
// be written): the switch (TCSETS) and the restore (TCSETSF), each interrupted
// once, are made again, and the mode still switches and still restores.
TEST(SingleKeyMode, InterruptedSettingsAreMadeAgain) {
  if (!calls_can_be_changed()) GTEST_SKIP() << "changing a traced call needs x86-64 here";
  for (const unsigned long request : {TCSETS, TCSETSF}) {
    int seen = 0;
    const auto traced = trace_child(
        switches_and_restores, failing_calls([&](const __ptrace_syscall_info& entry) {
          const bool setting = entry.entry.nr == SYS_ioctl && entry.entry.args[1] == request;
          return setting && ++seen == 1 ? EINTR : 0;
        }));
    if (!traced.traced) GTEST_SKIP() << "tracing a child is not allowed here";
    EXPECT_FALSE(traced.killed);
    EXPECT_EQ(traced.error, 0) << "request 0x" << std::hex << request << " interrupted";
    EXPECT_EQ(seen, 2) << "the interrupted setting and the one made again";
  }
}

}  // namespace
}  // namespace wexmoor
