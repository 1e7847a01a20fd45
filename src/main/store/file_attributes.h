#pragma once
// Giving a replacement file what the file it replaces has, beyond its content.

#include <sys/stat.h>

#include <expected>

#include "diagnostics/io_error.h"

namespace wexmoor {

enum class AttributeCopy { Complete, NotPossible };

// Gives the file open as `to` what the file open as `from` (whose status is
// `from_status`) has: owner and group, then mode (setuid and setgid bits
// included), then its access ACL (none if it has none, whatever `to` inherited
// from its directory), then its other extended attributes. Attributes that
// belong to the content and that writing drops (security.capability,
// security.ima, security.evm) are not copied. NotPossible when the run cannot
// read one of them or cannot give one to `to` (EPERM, EACCES, ENOTSUP); `to`
// may then be partly changed.
std::expected<AttributeCopy, IoError> copy_attributes(int from, const struct stat& from_status,
                                                      int to);

// The file's inode flags, those chattr(1) shows (FS_IOC_GETFLAGS); none where
// its file system has no such flags.
std::expected<unsigned, IoError> read_inode_flags(int file);

}  // namespace wexmoor
