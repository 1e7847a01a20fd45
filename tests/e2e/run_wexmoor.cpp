#include "run_wexmoor.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "helpers/files.h"

namespace wexmoor::test_helpers {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

[[noreturn]] void exec_child(const RunOptions& options, int input, int output, int error) {
  if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
  ::dup2(input, 0);
  switch (options.output) {
    case StandardOutput::Closed:
      ::close(1);
      break;
    default:
      ::dup2(output, 1);
      break;
  }
  ::dup2(error, 2);
  for (const auto& [resource, bytes] : {std::pair{RLIMIT_AS, options.address_space_limit},
                                        std::pair{RLIMIT_FSIZE, options.file_size_limit}}) {
    const rlimit limit{bytes.value_or(RLIM_INFINITY), bytes.value_or(RLIM_INFINITY)};
    if (bytes && ::setrlimit(resource, &limit) != 0) ::_exit(125);
  }
  ::execl(WEXMOOR_BINARY, "wexmoor", static_cast<char*>(nullptr));
  ::_exit(127);
}

// A pipe the program writes into, and what it wrote (nothing is kept without
// a text).
struct Capture {
  int descriptor;
  std::string* text;
};

// Reads every pipe to its end, whichever the program writes into first.
void drain(std::vector<Capture> captures) {
  std::vector<pollfd> waiting;
  for (const Capture& capture : captures) waiting.push_back({capture.descriptor, POLLIN, 0});
  for (std::size_t open = captures.size(); open > 0;) {
    check(::poll(waiting.data(), waiting.size(), -1) > 0, "poll");
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].fd < 0 || waiting[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t count = ::read(waiting[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        if (captures[i].text != nullptr) {
          captures[i].text->append(buffer, static_cast<std::size_t>(count));
        }
        continue;
      }
      ::close(waiting[i].fd);
      waiting[i].fd = -1;
      --open;
    }
  }
}

// Writes the program's input into its pipe. The inputs are small; a pipe holds
// them without blocking. The program may end before reading everything (under
// a tight memory limit it may not even start): the write then fails with EPIPE,
// and the SIGPIPE it raises is held back for this thread and taken off again,
// so that it does not end the tests.
void feed(int pipe, std::string_view input) {
  sigset_t broken_pipe;
  sigset_t previous;
  ::sigemptyset(&broken_pipe);
  ::sigaddset(&broken_pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &broken_pipe, &previous);
  while (!input.empty()) {
    const ssize_t written = ::write(pipe, input.data(), input.size());
    if (written <= 0) break;
    input.remove_prefix(static_cast<std::size_t>(written));
  }
  const timespec no_wait{};
  while (::sigtimedwait(&broken_pipe, nullptr, &no_wait) == SIGPIPE) {
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

RunResult run_wexmoor(const RunOptions& options) {
  TemporaryDirectory captures;
  const auto out_path = captures.path() / "stdout";

  // Every descriptor is closed on exec, but where it is made standard input,
  // output or error: a program started from another thread at the same time
  // must not hold this one's pipes open.
  int input_pipe[2];
  check(::pipe2(input_pipe, O_CLOEXEC) == 0, "pipe");
  int output = -1;
  int reader_gone[2] = {-1, -1};
  int output_pipe[2] = {-1, -1};
  int error_pipe[2] = {-1, -1};
  check(::pipe2(error_pipe, O_CLOEXEC) == 0, "pipe");
  switch (options.output) {
    case StandardOutput::DeviceFull: {
      // A private node of the full device, never the system's own.
      const auto device = captures.path() / "full";
      check(::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 7)) == 0, "mknod (needs root)");
      output = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
      break;
    }
    case StandardOutput::ReaderGone:
      check(::pipe2(reader_gone, O_CLOEXEC) == 0, "pipe");
      ::close(reader_gone[0]);
      output = reader_gone[1];
      break;
    case StandardOutput::Piped:
    case StandardOutput::Drained:
      check(::pipe2(output_pipe, O_CLOEXEC) == 0, "pipe");
      output = output_pipe[1];
      break;
    default:
      output = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
  }
  check(output >= 0, "open captures");

  const pid_t child = ::fork();
  check(child >= 0, "fork");
  if (child == 0) {
    ::close(input_pipe[1]);
    exec_child(options, input_pipe[0], output, error_pipe[1]);
  }
  ::close(input_pipe[0]);
  ::close(output);
  ::close(error_pipe[1]);
  feed(input_pipe[1], options.input);
  ::close(input_pipe[1]);

  RunResult result;
  std::vector<Capture> pipes = {{error_pipe[0], &result.err}};
  if (options.output == StandardOutput::Piped) pipes.push_back({output_pipe[0], &result.out});
  if (options.output == StandardOutput::Drained) pipes.push_back({output_pipe[0], nullptr});
  drain(pipes);
  int status = 0;
  check(::waitpid(child, &status, 0) == child, "waitpid");
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (options.output == StandardOutput::Captured) result.out = read_file(out_path).value_or("");
  return result;
}

std::string fixture(const std::string& name) {
  auto content = read_file(std::filesystem::path(WEXMOOR_SOURCE_DIR) / "tests/e2e/fixtures" / name);
  check(content.has_value(), "no such fixture");
  return std::move(*content);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace wexmoor::test_helpers
