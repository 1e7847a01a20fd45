#pragma once
// Whole-file reading and atomic storing of a text.

#include <expected>
#include <string>
#include <string_view>

#include "diagnostics/io_error.h"

namespace wexmoor {

// Whether the path names something that exists; follows symbolic links.
bool path_exists(const std::string& path);

// The whole content of the file, which must be valid UTF-8.
std::expected<std::string, IoError> read_text_file(const std::string& path);

// Stores `content` as the file at `path` so that a failure never leaves it
// empty or half-written: the text goes to a temporary beside the destination,
// is flushed to disk and renamed over it. A symbolic link at `path` stays and
// its target receives the content; an existing file keeps its owner and mode
// (setuid and setgid bits included), a new one gets read and write permission
// for everyone less the umask. On failure the old file is untouched.
//
// Where replacing would change what the destination is, or cannot be done where
// create-or-truncate could, the content is written into the file itself: a
// device or FIFO, a file with several hard links, a file whose owner the run
// cannot give the temporary, a directory the run may not create files in or
// rename within, a name the temporary cannot have.
std::expected<void, IoError> store_text_file(const std::string& path, std::string_view content);

}  // namespace wexmoor
