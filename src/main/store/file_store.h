#pragma once
// The file store: the one place the run touches files. It reads the source file
// whole and stores the output as create-or-truncate would leave it, atomically
// where it can. Its pieces: this front, the place a path stands for found by
// descriptors (file_place.h), the attributes an existing file keeps
// (file_attributes.h), the temporary file that becomes the new one
// (temporary_file.h), and the descriptor and write loop it shares with the
// console (descriptor.h, write_all.h).

#include <expected>
#include <string>
#include <string_view>

#include "diagnostics/io_error.h"
#include "support/chunked_text.h"
#include "support/stage_memory.h"

namespace wexmoor {

// Whether the path names something that exists; follows symbolic links.
bool path_exists(const std::string& path);

// The whole content of the file, which must be valid UTF-8, read into chunks of
// `memory`.
std::expected<ChunkedText, IoError> read_text_file(const std::string& path, StageMemory memory);

// Stores `content` as the file at `path`, which ends as create-or-truncate
// (open with O_WRONLY | O_CREAT | O_TRUNC and mode 0666, write, close) would
// leave it, and fails where that fails, with its error: the kernel follows
// links and applies its rules for that open (write permission, protected links,
// files and FIFOs in sticky directories, immutable files). A new file gets
// the umask or the directory's default ACL; an existing one keeps its owner,
// group, mode, ACL, extended attributes but those that writing drops
// (security.capability, security.ima, security.evm), and the inode flags a
// user sets (chattr's nodump, noatime, synchronous updates and the like).
//
// Where it can, the store is atomic, so that a failure or a kill never leaves
// the file empty or half-written: the text goes to an unnamed temporary beside
// the file (a named one where the file system or /proc lacks them), is flushed
// to disk, and then appears under the name, linked as a new file or renamed
// over the old one. On failure the old file is untouched.
//
// Where replacing would change what the destination is, or cannot be done
// where create-or-truncate could, the content is written into the file itself:
// a device or FIFO, a file with several hard links or none, a file whose owner,
// ACL, extended attributes or inode flags the run cannot read or give the
// temporary, a directory the run may not create files in or rename within, and
// an append-only one, where a temporary's name could be neither renamed away
// nor removed. There a new file, too, is made under its own name where it
// cannot be made unnamed.
std::expected<void, IoError> store_text_file(const std::string& path, std::string_view content);

}  // namespace wexmoor
