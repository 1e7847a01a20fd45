#include "terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "helpers/polling.h"

namespace wexmoor::test_helpers {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

struct Streams {
  int terminal;
  int out;
  int err;
};

// The program's process: a process group of its own, made the terminal's
// foreground group (with SIGTTOU held back, as a shell does it), then wexmoor.
[[noreturn]] void exec_program(const std::filesystem::path& directory, Streams streams) {
  // The new group's id equals the process id, which is why getpid() can name the group in
  // tcsetpgrp below.
  if (::setpgid(0, 0) != 0) ::_exit(120);
  // The new group is still in the background here, and changing the foreground group from there
  // raises SIGTTOU, which would stop the process. The old mask is put back because the program
  // inherits it.
  sigset_t terminal_output;
  sigset_t previous;
  ::sigemptyset(&terminal_output);
  ::sigaddset(&terminal_output, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &terminal_output, &previous);
  if (::tcsetpgrp(streams.terminal, ::getpid()) != 0) ::_exit(121);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (::chdir(directory.c_str()) != 0) ::_exit(122);
  // Ended by SIGQUIT, the program leaves no core file.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::dup2(streams.terminal, 0);
  ::dup2(streams.out, 1);
  ::dup2(streams.err, 2);
  ::execl(WEXMOOR_BINARY, "wexmoor", static_cast<char*>(nullptr));
  ::_exit(127);
}

// The session leader: takes the terminal as its controlling terminal, starts the
// program, and tells the test the program's id and then its wait status whole,
// so that an exit with 128 plus a signal's number is not taken for that signal.
// As the program's parent in the same session it keeps the program's group from
// being orphaned, so that Ctrl-Z can stop it.
[[noreturn]] void lead_session(const std::filesystem::path& directory, Streams streams,
                               int report) {
  if (::setsid() < 0 || ::ioctl(streams.terminal, TIOCSCTTY, 0) != 0) ::_exit(123);
  const pid_t program = ::fork();
  if (program < 0) ::_exit(124);
  if (program == 0) exec_program(directory, streams);
  // A hang-up signals the session leader alone; this one must stay to report.
  ::signal(SIGHUP, SIG_IGN);
  if (::write(report, &program, sizeof program) != sizeof program) ::_exit(125);
  int status = 0;
  while (::waitpid(program, &status, 0) < 0) {
    if (errno != EINTR) ::_exit(126);
  }
  if (::write(report, &status, sizeof status) != sizeof status) ::_exit(125);
  ::_exit(0);
}

std::string ending_of(int wait_status) {
  if (WIFEXITED(wait_status)) return exited_with(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return killed_by(WTERMSIG(wait_status));
  return "wait status " + std::to_string(wait_status);
}

}  // namespace

TerminalRun::TerminalRun(const std::filesystem::path& directory, const TerminalStart& start) {
  check(::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0, "openpty");
  prepare_terminal(start);
  start_program(directory);
}

void TerminalRun::prepare_terminal(const TerminalStart& start) {
  // In packet mode the test's side learns of every flush of the input.
  const int on = 1;
  check(::ioctl(master_, TIOCPKT, &on) == 0, "TIOCPKT");
  if (start.change_settings != nullptr) {
    struct termios changed = settings();
    start.change_settings(changed);
    check(::tcsetattr(slave_, TCSANOW, &changed) == 0, "tcsetattr");
  }
  settings_at_start_ = settings();
  if (start.typed_ahead.empty()) return;
  type(start.typed_ahead);
  check(poll_until([&] {
          int queued = 0;
          return ::ioctl(slave_, FIONREAD, &queued) == 0 &&
                 static_cast<std::size_t>(queued) == start.typed_ahead.size();
        }),
        "typed ahead");
}

void TerminalRun::start_program(const std::filesystem::path& directory) {
  const int out = ::open((captures_.path() / "stdout").c_str(), O_WRONLY | O_CREAT, 0600);
  const int err = ::open((captures_.path() / "stderr").c_str(), O_WRONLY | O_CREAT, 0600);
  int report[2];
  check(out >= 0 && err >= 0 && ::pipe2(report, O_CLOEXEC) == 0, "captures");
  leader_ = ::fork();
  check(leader_ >= 0, "fork");
  if (leader_ == 0) {
    ::close(master_);
    lead_session(directory, {slave_, out, err}, report[1]);
  }
  ::close(out);
  ::close(err);
  ::close(report[1]);
  report_ = report[0];
  check(::read(report_, &program_, sizeof program_) == sizeof program_, "program id");
}

TerminalRun::~TerminalRun() {
  kill_the_run();
  ::close(master_);
  ::close(slave_);
  ::close(report_);
}

void TerminalRun::kill_the_run() {
  if (leader_ <= 0) return;
  ::kill(program_, SIGKILL);
  ::kill(leader_, SIGKILL);
  ::waitpid(leader_, nullptr, 0);
  leader_ = -1;
}

void TerminalRun::type(std::string_view keys) {
  check(::write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()), "type");
}

