#pragma once
// Giving a replacement file what the file it replaces has, beyond its content.

#include <sys/stat.h>

#include <expected>
#include <optional>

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

// The file's inode flags, those chattr(1) shows (FS_IOC_GETFLAGS): none (0)
// where its file system has no such flags, nothing where they cannot be read.
std::optional<unsigned> read_inode_flags(int file);

// When copy_inode_flags() gives flags: those that decide how the data is laid
// out (no copy-on-write, compression or none) while the file is still empty,
// the only time some file systems take them; the rest once the content is
// written, so that synchronous updates do not make every write wait for the disk.
enum class FlagsStage { WhileEmpty, ContentWritten };

// Makes the flags a user may set on the file open as `to` those of
// `from_flags`, as far as `stage` gives them; it takes away what `to` inherited
// from its directory and `from_flags` lacks. Append-only and immutable are
// never given (create-or-truncate refuses such a file), nor the flags the file
// system keeps for itself (extents, inline data, encryption, verity, indexed
// directories). NotPossible where the file system refuses a flag (EOPNOTSUPP;
// EPERM for one that needs a privilege the run lacks), takes it and drops it,
// or fails otherwise: the file written in place keeps its flags.
AttributeCopy copy_inode_flags(unsigned from_flags, int to, FlagsStage stage);

}  // namespace wexmoor
