#pragma once
// Runs the real wexmoor binary with a pseudo-terminal as its standard input, as
// the foreground job of a session of its own, so that the terminal's keys reach
// it as they would under a shell: Ctrl-C as SIGINT, Ctrl-Z as SIGTSTP. Standard
// output and standard error go to files.

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "helpers/files.h"

namespace wexmoor::test_helpers {

// How the terminal is when the program starts.
struct TerminalStart {
  // Made to the terminal's settings before the start.
  void (*change_settings)(struct termios& settings) = nullptr;
  // Typed before the start; the program starts once the terminal holds all of
  // it for a reader (so out of line mode, or ending with a line feed).
  std::string_view typed_ahead = {};
};

class TerminalRun {
 public:
  // Starts the program in `directory`.
  explicit TerminalRun(const std::filesystem::path& directory, const TerminalStart& start = {});
  ~TerminalRun();
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Types `keys` on the terminal.
  void type(std::string_view keys);
  // The terminal's settings now, and as the program found them at its start.
  struct termios settings() const;
  const struct termios& settings_at_start() const { return settings_at_start_; }
  enum class LineMode : bool { Off, On };
  // Waits until the terminal's line mode is `mode`; false when it does not
  // happen within a few seconds.
  bool wait_for_line_mode(LineMode mode);
  // Waits until the program is stopped; false when it is not within a few seconds.
  bool wait_until_stopped();
  // Waits until the program is blocked reading its standard input; false when it
  // is not within a few seconds.
  bool wait_until_reading();
  void continue_program();
  void signal_program(int signal_number);
  // Waits for the end of the program and tells how it ended, as exited_with()
  // and killed_by() put it; "still running" when it does not end within a few
  // seconds (it is then killed).
  std::string wait_for_end();
  // The bytes the terminal still holds for a reader.
  std::string unread_input();
  // Whether the terminal has thrown away input meant for a reader since the
  // start, as a change of settings with TCSAFLUSH (or an interrupt key) does.
  // Takes the program's echo out of the terminal on the way.
  bool input_discarded();
  // Hangs the terminal up, as when the line drops; false when this process may
  // not (it takes CAP_SYS_ADMIN).
  bool hang_up();
  // Closes the test's side of the terminal, as when the terminal window goes.
  // Nothing can be typed or seen on the terminal afterwards.
  void close_terminal();

  std::string out() const;
  std::string err() const;

 private:
  void prepare_terminal(const TerminalStart& start);
  void start_program(const std::filesystem::path& directory);
  void kill_the_run();

  TemporaryDirectory captures_;
  struct termios settings_at_start_ {};
  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;     // the session leader's reports: the program's id, then its wait status
  pid_t leader_ = -1;   // the session leader, which waits for the program
  pid_t program_ = -1;  // the program itself
};

// How a program ends: "exit 0", or "signal INT" when the signal ended it.
std::string exited_with(int exit_status);
std::string killed_by(int signal_number);

// The settings in every field a program can change, as text: equal texts are
// equal settings, and a difference shows where it lies.
std::string settings_text(const struct termios& settings);

}  // namespace wexmoor::test_helpers
