#pragma once
// A new file in a directory that appears under a name only when it is
// complete. Where the file system allows, it has no name until then (O_TMPFILE),
// so nothing is left behind however the run ends; to replace a file it is
// given a short unpredictable name (.wexmoor-XXXXXX) just before it is renamed,
// with Ctrl-C, a hang-up and a termination held back in between. Where the file
// system does not allow it, the file has such a name from the start and is
// removed again unless it is moved into place: on failure, on an exception,
// and when one of those signals ends the run while it exists.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>

#include "diagnostics/io_error.h"
#include "main/store/descriptor.h"

namespace wexmoor {

class TemporaryFile {
 public:
  // Creates the file in the directory open as `directory` (O_PATH will do).
  // `mode` is as for open(2): the kernel takes away the umask or applies the
  // directory's default ACL, as it does for any new file.
  static std::expected<TemporaryFile, IoError> create_in(int directory, mode_t mode);
  // The unnamed form alone; nothing where the file system or a missing /proc
  // does not allow it.
  static std::expected<std::optional<TemporaryFile>, IoError> create_unnamed_in(int directory,
                                                                                mode_t mode);
  // The named form alone: where the file system or a missing /proc does not
  // allow an unnamed file.
  static std::expected<TemporaryFile, IoError> create_named_in(int directory, mode_t mode);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  int descriptor() const { return file_.get(); }

  // Gives the complete file `name` in its directory; fails with EEXIST if
  // something has that name.
  std::expected<void, IoError> link_as(const std::string& name);
  // Puts the complete file in the place of whatever has `name`, atomically.
  std::expected<void, IoError> rename_over(const std::string& name);

 private:
  TemporaryFile(Descriptor directory, Descriptor file, std::string name);
  std::expected<std::string, IoError> link_under_a_fresh_name() const;
  std::expected<void, IoError> link_then_drop_own_name(const std::string& name);
  // The calls on names in the directory, each made again where a signal
  // interrupts it; link and rename return 0, or -1 with errno.
  int link_unnamed_as(const std::string& name) const;
  int rename_within(const std::string& from, const std::string& to) const;
  void unlink_within(const std::string& name) const;
  void remove() noexcept;

  Descriptor directory_;
  Descriptor file_;
  std::string name_;      // empty for an unnamed file
  bool pending_ = false;  // the file exists under name_ and is ours to remove
};

}  // namespace wexmoor
