#include "main/store/temporary_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <utility>

#include "support/signals_blocked.h"
#include "support/system_calls.h"

namespace wexmoor {
namespace {

// Ctrl-C, a hang-up and a termination end the run; each would otherwise leave
// a named temporary of up to the output's size behind, which no later run
// removes.
constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGHUP, SIGTERM};

// The one named temporary a run has at a time, for the signal handler: a
// handler can reach nothing but process-wide state, and may only make
// async-signal-safe calls, so the name is a fixed buffer beside its
// directory's descriptor.
int removal_directory = -1;
char removal_name[NAME_MAX + 1];
volatile std::sig_atomic_t removal_armed = 0;
std::array<struct sigaction, kEndingSignals.size()> previous_actions;

extern "C" void remove_temporary_and_end(int signal_number) {
  if (removal_armed != 0) {
    (void)retry_on_interrupt([] { return ::unlinkat(removal_directory, removal_name, 0); });
  }
  // The handler was installed with SA_RESETHAND: the signal's default action is
  // back, and the raised signal arrives once the handler returns.
  (void)::raise(signal_number);
}

// Holds the ending signals back while the removal state changes.
class EndingSignalsBlocked : SignalsBlocked {
 public:
  EndingSignalsBlocked() : SignalsBlocked(kEndingSignals) {}
};

// A signal the run ignores (as under nohup) stays ignored; one with a handler
// of someone else's keeps it.
void arm_removal(int directory, const std::string& name) {
  removal_directory = directory;
  std::memcpy(removal_name, name.c_str(), name.size() + 1);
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

std::unexpected<IoError> system_error(int code) {
  return std::unexpected(IoError::system(code));
}

// Names are tried until one is free; past this many, something is wrong.
constexpr int kNameAttempts = 100;

// ".wexmoor-" and six letters or digits, unpredictable where the kernel's
// randomness is ready. A taken name is only tried again (O_EXCL and linkat
// never follow or replace it), so a guessable name costs no safety.
std::string fresh_name() {
  static constexpr char kSymbols[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(bytes.size())) {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mixed =
        static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    for (auto& byte : bytes) {
      mixed = mixed * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<unsigned char>(mixed >> 56);
    }
  }
  std::string name = ".wexmoor-";
  for (const unsigned char byte : bytes) name += kSymbols[byte % (sizeof kSymbols - 1)];
  return name;
}

std::string proc_path(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

// An unnamed file gets its name through /proc, which a chroot or a container
// may lack.
bool reachable_through_proc(int descriptor) {
  struct stat file {};
  struct stat through_proc {};
  const std::string path = proc_path(descriptor);
  return retry_on_interrupt([&] { return ::fstat(descriptor, &file); }) == 0 &&
         retry_on_interrupt([&] { return ::stat(path.c_str(), &through_proc); }) == 0 &&
         file.st_dev == through_proc.st_dev && file.st_ino == through_proc.st_ino;
}

// What open gives where the kernel or the file system has no unnamed files.
bool unnamed_files_unsupported(int code) {
  return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

// The temporary keeps its own descriptor of the directory, which the signal
// handler may use while the caller's is gone.
std::expected<Descriptor, IoError> duplicate(int directory) {
  Descriptor copy(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (!copy.valid()) return system_error(errno);
  return copy;
}

}  // namespace

std::expected<TemporaryFile, IoError> TemporaryFile::create_in(int directory, mode_t mode) {
  auto unnamed = create_unnamed_in(directory, mode);
  if (!unnamed) return std::unexpected(unnamed.error());
  if (!*unnamed) return create_named_in(directory, mode);
  return std::move(**unnamed);
}

std::expected<std::optional<TemporaryFile>, IoError> TemporaryFile::create_unnamed_in(int directory,
                                                                                      mode_t mode) {
  Descriptor file(retry_on_interrupt(
      [&] { return ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
  if (!file.valid()) {
    if (unnamed_files_unsupported(errno)) return std::nullopt;
    return system_error(errno);
  }
  if (!reachable_through_proc(file.get())) return std::nullopt;
  auto own_directory = duplicate(directory);
  if (!own_directory) return std::unexpected(own_directory.error());
  return TemporaryFile(std::move(*own_directory), std::move(file), std::string());
}

std::expected<TemporaryFile, IoError> TemporaryFile::create_named_in(int directory, mode_t mode) {
  auto own_directory = duplicate(directory);
  if (!own_directory) return std::unexpected(own_directory.error());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = fresh_name();
    const EndingSignalsBlocked blocked;
    Descriptor file(retry_on_interrupt([&] {
      return ::openat(own_directory->get(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                      mode);
    }));
    if (!file.valid()) {
      if (errno == EEXIST) continue;
      return system_error(errno);
    }
    TemporaryFile temporary(std::move(*own_directory), std::move(file), std::move(name));
    temporary.pending_ = true;
    arm_removal(temporary.directory_.get(), temporary.name_);
    return temporary;
  }
  return system_error(EEXIST);
}

TemporaryFile::TemporaryFile(Descriptor directory, Descriptor file, std::string name)
    : directory_(std::move(directory)), file_(std::move(file)), name_(std::move(name)) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : directory_(std::move(other.directory_)),
      file_(std::move(other.file_)),
      name_(std::move(other.name_)),
      pending_(std::exchange(other.pending_, false)) {}

TemporaryFile::~TemporaryFile() {
  remove();
}

void TemporaryFile::remove() noexcept {
  if (!pending_) return;
  const EndingSignalsBlocked blocked;
  unlink_within(name_);
  pending_ = false;
  disarm_removal();
}

std::expected<std::string, IoError> TemporaryFile::link_under_a_fresh_name() const {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = fresh_name();
    if (link_unnamed_as(name) == 0) return name;
    if (errno != EEXIST) return system_error(errno);
  }
  return system_error(EEXIST);
}

std::expected<void, IoError> TemporaryFile::link_as(const std::string& name) {
  if (name_.empty()) {
    if (link_unnamed_as(name) != 0) return system_error(errno);
    return {};
  }
  const EndingSignalsBlocked blocked;
  if (retry_on_interrupt([&] {
        return ::renameat2(directory_.get(), name_.c_str(), directory_.get(), name.c_str(),
                           RENAME_NOREPLACE);
      }) == 0) {
    pending_ = false;
    disarm_removal();
    return {};
  }
  if (errno != EINVAL) return system_error(errno);
  return link_then_drop_own_name(name);
}

// For a file system that cannot rename without replacing (EINVAL): a hard
// link never replaces either, and the temporary's own name goes after it.
std::expected<void, IoError> TemporaryFile::link_then_drop_own_name(const std::string& name) {
  if (retry_on_interrupt([&] {
        return ::linkat(directory_.get(), name_.c_str(), directory_.get(), name.c_str(), 0);
      }) != 0) {
    return system_error(errno);
  }
  remove();
  return {};
}

int TemporaryFile::link_unnamed_as(const std::string& name) const {
  const std::string source = proc_path(file_.get());
  return retry_on_interrupt([&] {
    return ::linkat(AT_FDCWD, source.c_str(), directory_.get(), name.c_str(), AT_SYMLINK_FOLLOW);
  });
}

int TemporaryFile::rename_within(const std::string& from, const std::string& to) const {
  return retry_on_interrupt(
      [&] { return ::renameat(directory_.get(), from.c_str(), directory_.get(), to.c_str()); });
}

void TemporaryFile::unlink_within(const std::string& name) const {
  (void)retry_on_interrupt([&] { return ::unlinkat(directory_.get(), name.c_str(), 0); });
}

std::expected<void, IoError> TemporaryFile::rename_over(const std::string& name) {
  // Ending signals wait until the file is in place or gone, so an unnamed
  // file's short-lived name needs no handler: only a kill between linking and
  // renaming can leave it, and then with the complete content.
  const EndingSignalsBlocked blocked;
  if (name_.empty()) {
    const auto linked = link_under_a_fresh_name();
    if (!linked) return std::unexpected(linked.error());
    if (rename_within(*linked, name) != 0) {
      const int error = errno;
      unlink_within(*linked);
      return system_error(error);
    }
    return {};
  }
  if (rename_within(name_, name) != 0) return system_error(errno);
  pending_ = false;
  disarm_removal();
  return {};
}

}  // namespace wexmoor
