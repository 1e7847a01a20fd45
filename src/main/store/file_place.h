#pragma once
// Where a path leads: the directory that holds the file it names, held open,
// and the file's name in that directory.

#include <sys/stat.h>

#include <expected>
#include <optional>
#include <string>

#include "diagnostics/io_error.h"
#include "main/store/descriptor.h"

namespace wexmoor {

struct FilePlace {
  Descriptor directory;  // opened with O_PATH
  std::string name;      // a single name in that directory
  // What the name holds, not followed; nothing if the name is free.
  std::optional<struct stat> entry;
};

// Follows `path` as opening it would, to the name that a symbolic link at its
// end finally stands for, which need not exist. The kernel resolves every
// directory on the way; each link at the end is followed one hop at a time
// from its own directory, never through joined path strings, and only where
// the kernel agrees to follow it itself (protected links). Fails as
// create-or-truncate would on a missing directory, a trailing slash (EISDIR)
// or too many links (ELOOP).
std::expected<FilePlace, IoError> find_place(const std::string& path);

}  // namespace wexmoor