struct termios TerminalRun::settings() const {
  struct termios current {};
  // On Linux the master reports the settings of its terminal.
  check(::tcgetattr(master_, &current) == 0, "tcgetattr");
  return current;
}

bool TerminalRun::wait_for_line_mode(LineMode mode) {
  return poll_until([&] { return ((settings().c_lflag & ICANON) != 0) == (mode == LineMode::On); });
}

// The program is the leader's child, not the test's, so waitpid cannot report the stop and /proc
// is read instead. The state letter follows the name in parentheses, and the last ") " is sought
// because the name may contain one itself. In "4711 (wexmoor) T" it is at 13, so the letter is at
// 15.
bool TerminalRun::wait_until_stopped() {
  const std::string stat_path = "/proc/" + std::to_string(program_) + "/stat";
  return poll_until([&] {
    const std::string stat = read_file(stat_path).value_or("");
    const auto name_end = stat.rfind(") ");
    return name_end != std::string::npos && stat.size() > name_end + 2 && stat[name_end + 2] == 'T';
  });
}

bool TerminalRun::wait_until_reading() {
  const std::string syscall_path = "/proc/" + std::to_string(program_) + "/syscall";
  // The number of the call the program is blocked in, then its first argument.
  const std::string reading_input = std::to_string(SYS_read) + " 0x0 ";
  return poll_until(
      [&] { return read_file(syscall_path).value_or("").starts_with(reading_input); });
}

void TerminalRun::continue_program() {
  signal_program(SIGCONT);
}

void TerminalRun::signal_program(int signal_number) {
  ::kill(program_, signal_number);
}

std::string TerminalRun::wait_for_end() {
  int leader_status = 0;
  const bool ended =
      poll_until([&] { return ::waitpid(leader_, &leader_status, WNOHANG) == leader_; });
  if (!ended) {
    // Killed, so that a program still reading the terminal keeps no lock on it.
    kill_the_run();
    return "still running";
  }
  leader_ = -1;
  int status = 0;
  if (::read(report_, &status, sizeof status) != sizeof status) {
    return "no wait status: the session leader ended by " + ending_of(leader_status);
  }
  return ending_of(status);
}

// Leaves line mode for a moment, since bytes without a line feed could not be read in it. VMIN and
// VTIME of 0 make the read return at once even when nothing waits. It takes at most 64 bytes and
// removes them from the terminal.
std::string TerminalRun::unread_input() {
  struct termios saved = settings();
  struct termios polling = saved;
  polling.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  polling.c_cc[VMIN] = 0;
  polling.c_cc[VTIME] = 0;
  check(::tcsetattr(slave_, TCSANOW, &polling) == 0, "tcsetattr");
  char bytes[64];
  const ssize_t count = ::read(slave_, bytes, sizeof bytes);
  ::tcsetattr(slave_, TCSANOW, &saved);
  return std::string(bytes, count > 0 ? static_cast<std::size_t>(count) : 0);
}

bool TerminalRun::input_discarded() {
  bool discarded = false;
  pollfd output{master_, POLLIN, 0};
  char packet[4096];
  while (::poll(&output, 1, 0) == 1 && (output.revents & POLLIN) != 0) {
    const ssize_t count = ::read(master_, packet, sizeof packet);
    if (count <= 0) break;
    // A packet of data starts with TIOCPKT_DATA (0); any other is one status byte.
    if ((packet[0] & TIOCPKT_FLUSHREAD) != 0) discarded = true;
  }
  return discarded;
}

bool TerminalRun::hang_up() {
  return ::ioctl(slave_, TIOCVHANGUP) == 0;
}

void TerminalRun::close_terminal() {
  ::close(master_);
  master_ = -1;
}

std::string TerminalRun::out() const {
  return read_file(captures_.path() / "stdout").value_or("");
}

std::string TerminalRun::err() const {
  return read_file(captures_.path() / "stderr").value_or("");
}

std::string exited_with(int exit_status) {
  return "exit " + std::to_string(exit_status);
}

std::string killed_by(int signal_number) {
  const char* name = ::sigabbrev_np(signal_number);
  return "signal " + (name ? std::string(name) : std::to_string(signal_number));
}

std::string settings_text(const struct termios& settings) {
  std::ostringstream text;
  text << std::hex << "iflag " << settings.c_iflag << ", oflag " << settings.c_oflag << ", cflag "
       << settings.c_cflag << ", lflag " << settings.c_lflag << ", cc";
  for (const cc_t c : settings.c_cc) text << ' ' << static_cast<unsigned>(c);
  text << std::dec << ", speeds " << ::cfgetispeed(&settings) << ' ' << ::cfgetospeed(&settings);
  return text.str();
}

}  // namespace wexmoor::test_helpers
