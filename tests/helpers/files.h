#pragma once
// Files for tests: a private temporary directory, whole files read and written
// as bytes, and inode flags taken off.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wexmoor::test_helpers {

// A fresh empty directory, removed with everything in it when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  const std::filesystem::path& path() const { return *path_; }

 private:
  struct Remove {
    void operator()(std::filesystem::path* path) const;
  };
  std::unique_ptr<std::filesystem::path, Remove> path_;
};

// The bytes of the file, or nothing when it cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Creates the file or cuts it to nothing, then writes `content`.
void write_file(const std::filesystem::path& path, std::string_view content);
// How many entries the directory holds, whatever their kind.
std::size_t entries_in(const std::filesystem::path& directory);
// Takes inode flags (FS_*_FL) off a file or directory, as chattr -... does,
// where it can.
void remove_inode_flags(const std::filesystem::path& path, unsigned flags) noexcept;

}  // namespace wexmoor::test_helpers
