#include "main/store/file_store.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>

#include "main/store/descriptor.h"
#include "main/store/file_attributes.h"
#include "main/store/file_place.h"
#include "main/store/temporary_file.h"
#include "main/store/write_all.h"
#include "support/system_calls.h"
#include "support/utf8.h"

namespace wexmoor {

namespace {

std::unexpected<IoError> last_system_error() {
  return std::unexpected(IoError::system(errno));
}

// How often the store starts again when a free name was taken meanwhile.
constexpr int kAttempts = 10;

// A temporary that replaces a file is private until it has that file's owner
// and mode.
constexpr mode_t kPrivateMode = 0600;
// A new file's mode before the umask or the directory's default ACL.
constexpr mode_t kNewFileMode = 0666;

enum class Stored { Done, NameTaken };

// Whether the kernel, following `path` as create-or-truncate's open would,
// finds nothing at its end. Nothing is opened for writing, so a FIFO does not
// block and a device is not opened; every other answer (a file, a refusal) is
// left to the open for writing to report.
bool leads_nowhere(const std::string& path) {
  const Descriptor probe(
      retry_on_interrupt([&] { return ::open(path.c_str(), O_PATH | O_CLOEXEC); }));
  return !probe.valid() && errno == ENOENT;
}

// Create-or-truncate's open of an existing file, less the truncation: every
// rule it meets (write permission, protected files and FIFOs in sticky
// directories, immutable files, a busy executable) is met here, and a FIFO
// waits for its reader. A device is never made the controlling terminal.
std::expected<Descriptor, IoError> open_for_writing(const std::string& path) {
  Descriptor file(retry_on_interrupt([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, kNewFileMode);
  }));
  if (!file.valid()) return last_system_error();
  return file;
}

std::expected<void, IoError> flush(int descriptor) {
  if (retry_on_interrupt([&] { return ::fsync(descriptor); }) != 0) return last_system_error();
  return {};
}

// What is written in place: a device or FIFO takes the text as it comes; a
// regular file is cut to nothing first and flushed after.
enum class InPlace : bool { Special, Regular };

// Writes into the file itself, as create-or-truncate does: for a destination
// that is no regular file (a device, a FIFO), and for one that replacing would
// change or cannot reach.
std::expected<void, IoError> write_in_place(Descriptor file, InPlace kind,
                                            std::string_view content) {
  const bool regular = kind == InPlace::Regular;
  if (regular && retry_on_interrupt([&] { return ::ftruncate(file.get(), 0); }) != 0) {
    return last_system_error();
  }
  if (auto written = write_all(file.get(), content); !written) return written;
  if (regular) {
    if (auto flushed = flush(file.get()); !flushed) return flushed;
  }
  return file.close();
}

std::expected<void, IoError> write_and_flush(int descriptor, std::string_view content) {
  if (auto written = write_all(descriptor, content); !written) return written;
  return flush(descriptor);
}

// The directory a file is stored in, opened for reading: for its flags, and to
// make a new name in it durable. Nothing where the run may not read it.
Descriptor readable_directory(const FilePlace& place) {
  return Descriptor(retry_on_interrupt(
      [&] { return ::openat(place.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

// Whether a name made in the directory stays there: in an append-only one
// (chattr +a) names can be made but neither renamed away nor removed. Its
// flags are read where the run may read the directory (`readable`), and
// taken from its status otherwise, which needs no permission; a directory
// whose file system shows neither counts as an ordinary one.
bool names_stay(const FilePlace& place, const Descriptor& readable) {
  if (readable.valid()) {
    const auto flags = read_inode_flags(readable.get());
    return flags && (*flags & FS_APPEND_FL) != 0;
  }
  struct statx status {};
  if (retry_on_interrupt(
          [&] { return ::statx(place.directory.get(), "", AT_EMPTY_PATH, 0, &status); }) != 0) {
    return false;
  }
  return (status.stx_attributes_mask & status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// Makes a new name durable; a directory that refuses fsync is no failure.
void sync_directory(const Descriptor& directory) {
  if (directory.valid()) (void)flush(directory.get());
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why the atomic replacement cannot be made where create-or-truncate can: a
// directory the run may not create files in, a sticky directory that keeps
// another user's file.
bool replacement_refused(const IoError& error) {
  const int code = error.os_code();
  return code == EACCES || code == EPERM;
}

// Why the temporary cannot take the file's name where the file itself can be
// written: besides the refusals above, a file mounted over that name (a bind
// mount), which no rename may replace.
bool rename_refused(const IoError& error) {
  return replacement_refused(error) || error.os_code() == EBUSY;
}

enum class Replaced { Done, Refused };

// Gives the temporary what the file has besides its content, and the content,
// flushed: attributes and the flags of the data's layout while it is empty,
// the other flags once the content is written. Refused where something cannot
// be given.
std::expected<Replaced, IoError> fill_replacement(int file, const struct stat& existing,
                                                  int temporary, std::string_view content) {
  // Flags that cannot be read cannot be given; the file written in place keeps them.
  const auto flags = read_inode_flags(file);
  if (!flags) return Replaced::Refused;
  auto given = copy_attributes(file, existing, temporary);
  if (given && *given == AttributeCopy::Complete) {
    given = copy_inode_flags(*flags, temporary, FlagsStage::WhileEmpty);
  }
  if (given && *given == AttributeCopy::Complete) {
    if (auto written = write_all(temporary, content); !written) {
      return std::unexpected(written.error());
    }
    given = copy_inode_flags(*flags, temporary, FlagsStage::ContentWritten);
  }
  if (!given) return std::unexpected(given.error());
  if (*given == AttributeCopy::NotPossible) return Replaced::Refused;
  if (auto flushed = flush(temporary); !flushed) return std::unexpected(flushed.error());
  return Replaced::Done;
}

// The new content goes to a temporary beside the file the kernel opened, gets
// everything that file has besides its content, is flushed and renamed over
// it. Refused where the file's name cannot be found by descriptors (a link
// changed under us, or a /proc link to a file without a reachable name),
// where a temporary's name would stay (an append-only directory), where
// something the file has cannot be given to the temporary, or where the name
// cannot be renamed over (a mount point). A refused temporary goes without a
// trace.
std::expected<Replaced, IoError> replace_beside(const std::string& path, int file,
                                                const struct stat& existing,
                                                std::string_view content) {
  const auto place = find_place(path);
  if (!place || !place->entry || !same_file(*place->entry, existing)) return Replaced::Refused;
  const Descriptor directory = readable_directory(*place);
  if (names_stay(*place, directory)) return Replaced::Refused;
  auto temporary = TemporaryFile::create_in(place->directory.get(), kPrivateMode);
  if (!temporary) {
    if (replacement_refused(temporary.error())) return Replaced::Refused;
    return std::unexpected(temporary.error());
  }
  const auto filled = fill_replacement(file, existing, temporary->descriptor(), content);
  if (!filled || *filled == Replaced::Refused) return filled;
  if (auto renamed = temporary->rename_over(place->name); !renamed) {
    if (rename_refused(renamed.error())) return Replaced::Refused;
    return std::unexpected(renamed.error());
  }
  sync_directory(directory);
  return Replaced::Done;
}

std::expected<Stored, IoError> store_existing(const std::string& path, std::string_view content) {
  auto file = open_for_writing(path);
  if (!file) return std::unexpected(file.error());
  struct stat existing {};
  if (retry_on_interrupt([&] { return ::fstat(file->get(), &existing); }) != 0) {
    return last_system_error();
  }
  std::expected<void, IoError> stored;
  if (!S_ISREG(existing.st_mode)) {
    stored = write_in_place(std::move(*file), InPlace::Special, content);
  } else if (existing.st_nlink != 1) {
    // Replacing a file with several names would leave the old content under
    // the others; one with none cannot be replaced by name.
    stored = write_in_place(std::move(*file), InPlace::Regular, content);
  } else {
    const auto replaced = replace_beside(path, file->get(), existing, content);
    if (!replaced) return std::unexpected(replaced.error());
    if (*replaced == Replaced::Refused)
      stored = write_in_place(std::move(*file), InPlace::Regular, content);
  }
  if (!stored) return std::unexpected(stored.error());
  return Stored::Done;
}

// Where no temporary may have a name, the new file is made under its own and
// written, as create-or-truncate makes it.
std::expected<Stored, IoError> create_in_place(const FilePlace& place, std::string_view content) {
  Descriptor file(retry_on_interrupt([&] {
    return ::openat(place.directory.get(), place.name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, kNewFileMode);
  }));
  if (!file.valid()) {
    if (errno == EEXIST) return Stored::NameTaken;
    return last_system_error();
  }
  if (auto written = write_in_place(std::move(file), InPlace::Regular, content); !written) {
    return std::unexpected(written.error());
  }
  return Stored::Done;
}

// A new file's temporary: the unnamed form alone where a name, once made,
// would stay; nothing where that form cannot be had.
std::expected<std::optional<TemporaryFile>, IoError> new_file_temporary(int directory,
                                                                        bool names_stay) {
  if (names_stay) return TemporaryFile::create_unnamed_in(directory, kNewFileMode);
  auto temporary = TemporaryFile::create_in(directory, kNewFileMode);
  if (!temporary) return std::unexpected(temporary.error());
  return std::optional<TemporaryFile>(std::move(*temporary));
}

// The file appears only complete, with the permissions the kernel gives any
// new file (the umask, or the directory's default ACL).
std::expected<Stored, IoError> store_new(const std::string& path, std::string_view content) {
  const auto place = find_place(path);
  if (!place) return std::unexpected(place.error());
  if (place->entry) return Stored::NameTaken;
  const Descriptor directory = readable_directory(*place);
  auto temporary = new_file_temporary(place->directory.get(), names_stay(*place, directory));
  if (!temporary) return std::unexpected(temporary.error());
  if (!*temporary) {
    const auto created = create_in_place(*place, content);
    if (created && *created == Stored::Done) sync_directory(directory);
    return created;
  }
  if (auto written = write_and_flush((*temporary)->descriptor(), content); !written) {
    return std::unexpected(written.error());
  }
  if (auto linked = (*temporary)->link_as(place->name); !linked) {
    if (linked.error().os_code() == EEXIST) return Stored::NameTaken;
    return std::unexpected(linked.error());
  }
  sync_directory(directory);
  return Stored::Done;
}

}  // namespace

bool path_exists(const std::string& path) {
  // A path holding a zero byte names nothing the system can look up.
  if (path.find('\0') != std::string::npos) return false;
  struct stat status {};
  return retry_on_interrupt([&] { return ::stat(path.c_str(), &status); }) == 0;
}

std::expected<ChunkedText, IoError> read_text_file(const std::string& path, StageMemory memory) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(IoError::message(ErrorKind::InvalidInput, kNulInFileNameMessage));
  }
  Descriptor file(retry_on_interrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (file.get() < 0) return last_system_error();
  ChunkedText content(memory);
  try {
    // Room for the file's size, and more as long as reads fill it: the file may
    // have grown, or have no size to tell (a pipe).
    struct stat status {};
    std::size_t expected_size = 0;
    if (retry_on_interrupt([&] { return ::fstat(file.get(), &status); }) == 0 &&
        S_ISREG(status.st_mode) && status.st_size > 0) {
      expected_size = static_cast<std::size_t>(status.st_size);
    }
    content.reserve(expected_size + 1);
    for (;;) {
      if (content.size() == content.capacity()) content.reserve(content.capacity() * 2);
      const std::size_t room = content.capacity() - content.size();
      const ssize_t count = retry_on_interrupt(
          [&] { return ::read(file.get(), content.data() + content.size(), room); });
      if (count < 0) return last_system_error();
      if (count == 0) break;
      content.set_size(content.size() + static_cast<std::size_t>(count));
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::kind_only(ErrorKind::OutOfMemory));
  }
  if (!is_valid_utf8(content.view())) {
    return std::unexpected(IoError::message(ErrorKind::InvalidData, kInvalidUtf8Message));
  }
  return content;
}

std::expected<void, IoError> store_text_file(const std::string& path, std::string_view content) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto stored =
        leads_nowhere(path) ? store_new(path, content) : store_existing(path, content);
    if (!stored) return std::unexpected(stored.error());
    if (*stored == Stored::Done) return {};
  }
  return std::unexpected(IoError::system(EEXIST));
}

}  // namespace wexmoor
