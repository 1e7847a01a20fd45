#include "main/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>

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

struct TemporaryFile {
  std::string path;
  int descriptor;
};

// Creates a fresh file beside `destination`; the mode passed to open makes a new
// file's permissions follow the umask.
std::expected<TemporaryFile, IoError> create_temporary_beside(const std::string& destination) {
  const std::string base = destination + ".tmp-" + std::to_string(::getpid()) + "-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = base + std::to_string(attempt);
    const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) return TemporaryFile{std::move(candidate), descriptor};
    if (errno != EEXIST) return last_system_error();
  }
  return std::unexpected(IoError::system(EEXIST));
}

std::expected<void, IoError> write_and_replace(const TemporaryFile& temporary,
                                               const std::string& destination,
                                               std::string_view content) {
  Descriptor file(temporary.descriptor);
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0) {
    if (::fchmod(file.get(), existing.st_mode & 07777) != 0) return last_system_error();
    // Keep the owner too where we may; an unprivileged run cannot and need not.
    if (::fchown(file.get(), existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
      return last_system_error();
    }
  } else if (errno != ENOENT) {
    return last_system_error();
  }
  if (auto written = write_all(file.get(), content); !written) return written;
  if (::fsync(file.get()) != 0) return last_system_error();
  if (auto closed = file.close(); !closed) return closed;
  if (::rename(temporary.path.c_str(), destination.c_str()) != 0) return last_system_error();
  // Make the rename itself durable; a directory that refuses fsync is no failure.
  const int directory =
      ::open(directory_of(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    ::fsync(directory);
    ::close(directory);
  }
  return {};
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
  const auto temporary = create_temporary_beside(*destination);
  if (!temporary) return std::unexpected(temporary.error());
  auto stored = write_and_replace(*temporary, *destination, content);
  if (!stored) ::unlink(temporary->path.c_str());
  return stored;
}

}  // namespace wexmoor
