#pragma once
// The closing prompt waits for any key, not for a line: for that one read a
// terminal leaves line mode and echo, and keeps its signals, so Ctrl-C still
// interrupts. Its own settings come back on every way out: after the key, at end
// of input, on a read error, and when Ctrl-C, Ctrl-\, a hang-up or a termination
// ends the run while it waits (the signal then ends the run as it would have).
// Ctrl-Z gives the settings back before the run stops; the run takes the
// terminal again when it continues.

namespace wexmoor {

class SingleKeyMode {
 public:
  // Switches the terminal at `descriptor` to single-key mode. Changes nothing when
  // `descriptor` is no terminal or its settings cannot be read or set.
  explicit SingleKeyMode(int descriptor);
  // Restores the saved settings and drops input still queued, such as the rest
  // of an arrow key's bytes, so that it is not left for the shell.
  ~SingleKeyMode();
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;

 private:
  bool active_ = false;
};

}  // namespace wexmoor
