#pragma once
// The console: line-at-a-time standard output and one buffered reader for all of
// standard input, with the single-key mode a terminal takes for the closing
// prompt (single_key_mode.h). Its lines go out through the store's write loop.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/io_error.h"

namespace wexmoor {

// Writes each line with its line feed in one write, so a question is visible before
// the program waits. A closed standard output (EBADF) counts as written; any other
// failure ends the run with "failed printing to stdout: ".
class ConsoleOutput {
 public:
  explicit ConsoleOutput(int descriptor = 1) : descriptor_(descriptor) {}
  void write_line(std::string_view text);
  // The quoted form of `text` as one line, handed over in pieces of a bounded
  // size (nothing else comes between them), so that the quoted form of a text of
  // hundreds of megabytes never exists whole in memory.
  void write_quoted_line(std::string_view text);

 private:
  void write_out(std::string_view line);

  int descriptor_;
  std::string line_;  // reused so a line costs no allocation once it has grown
};

// All reads of the run go through one buffer, so with piped input the closing read
// takes the byte right after the last answer line. A closed standard input (EBADF)
// reads as end of input.
class ConsoleInput {
 public:
  explicit ConsoleInput(int descriptor = 0) : descriptor_(descriptor) {}

  // The bytes up to and including the next line feed, or to end of input. Empty
  // only at end of input. Fails on a read error or when the line is not UTF-8.
  std::expected<std::string, IoError> read_line();
  // One byte, or nothing at end of input.
  std::expected<std::optional<std::uint8_t>, IoError> read_byte();
  // One key press: a byte typed ahead and still held, or else one byte read with
  // a terminal in single-key mode, so that any key answers at once. Anything but
  // a terminal is read as by read_byte().
  std::expected<std::optional<std::uint8_t>, IoError> read_key();

 private:
  // Refills the buffer; returns false at end of input.
  std::expected<bool, IoError> fill();

  static constexpr std::size_t kBufferSize = 8192;
  int descriptor_;
  char buffer_[kBufferSize];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace wexmoor
