#include "main/temporary_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace wexmoor {
namespace {

// Ctrl-C, a hang-up and a termination end the run; each would otherwise leave
// a temporary of up to the output's size behind, which no later run removes.
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGHUP, SIGTERM};

// The one temporary a run has at a time, for the signal handler: a handler can
// reach nothing but process-wide state, and may only make async-signal-safe
// calls, so the path is a fixed buffer.
char removal_path[PATH_MAX];
volatile std::sig_atomic_t removal_armed = 0;
std::array<struct sigaction, kEndingSignals.size()> previous_actions;

extern "C" void remove_temporary_and_end(int signal_number) {
  if (removal_armed != 0) (void)::unlink(removal_path);
  // The handler was installed with SA_RESETHAND: the signal's default action is
  // back, and the raised signal arrives once the handler returns.
  (void)::raise(signal_number);
}

sigset_t ending_signal_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal_number : kEndingSignals) ::sigaddset(&set, signal_number);
  return set;
}

// Holds the ending signals back while the removal state changes.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    const sigset_t set = ending_signal_set();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~EndingSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// A signal the run ignores (as under nohup) stays ignored; one with a handler
// of someone else's keeps it.
void arm_removal(const std::string& path) {
  std::memcpy(removal_path, path.c_str(), path.size() + 1);
  removal_armed = 1;
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_end;
  action.sa_flags = SA_RESETHAND;
  ::sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler == SIG_DFL &&
        (previous_actions[i].sa_flags & SA_SIGINFO) == 0) {
      ::sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
}

void disarm_removal() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &previous_actions[i], nullptr);
  }
  removal_armed = 0;
}

}  // namespace

std::expected<TemporaryFile, IoError> TemporaryFile::create_in(const std::string& directory) {
  std::string path = directory + "/.wexmoor-XXXXXX";
  if (path.size() >= sizeof removal_path) return std::unexpected(IoError::system(ENAMETOOLONG));
  const EndingSignalsBlocked blocked;
  // mkostemp makes the name unpredictable and the file 0600.
  const int descriptor = ::mkostemp(path.data(), O_CLOEXEC);
  if (descriptor < 0) return std::unexpected(IoError::system(errno));
  TemporaryFile file(std::move(path), descriptor);
  file.pending_ = true;
  arm_removal(file.path_);
  return file;
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      pending_(std::exchange(other.pending_, false)) {}

TemporaryFile::~TemporaryFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  remove();
}

void TemporaryFile::remove() noexcept {
  if (!pending_) return;
  const EndingSignalsBlocked blocked;
  (void)::unlink(path_.c_str());
  pending_ = false;
  disarm_removal();
}

std::expected<void, IoError> TemporaryFile::close() {
  const int descriptor = std::exchange(descriptor_, -1);
  // Linux frees the descriptor even when close reports EINTR: no retry.
  if (::close(descriptor) != 0 && errno != EINTR) return std::unexpected(IoError::system(errno));
  return {};
}

std::expected<void, IoError> TemporaryFile::rename_to(const std::string& destination) {
  const EndingSignalsBlocked blocked;
  if (::rename(path_.c_str(), destination.c_str()) != 0) {
    return std::unexpected(IoError::system(errno));
  }
  pending_ = false;
  disarm_removal();
  return {};
}

}  // namespace wexmoor
