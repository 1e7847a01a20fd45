#include "main/store/file_place.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "support/system_calls.h"

namespace wexmoor {
namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit

std::unexpected<IoError> system_error(int code) {
  return std::unexpected(IoError::system(code));
}

// Opens the directory part of `path`, looked up from `base`, and names the last
// part in it.
std::expected<FilePlace, IoError> open_parent(int base, std::string_view path) {
  if (path.empty()) return system_error(ENOENT);
  std::string_view last = path;
  while (last.size() > 1 && last.back() == '/') last.remove_suffix(1);
  const bool trailing_slash = last.size() < path.size();
  const auto slash = last.rfind('/');
  std::string directory = ".";
  if (slash != std::string_view::npos) {
    directory = slash == 0 ? "/" : std::string(last.substr(0, slash));
    last.remove_prefix(slash + 1);
  }
  Descriptor opened(retry_on_interrupt(
      [&] { return ::openat(base, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!opened.valid()) return system_error(errno);
  // Create-or-truncate never makes a directory: a name with a trailing slash,
  // or one that is a directory itself (".", "..", the root), is refused as such.
  if (trailing_slash || last.empty() || last == "." || last == "..") {
    return system_error(EISDIR);
  }
  return FilePlace{std::move(opened), std::string(last), std::nullopt};
}

// Asks the kernel to follow the link at `place` itself, so that its rules
// (protected links in sticky world-writable directories, search permission)
// decide; a link that leads nowhere yet is fine.
std::expected<void, IoError> kernel_follows(const FilePlace& place) {
  Descriptor followed(retry_on_interrupt(
      [&] { return ::openat(place.directory.get(), place.name.c_str(), O_PATH | O_CLOEXEC); }));
  if (!followed.valid() && errno != ENOENT) return system_error(errno);
  return {};
}

std::expected<std::string, IoError> read_link(int link) {
  std::string target(PATH_MAX, '\0');
  for (;;) {
    const ssize_t length =
        retry_on_interrupt([&] { return ::readlinkat(link, "", target.data(), target.size()); });
    if (length < 0) return system_error(errno);
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::expected<FilePlace, IoError> find_place(const std::string& path) {
  auto place = open_parent(AT_FDCWD, path);
  for (int hop = 0; place; ++hop) {
    Descriptor entry(retry_on_interrupt([&] {
      return ::openat(place->directory.get(), place->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (!entry.valid()) {
      if (errno == ENOENT) return place;
      return system_error(errno);
    }
    struct stat status {};
    if (retry_on_interrupt([&] { return ::fstat(entry.get(), &status); }) != 0) {
      return system_error(errno);
    }
    place->entry = status;
    if (!S_ISLNK(status.st_mode)) return place;
    if (hop == kMaxLinks) return system_error(ELOOP);
    if (auto followed = kernel_follows(*place); !followed) return std::unexpected(followed.error());
    const auto target = read_link(entry.get());
    if (!target) return std::unexpected(target.error());
    // Relative to the link's own directory; an absolute target ignores it.
    auto next = open_parent(place->directory.get(), *target);
    place = std::move(next);
  }
  return place;
}

}  // namespace wexmoor
