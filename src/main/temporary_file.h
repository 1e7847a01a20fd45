#pragma once
// A fresh file beside the destination of a store, removed again unless it is
// renamed into place: on failure, on an exception, and when Ctrl-C, a hang-up or
// a termination ends the run while it exists.

#include <expected>
#include <string>

#include "diagnostics/io_error.h"

namespace wexmoor {

class TemporaryFile {
 public:
  // Creates the file in `directory` under a short unpredictable name, readable
  // and writable by its owner only, so that no one else can open it before it
  // has its final mode and content.
  static std::expected<TemporaryFile, IoError> create_in(const std::string& directory);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  int descriptor() const { return descriptor_; }
  const std::string& path() const { return path_; }

  // Closes the descriptor and reports the result, which for a written file can
  // be the first sign of a failed write.
  std::expected<void, IoError> close();
  // Renames the file over `destination`; from then on it is no longer removed.
  std::expected<void, IoError> rename_to(const std::string& destination);

 private:
  TemporaryFile(std::string path, int descriptor)
      : path_(std::move(path)), descriptor_(descriptor) {}
  void remove() noexcept;

  std::string path_;
  int descriptor_ = -1;
  bool pending_ = false;  // the file exists under path_ and is ours to remove
};

}  // namespace wexmoor
