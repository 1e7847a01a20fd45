#pragma once
// Runs the real wexmoor binary with a pseudo-terminal as its standard input, as
// the foreground job of a session of its own, so that the terminal's keys reach
// it as they would under a shell: Ctrl-C as SIGINT, Ctrl-Z as SIGTSTP. Standard
// output and standard error go to files.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "helpers/files.h"

namespace wexmoor::test_helpers {

class TerminalRun {
 public:
  // Starts the program in `directory`.
  explicit TerminalRun(const std::filesystem::path& directory);
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Types `keys` on the terminal.
  void type(std::string_view keys);
  // The terminal's settings now.
  struct termios settings() const;
  // Waits until the terminal's line mode (ICANON) is on when `on` is true, off
  // when it is false; false when that does not happen within a few seconds.
  bool wait_for_line_mode(bool on);
  // Waits until the program is stopped; false when it is not within a few seconds.
  bool wait_until_stopped();
  void continue_program();
  void signal_program(int signal_number);
  // Waits for the end of the program and tells how it ended, as exited_with()
  // and killed_by() put it; "still running" when it does not end within a few
  // seconds (it is then killed).
  std::string wait_for_end();
  // The bytes the terminal still holds for a reader.
  std::string unread_input();

  std::string out() const;
  std::string err() const;

 private:
  TemporaryDirectory captures_;
  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;     // the session leader's reports: the program's id, then its wait status
  pid_t leader_ = -1;   // the session leader, which waits for the program
  pid_t program_ = -1;  // the program itself
};

// How a program ends: "exit 0", or "signal INT" when the signal ended it.
std::string exited_with(int exit_status);
std::string killed_by(int signal_number);

// Whether two settings are the same in every field a program can change.
bool same_settings(const struct termios& a, const struct termios& b);

}  // namespace wexmoor::test_helpers
