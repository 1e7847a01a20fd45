/*
 * Writes console output through write_all and serves console input from one fixed buffer.
 * write_line and write_quoted_line build their bytes in the shared line_ and hand them to
 * write_out, which ends the run on a failed write unless the error is EBADF. read_line and
 * read_byte take the bytes between begin_ and end_ and call fill once the two meet, so what one
 * call leaves goes to the next.
 */
#include "main/console/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diagnostics/fatal_report.h"
#include "diagnostics/text_forms.h"
#include "main/console/single_key_mode.h"
#include "main/store/write_all.h"
#include "support/system_calls.h"
#include "support/utf8.h"

namespace wexmoor {

void ConsoleOutput::write_line(std::string_view text) {
  line_.assign(text);
  line_.push_back('\n');
  write_out(line_);
}

void ConsoleOutput::write_quoted_line(std::string_view text) {
  // Counts source bytes, before quoting: 600,000 ASCII bytes go out as 262,144, 262,144 and
  // 75,712.
  constexpr std::size_t kPieceBytes = std::size_t{1} << 18;
  line_.assign(1, '"');
  std::size_t at = 0;
  while (text.size() - at > kPieceBytes) {
    // Cut between characters: the quoted form decides each character alone.
    std::size_t end = at + kPieceBytes;
    while (end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (end == at) end = at + kPieceBytes;  // not UTF-8: any cut will do
    append_quoted_inner(line_, text.substr(at, end - at));
    write_out(line_);
    line_.clear();
    at = end;
  }
  append_quoted_inner(line_, text.substr(at));
  line_ += "\"\n";
  write_out(line_);
  // clear() and assign() keep the capacity, so a buffer grown past 512 KiB is given up here.
  if (line_.capacity() > 2 * kPieceBytes) line_ = std::string();
}

void ConsoleOutput::write_out(std::string_view line) {
  const auto written = write_all(descriptor_, line);
  if (!written && written.error().os_code() != EBADF) {
    fatal_report("failed printing to stdout: " + written.error().text());
  }
}

// Overwrites the buffer from its start, so unread bytes would be lost unless begin_ equals end_.
std::expected<bool, IoError> ConsoleInput::fill() {
  const ssize_t count =
      retry_on_interrupt([&] { return ::read(descriptor_, buffer_, kBufferSize); });
  if (count > 0) {
    begin_ = 0;
    end_ = static_cast<std::size_t>(count);
    return true;
  }
  if (count == 0) return false;
  if (errno == EBADF) return false;
  return std::unexpected(IoError::system(errno));
}

std::expected<std::string, IoError> ConsoleInput::read_line() {
  std::string line;
  for (;;) {
    if (begin_ == end_) {
      const auto more = fill();
      if (!more) return std::unexpected(more.error());
      // A last line without a line feed is still returned.
      if (!*more) break;
    }
    const char* start = buffer_ + begin_;
    const std::size_t available = end_ - begin_;
    const void* newline = std::memchr(start, '\n', available);
    const std::size_t taken =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1
                : available;
    line.append(start, taken);
    begin_ += taken;
    if (newline) break;
  }
  // Checked on the whole line, since a character may be split between two fills.
  if (!is_valid_utf8(line)) {
    return std::unexpected(IoError::message(ErrorKind::InvalidData, kInvalidUtf8Message));
  }
  return line;
}

std::expected<std::optional<std::uint8_t>, IoError> ConsoleInput::read_byte() {
  if (begin_ == end_) {
    const auto more = fill();
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::optional<std::uint8_t>{};
  }
  return std::optional<std::uint8_t>{static_cast<std::uint8_t>(buffer_[begin_++])};
}

std::expected<std::optional<std::uint8_t>, IoError> ConsoleInput::read_key() {
  if (begin_ != end_) return read_byte();
  // Stays in scope until read_byte has returned, so the terminal is restored only after the read.
  const SingleKeyMode single_key(descriptor_);
  return read_byte();
}

}  // namespace wexmoor
