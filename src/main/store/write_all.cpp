/*
 * Drains a byte view into a descriptor; the shrinking view records what is left, and empty input
 * succeeds without a write.
 */
#include "main/store/write_all.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/system_calls.h"

namespace wexmoor {

std::expected<void, IoError> write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t piece = std::min(bytes.size(), kWritePieceBytes);
    const ssize_t written =
        retry_on_interrupt([&] { return ::write(descriptor, bytes.data(), piece); });
    if (written < 0) return std::unexpected(IoError::system(errno));
    if (written == 0) {
      return std::unexpected(IoError::message(ErrorKind::WriteZero, kWriteWholeBufferMessage));
    }
    // The step is the count reported, not piece: 100 of 300 bytes taken leaves 200 for the next
    // pass.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace wexmoor
