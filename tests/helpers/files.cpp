#include "helpers/files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace wexmoor::test_helpers {

namespace {

// Takes append-only and immutable (chattr -ai) off the directory and
// everything in it, which keep entries or themselves from going.
void clear_protecting_flags_below(const std::filesystem::path& directory) {
  constexpr unsigned kProtecting = FS_APPEND_FL | FS_IMMUTABLE_FL;
  remove_inode_flags(directory, kProtecting);
  std::error_code ignored;
  for (auto entry = std::filesystem::recursive_directory_iterator(directory, ignored);
       entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
    const auto type = entry->symlink_status(ignored).type();
    if (type == std::filesystem::file_type::directory ||
        type == std::filesystem::file_type::regular) {
      remove_inode_flags(entry->path(), kProtecting);
    }
  }
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wexmoor-test-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so pattern must be writable and holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_.reset(new std::filesystem::path(pattern));
}

void TemporaryDirectory::Remove::operator()(std::filesystem::path* path) const {
  // A test may have taken permissions away; give them back so that all goes.
  std::error_code ignored;
  std::filesystem::permissions(*path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(*path, ignored);
  // A test may have set append-only or immutable flags, even where it failed
  // before taking them off; off they go, so that all goes.
  if (ignored) {
    clear_protecting_flags_below(*path);
    std::filesystem::remove_all(*path, ignored);
  }
  delete path;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::size_t entries_in(const std::filesystem::path& directory) {
  // The iterator leaves out "." and "..", so an empty directory gives 0.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                std::filesystem::directory_iterator()));
}

void remove_inode_flags(const std::filesystem::path& path, unsigned flags) noexcept {
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return;
  int value = 0;
  if (::ioctl(file, FS_IOC_GETFLAGS, &value) == 0 && (value & static_cast<int>(flags)) != 0) {
    value &= ~static_cast<int>(flags);
    ::ioctl(file, FS_IOC_SETFLAGS, &value);
  }
  ::close(file);
}

}  // namespace wexmoor::test_helpers
