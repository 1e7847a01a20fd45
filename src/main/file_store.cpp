#include "main/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>

#include "main/temporary_file.h"
#include "main/write_all.h"
#include "support/memory.h"
#include "support/system_calls.h"
#include "support/utf8.h"

namespace wexmoor {

namespace {

std::unexpected<IoError> last_system_error() {
  return std::unexpected(IoError::system(errno));
}

// Closes a descriptor when it goes out of scope unless it was closed on purpose.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const { return descriptor_; }
  // Closes now and reports the result, which for a written file can be the
  // first sign of a failed write.
  std::expected<void, IoError> close() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR) return last_system_error();
    return {};
  }

 private:
  int descriptor_;
};

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links from `path` to the file that really receives the content,
// which need not exist yet.
std::expected<std::string, IoError> resolve_destination(std::string path) {
  constexpr int kMaxLinks = 40;  // the kernel's own limit
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return path;
      return last_system_error();
    }
    if (!S_ISLNK(status.st_mode)) return path;
    std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 256), '\0');
    for (;;) {
      const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
      if (length < 0) return last_system_error();
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        break;
      }
      target.resize(target.size() * 2);
    }
    path = (!target.empty() && target.front() == '/') ? target : directory_of(path) + "/" + target;
  }
  return std::unexpected(IoError::system(ELOOP));
}

// Writes into the file itself, as create-or-truncate does: for a destination
// that is no regular file (a device, a FIFO), and for one that replacing would
// change or cannot reach (below). A device is never made the controlling
// terminal, and anything but a regular file is never created.
std::expected<void, IoError> write_in_place(const std::string& destination,
                                            std::string_view content, bool regular) {
  const int flags = O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC | (regular ? O_CREAT : 0);
  Descriptor file(retry_on_interrupt([&] { return ::open(destination.c_str(), flags, 0666); }));
  if (file.get() < 0) return last_system_error();
  if (auto written = write_all(file.get(), content); !written) return written;
  if (regular && ::fsync(file.get()) != 0) return last_system_error();
  return file.close();
}

// A new file's mode: read and write for everyone, less the umask.
mode_t new_file_mode() {
  const mode_t umask = ::umask(0);
  ::umask(umask);
  return 0666 & ~umask;
}

// Why the atomic replacement cannot be made where create-or-truncate would
// succeed: a directory the user may not write to, a sticky directory that keeps
// another user's file, a name past the file-name limit.
bool replacement_refused(const IoError& error) {
  const int code = error.os_code();
  return code == EACCES || code == EPERM || code == ENAMETOOLONG;
}

enum class Replaced { Done, Refused };

// The new content goes to a temporary beside the destination, gets the old
// file's owner (first: a change of owner clears setuid and setgid bits) and
// mode, is flushed and renamed over the destination.
std::expected<Replaced, IoError> replace_atomically(const std::string& destination,
                                                    const struct stat* existing,
                                                    std::string_view content) {
  auto temporary = TemporaryFile::create_in(directory_of(destination));
  if (!temporary) {
    if (replacement_refused(temporary.error())) return Replaced::Refused;
    return std::unexpected(temporary.error());
  }
  const int descriptor = temporary->descriptor();
  if (existing != nullptr && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())) {
    // An unprivileged run cannot give the file another user's ownership.
    if (::fchown(descriptor, existing->st_uid, existing->st_gid) != 0) {
      if (errno == EPERM) return Replaced::Refused;
      return last_system_error();
    }
  }
  const mode_t mode = existing != nullptr ? existing->st_mode & 07777 : new_file_mode();
  if (::fchmod(descriptor, mode) != 0) return last_system_error();
  if (auto written = write_all(descriptor, content); !written)
    return std::unexpected(written.error());
  if (::fsync(descriptor) != 0) return last_system_error();
  if (auto closed = temporary->close(); !closed) return std::unexpected(closed.error());
  if (auto renamed = temporary->rename_to(destination); !renamed) {
    if (replacement_refused(renamed.error())) return Replaced::Refused;
    return std::unexpected(renamed.error());
  }
  // Make the rename itself durable; a directory that refuses fsync is no failure.
  Descriptor directory(
      ::open(directory_of(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) (void)::fsync(directory.get());
  return Replaced::Done;
}

}  // namespace

bool path_exists(const std::string& path) {
  // A path holding a zero byte names nothing the system can look up.
  if (path.find('\0') != std::string::npos) return false;
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

std::expected<std::string, IoError> read_text_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(IoError::message(ErrorKind::InvalidInput, kNulInFileNameMessage));
  }
  Descriptor file(retry_on_interrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (file.get() < 0) return last_system_error();
  std::string content;
  try {
    // Read straight into a text of the file's size, then keep reading in chunks in
    // case the file grew or its size was unknown.
    struct stat status {};
    std::size_t expected_size = 0;
    if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      expected_size = static_cast<std::size_t>(status.st_size);
    }
    std::optional<IoError> failure;
    reserve_large(content, expected_size);
    // Reads into the text's own storage without clearing it first.
    content.resize_and_overwrite(expected_size, [&](char* data, std::size_t size) {
      std::size_t filled = 0;
      while (filled < size) {
        const ssize_t count =
            retry_on_interrupt([&] { return ::read(file.get(), data + filled, size - filled); });
        if (count < 0) {
          failure = IoError::system(errno);
          break;
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
      }
      return filled;
    });
    if (failure) return std::unexpected(*failure);
    char chunk[1 << 16];
    for (;;) {
      const ssize_t count =
          retry_on_interrupt([&] { return ::read(file.get(), chunk, sizeof chunk); });
      if (count < 0) return last_system_error();
      if (count == 0) break;
      content.append(chunk, static_cast<std::size_t>(count));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::kind_only(ErrorKind::OutOfMemory));
  }
  if (!is_valid_utf8(content)) {
    return std::unexpected(IoError::message(ErrorKind::InvalidData, kInvalidUtf8Message));
  }
  return content;
}

std::expected<void, IoError> store_text_file(const std::string& path, std::string_view content) {
  const auto destination = resolve_destination(path);
  if (!destination) return std::unexpected(destination.error());
  struct stat existing {};
  const bool exists = ::stat(destination->c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return last_system_error();
  if (exists && !S_ISREG(existing.st_mode)) return write_in_place(*destination, content, false);
  // Replacing a file with several names would leave the old content under the others.
  if (exists && existing.st_nlink > 1) return write_in_place(*destination, content, true);
  const auto replaced = replace_atomically(*destination, exists ? &existing : nullptr, content);
  if (!replaced) return std::unexpected(replaced.error());
  if (*replaced == Replaced::Refused) return write_in_place(*destination, content, true);
  return {};
}

}  // namespace wexmoor
