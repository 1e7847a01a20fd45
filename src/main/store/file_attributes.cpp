#include "main/store/file_attributes.h"

#include <acl/libacl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/system_calls.h"

namespace wexmoor {
namespace {

// The steps below fail with the error number; only the whole copy decides
// which numbers mean "not possible".
using Step = std::expected<void, int>;

std::unexpected<int> last_error() {
  return std::unexpected(errno);
}

// A step that is one call, made again where a signal interrupts it.
template <typename Call>
Step step(Call&& call) {
  if (retry_on_interrupt(call) != 0) return last_error();
  return {};
}

// The run may not read or give the attribute, or the file system cannot hold
// it: a limit of this run, not a failure.
bool not_possible(int code) {
  return code == EPERM || code == EACCES || code == ENOTSUP;
}

Step copy_owner(const struct stat& from, int to) {
  // Compared with what the new file got: it may already have the run's group
  // or, in a setgid directory, the directory's.
  struct stat got {};
  if (auto read = step([&] { return ::fstat(to, &got); }); !read) return read;
  if (got.st_uid == from.st_uid && got.st_gid == from.st_gid) return {};
  return step([&] { return ::fchown(to, from.st_uid, from.st_gid); });
}

// After the owner: a change of owner clears setuid and setgid bits.
Step copy_mode(const struct stat& from, int to) {
  return step([&] { return ::fchmod(to, from.st_mode & 07777); });
}

struct AclFree {
  void operator()(void* acl) const { ::acl_free(acl); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclFree>;

// Whether the file has an access ACL beyond its mode; a file system without
// ACLs has none.
std::expected<bool, int> has_acl(int file) {
  const int extended = retry_on_interrupt([&] { return ::acl_extended_fd(file); });
  if (extended >= 0) return extended == 1;
  if (errno == ENOTSUP) return false;
  return last_error();
}

// After the mode, which would otherwise narrow the ACL's mask.
Step copy_acl(int from, mode_t mode, int to) {
  const auto from_has = has_acl(from);
  if (!from_has) return std::unexpected(from_has.error());
  Acl acl;
  if (*from_has) {
    acl.reset(retry_on_interrupt([&] { return ::acl_get_fd(from); }));
  } else {
    // The new file may have inherited its directory's default ACL; an ACL
    // equal to the mode is how the kernel is told to drop it.
    const auto to_has = has_acl(to);
    if (!to_has) return std::unexpected(to_has.error());
    if (!*to_has) return {};
    acl.reset(::acl_from_mode(mode));
  }
  if (!acl) return last_error();
  return step([&] { return ::acl_set_fd(to, acl.get()); });
}

// Copied by copy_acl, or bound to the old content, which writing the file
// drops under create-or-truncate too.
bool copied_elsewhere_or_bound_to_content(std::string_view name) {
  return name.starts_with("system.posix_acl_") || name == "security.capability" ||
         name == "security.ima" || name == "security.evm";
}

// Asks for the size, then reads; asks again if the value grew in between.
template <typename Read>
std::expected<std::string, int> read_sized(Read&& read) {
  for (;;) {
    const ssize_t size = retry_on_interrupt([&] { return read(nullptr, 0); });
    if (size < 0) return last_error();
    if (size == 0) return std::string();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t length = retry_on_interrupt([&] { return read(bytes.data(), bytes.size()); });
    if (length >= 0) {
      bytes.resize(static_cast<std::size_t>(length));
      return bytes;
    }
    if (errno != ERANGE) return last_error();
  }
}

// The names, each ended by a zero byte; none where the file system has none.
std::expected<std::string, int> attribute_names(int file) {
  auto names =
      read_sized([&](char* data, std::size_t size) { return ::flistxattr(file, data, size); });
  if (!names && names.error() == ENOTSUP) return std::string();
  return names;
}

Step copy_attribute(int from, const char* name, int to) {
  const auto value =
      read_sized([&](char* data, std::size_t size) { return ::fgetxattr(from, name, data, size); });
  if (!value) {
    if (value.error() == ENODATA) return {};  // removed since it was listed
    return std::unexpected(value.error());
  }
  return step([&] { return ::fsetxattr(to, name, value->data(), value->size(), 0); });
}

Step copy_extended_attributes(int from, int to) {
  const auto names = attribute_names(from);
  if (!names) return std::unexpected(names.error());
  for (std::size_t start = 0; start < names->size();) {
    const char* name = names->c_str() + start;
    const std::string_view view(name);
    start += view.size() + 1;
    if (copied_elsewhere_or_bound_to_content(view)) continue;
    if (auto copied = copy_attribute(from, name, to); !copied) return copied;
  }
  return {};
}

// The flags of chattr(1) that a user sets on a file, less append-only and
// immutable and those the file system keeps for itself.
constexpr unsigned kUserFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                                FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                                FS_DIRSYNC_FL | FS_TOPDIR_FL | FS_NOCOW_FL | FS_DAX_FL |
                                FS_PROJINHERIT_FL | FS_CASEFOLD_FL;
// How the data is laid out on the disk.
constexpr unsigned kLayoutFlags = FS_NOCOW_FL | FS_COMPR_FL | FS_NOCOMP_FL;

// The flags `to` is to have after `stage`: its own beyond the user's, and of
// the user's those of `from` the stage gives; until the content is written,
// also those both already have.
unsigned flags_after(FlagsStage stage, unsigned from, unsigned to) {
  const unsigned own = to & ~kUserFlags;
  if (stage == FlagsStage::ContentWritten) return own | (from & kUserFlags);
  return own | (from & kLayoutFlags) | (from & to & kUserFlags);
}

}  // namespace

std::expected<AttributeCopy, IoError> copy_attributes(int from, const struct stat& from_status,
                                                      int to) {
  auto copied = copy_owner(from_status, to);
  if (copied) copied = copy_mode(from_status, to);
  if (copied) copied = copy_acl(from, from_status.st_mode, to);
  if (copied) copied = copy_extended_attributes(from, to);
  if (copied) return AttributeCopy::Complete;
  if (not_possible(copied.error())) return AttributeCopy::NotPossible;
  return std::unexpected(IoError::system(copied.error()));
}

std::optional<unsigned> read_inode_flags(int file) {
  int flags = 0;  // the kernel reads and writes an int, whatever the request's type says
  if (retry_on_interrupt([&] { return ::ioctl(file, FS_IOC_GETFLAGS, &flags); }) == 0) {
    return static_cast<unsigned>(flags);
  }
  // What a file system without inode flags answers.
  if (errno == ENOTTY || errno == EOPNOTSUPP) return 0u;
  return std::nullopt;
}

AttributeCopy copy_inode_flags(unsigned from_flags, int to, FlagsStage stage) {
  const auto current = read_inode_flags(to);
  if (!current) return AttributeCopy::NotPossible;
  const unsigned wanted = flags_after(stage, from_flags, *current);
  if (wanted == *current) return AttributeCopy::Complete;
  int value = static_cast<int>(wanted);
  if (retry_on_interrupt([&] { return ::ioctl(to, FS_IOC_SETFLAGS, &value); }) != 0) {
    return AttributeCopy::NotPossible;
  }
  // A file system may take a flag and drop it.
  const auto given = read_inode_flags(to);
  if (!given || (*given & kUserFlags) != (wanted & kUserFlags)) return AttributeCopy::NotPossible;
  return AttributeCopy::Complete;
}

}  // namespace wexmoor
