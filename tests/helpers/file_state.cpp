/*
 * Captures a directory tree as values that can be compared and printed, and sets the ACLs and
 * inode flags that tests need. tree_state() walks the tree and calls state_of() on each entry,
 * which takes the metadata from lstat() and lets the entry's kind decide what else may be read. An
 * ACL, attribute value or file content that cannot be read becomes a marker text, while a failed
 * lstat() throws. The two capability checks try the real operation on a probe entry in the given
 * directory and then remove it.
 */
#include "helpers/file_state.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <vector>

#include "helpers/files.h"

namespace wexmoor::test_helpers {
namespace {

namespace fs = std::filesystem;

// acl_free() releases ACL objects as well as the texts libacl makes of them, so one deleter serves
// both pointer types.
struct AclFree {
  void operator()(void* object) const { ::acl_free(object); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;
using AclText = std::unique_ptr<char, AclFree>;

char kind_of(mode_t mode) {
  if (S_ISREG(mode)) return '-';
  if (S_ISDIR(mode)) return 'd';
  if (S_ISLNK(mode)) return 'l';
  if (S_ISFIFO(mode)) return 'p';
  if (S_ISCHR(mode)) return 'c';
  if (S_ISBLK(mode)) return 'b';
  if (S_ISSOCK(mode)) return 's';
  return '?';
}

// Numeric ids: names would be looked up in the system's user database.
std::string acl_text(const fs::path& path, acl_type_t type) {
  const Acl acl(::acl_get_file(path.c_str(), type));
  // A file system without ACLs counts as an entry without one; other failures stay visible in the
  // comparison.
  if (!acl) return errno == ENOTSUP ? "" : "(unreadable)";
  // An ACL that says no more than the permission bits is left out, since the mode already records
  // it: "u::rw,g::r,o::-" gives an empty text.
  if (type == ACL_TYPE_ACCESS && ::acl_equiv_mode(acl.get(), nullptr) == 0) return "";
  if (type == ACL_TYPE_DEFAULT && ::acl_entries(acl.get()) <= 0) return "";
  const AclText text(
      ::acl_to_any_text(acl.get(), nullptr, ',', TEXT_NUMERIC_IDS | TEXT_ABBREVIATE));
  return text ? text.get() : "(unprintable)";
}

std::string read_attribute(const fs::path& path, const std::string& name) {
  // The call without a buffer only asks for the size; the second one fetches the bytes. Both read
  // a link's own attributes, not its target's.
  const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
  if (size < 0) return "(unreadable)";
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
  // If the second call fails, for instance because the value grew in between, the result is empty
  // rather than a run of NUL bytes.
  value.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return value;
}

std::map<std::string, std::string> attributes_of(const fs::path& path) {
  std::map<std::string, std::string> attributes;
  const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return attributes;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
  names.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  // The names come one after another, each ended by a NUL: in "user.a\0user.bc\0" the first starts
  // at 0 and the next at 6 + 1 = 7.
  for (std::size_t start = 0; start < names.size();) {
    const std::string name(names.c_str() + start);
    start += name.size() + 1;
    // These attributes are the stored form of the ACLs, which the ACL fields already hold as text.
    if (name.starts_with("system.posix_acl_")) continue;
    attributes[name] = read_attribute(path, name);
  }
  return attributes;
}

// A descriptor of a regular file or directory to ask for its flags; FIFOs
// are not waited for, links not followed.
int open_for_flags(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// None where the file system has no such flags.
unsigned inode_flags_of(const fs::path& path) {
  const int file = open_for_flags(path);
  // All bits set keeps a file that cannot be opened apart from one without flags, which gives 0.
  if (file < 0) return ~0u;
  int flags = 0;
  const bool read = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(file);
  return read ? static_cast<unsigned>(flags) : 0u;
}

EntryState state_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) throw std::system_error(errno, std::generic_category());
  EntryState state;
  state.kind = kind_of(status.st_mode);
  state.owner = status.st_uid;
  state.group = status.st_gid;
  // Drops the file type, which `kind` holds: 0100644 becomes 0644.
  state.mode = status.st_mode & 07777;
  state.links = status.st_nlink;
  state.attributes = attributes_of(path);
  // Only regular files are read, as opening a FIFO here would wait for a writer.
  if (S_ISREG(status.st_mode)) state.content = read_file(path).value_or("(unreadable)");
  if (S_ISLNK(status.st_mode)) state.content = fs::read_symlink(path).string();
  // Links are left out because acl_get_file() follows them and would report the target's ACL.
  if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
    state.acl = acl_text(path, ACL_TYPE_ACCESS);
    state.inode_flags = inode_flags_of(path);
  }
  if (S_ISDIR(status.st_mode)) state.default_acl = acl_text(path, ACL_TYPE_DEFAULT);
  return state;
}

}  // namespace

void PrintTo(const EntryState& state, std::ostream* out) {
  *out << state.kind << std::oct << state.mode << std::dec << " " << state.owner << ":"
       << state.group << " links " << state.links;
  if (!state.acl.empty()) *out << " acl " << state.acl;
  if (!state.default_acl.empty()) *out << " default " << state.default_acl;
  for (const auto& [name, value] : state.attributes) *out << " " << name << "=" << value;
  if (state.inode_flags != 0) *out << " flags 0x" << std::hex << state.inode_flags << std::dec;
  // Longer content prints as its size alone, so two states that differ only there can print alike
  // although they compare unequal.
  if (state.content.size() <= 64) {
    *out << " \"" << state.content << "\"";
  } else {
    *out << " (" << state.content.size() << " bytes)";
  }
}

std::map<std::string, EntryState> tree_state(const fs::path& directory) {
  std::map<std::string, EntryState> tree;
  // By hand: the library's recursive walk looks through links to decide
  // whether to descend, and a loop of links stops it.
  std::vector<fs::path> pending = {directory};
  // The order of the visits does not matter, as the map sorts entries by relative path. The
  // starting directory itself gets no entry.
  while (!pending.empty()) {
    const fs::path current = pending.back();
    pending.pop_back();
    for (const auto& entry : fs::directory_iterator(current)) {
      EntryState state = state_of(entry.path());
      // The kind comes from lstat(), so a link to a directory is 'l' and is not entered. This test
      // has to come before the state is moved from.
      if (state.kind == 'd') pending.push_back(entry.path());
      tree[entry.path().lexically_relative(directory).string()] = std::move(state);
    }
  }
  return tree;
}

void set_acl(const fs::path& path, const std::string& text, AclType type) {
  const Acl acl(::acl_from_text(text.c_str()));
  if (!acl) throw std::invalid_argument("ACL text: " + text);
  const acl_type_t acl_type = type == AclType::Default ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS;
  if (::acl_set_file(path.c_str(), acl_type, acl.get()) != 0) {
    throw std::system_error(errno, std::generic_category(), "acl_set_file " + path.string());
  }
}

bool supports_acls_and_attributes(const fs::path& directory) {
  const fs::path probe = directory / ".acl-probe";
  write_file(probe, "");
  // The entry for a named user cannot be expressed as permission bits, so setting it needs real
  // ACL support; such an entry also requires the mask "m::".
  const Acl acl(::acl_from_text("u::rw,u:65534:r,g::r,m::r,o::-"));
  const bool supported = acl && ::acl_set_file(probe.c_str(), ACL_TYPE_ACCESS, acl.get()) == 0 &&
                         ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return supported;
}

void add_inode_flags(const fs::path& path, unsigned flags) {
  const int file = open_for_flags(path);
  if (file < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  int value = 0;
  // Setting flags replaces the whole set, so the present ones are read first and the new ones
  // added. If the reading fails, nothing is written.
  bool set = ::ioctl(file, FS_IOC_GETFLAGS, &value) == 0;
  value |= static_cast<int>(flags);
  set = set && ::ioctl(file, FS_IOC_SETFLAGS, &value) == 0;
  // Saved before close(), which may change errno.
  const int error = errno;
  ::close(file);
  if (!set) throw std::system_error(error, std::generic_category(), "chattr " + path.string());
}

bool keeps_inode_flags(const fs::path& directory, unsigned flags, FlagsOn on) {
  const fs::path probe = directory / ".flags-probe";
  if (on == FlagsOn::Directory) {
    fs::create_directory(probe);
  } else {
    write_file(probe, "");
  }
  bool kept = false;
  try {
    add_inode_flags(probe, flags);
    // Read back because a file system may accept a flag and not keep it; every requested bit must
    // be there, so one kept out of two gives false.
    kept = (inode_flags_of(probe) & flags) == flags;
  } catch (const std::system_error&) {
  }
  // Append-only and immutable flags would keep the probe from being removed, so they come off
  // first, also after a failed attempt.
  remove_inode_flags(probe, flags);
  fs::remove(probe);
  return kept;
}

}  // namespace wexmoor::test_helpers
