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

// Replaces the file at `path` with `content` so that a failure never leaves it
// empty or half-written: the text goes to a new file beside the destination, is
// flushed to disk and renamed over it. A symbolic link at `path` stays and its
// target receives the content; an existing file keeps its permission bits, a new
// one gets read and write permission for everyone less the umask. On failure the
// temporary file is removed and the old file is untouched.
std::expected<void, IoError> store_text_file(const std::string& path, std::string_view content);

}  // namespace wexmoor
