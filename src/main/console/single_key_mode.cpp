#include "main/console/single_key_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include "support/signals_blocked.h"
#include "support/system_calls.h"

namespace wexmoor {
namespace {

// What the signal handlers need while the terminal is switched. A handler can
// reach nothing but process-wide state, so it lives here, for the one switch a
// run makes at a time.
int terminal = -1;
struct termios saved_settings {};
struct termios single_key_settings {};
volatile std::sig_atomic_t switched = 0;

// Setting the terminal may wait for queued output to be written (TCSAFLUSH),
// and a signal can interrupt the wait.
int set_terminal(int when, const struct termios& settings) {
  return retry_on_interrupt([&] { return ::tcsetattr(terminal, when, &settings); });
}

extern "C" void restore_and_end(int signal_number) {
  if (switched != 0) (void)set_terminal(TCSAFLUSH, saved_settings);
  // Installed with SA_RESETHAND: the default action is back, and the raised
  // signal ends the run once the handler returns.
  (void)::raise(signal_number);
}

extern "C" void take_terminal_again(int) {
  const int saved_errno = errno;
  if (switched != 0) (void)set_terminal(TCSANOW, single_key_settings);
  errno = saved_errno;
}

// The shell gets its terminal back as the user left it before the run stops.
extern "C" void restore_and_stop(int) {
  const int saved_errno = errno;
  if (switched != 0) (void)set_terminal(TCSANOW, saved_settings);
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  ::sigemptyset(&stop.sa_mask);
  (void)::sigaction(SIGTSTP, &stop, &ours);
  sigset_t stop_signal;
  ::sigemptyset(&stop_signal);
  ::sigaddset(&stop_signal, SIGTSTP);
  (void)::raise(SIGTSTP);
  // The run stops here, and goes on when it is continued.
  (void)::sigprocmask(SIG_UNBLOCK, &stop_signal, nullptr);
  (void)::sigaction(SIGTSTP, &ours, nullptr);
  take_terminal_again(SIGCONT);
  errno = saved_errno;
}

// What becomes of the run after a handled signal: it goes on, or the handler
// hands the signal its default action back, which ends the run.
enum class AfterSignal : bool { RunGoesOn, RunEnds };

struct HandledSignal {
  int number;
  void (*handler)(int);
  AfterSignal after;
};

constexpr std::array<HandledSignal, 6> kHandledSignals = {{
    {SIGINT, restore_and_end, AfterSignal::RunEnds},
    {SIGQUIT, restore_and_end, AfterSignal::RunEnds},
    {SIGHUP, restore_and_end, AfterSignal::RunEnds},
    {SIGTERM, restore_and_end, AfterSignal::RunEnds},
    {SIGTSTP, restore_and_stop, AfterSignal::RunGoesOn},
    {SIGCONT, take_terminal_again, AfterSignal::RunGoesOn},
}};

std::array<struct sigaction, kHandledSignals.size()> previous_actions;

// Holds the handled signals back while the terminal and the handlers change.
constexpr std::array<int, kHandledSignals.size()> kHandledSignalNumbers = [] {
  std::array<int, kHandledSignals.size()> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = kHandledSignals[i].number;
  return numbers;
}();

class HandledSignalsBlocked : SignalsBlocked {
 public:
  HandledSignalsBlocked() : SignalsBlocked(kHandledSignalNumbers) {}
};

// A signal the run ignores (as under nohup) stays ignored; one with a handler of
// someone else's keeps it.
void install_handlers() {
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    ::sigaction(kHandledSignals[i].number, nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler != SIG_DFL ||
        (previous_actions[i].sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = kHandledSignals[i].handler;
    action.sa_flags = kHandledSignals[i].after == AfterSignal::RunEnds ? SA_RESETHAND : 0;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(kHandledSignals[i].number, &action, nullptr);
  }
}

void restore_handlers() {
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    ::sigaction(kHandledSignals[i].number, &previous_actions[i], nullptr);
  }
}

}  // namespace

SingleKeyMode::SingleKeyMode(int descriptor) {
  struct termios settings {};
  if (::tcgetattr(descriptor, &settings) != 0) return;
  const HandledSignalsBlocked blocked;
  terminal = descriptor;
  saved_settings = settings;
  single_key_settings = settings;
  single_key_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  single_key_settings.c_cc[VMIN] = 1;
  single_key_settings.c_cc[VTIME] = 0;
  install_handlers();
  if (set_terminal(TCSANOW, single_key_settings) != 0) {
    restore_handlers();
    return;
  }
  switched = 1;
  active_ = true;
}

SingleKeyMode::~SingleKeyMode() {
  if (!active_) return;
  const HandledSignalsBlocked blocked;
  (void)set_terminal(TCSAFLUSH, saved_settings);
  switched = 0;
  restore_handlers();
}

}  // namespace wexmoor
