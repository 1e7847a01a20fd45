// The single-key mode on a pseudo-terminal of the test's own, in process: what
// it leaves queued when it ends.

#include "main/console/single_key_mode.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

#include "helpers/polling.h"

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

}  // namespace
}  // namespace wexmoor
