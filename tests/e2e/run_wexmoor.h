#pragma once
// Runs the real wexmoor binary in a directory with piped standard input and
// captures what it writes.

#include <filesystem>
#include <string>

namespace wexmoor::test_helpers {

enum class StandardOutput { Captured, Closed, DeviceFull, ReaderGone };

struct RunResult {
  std::string out;
  std::string err;
  int exit_status = -1;
};

struct RunOptions {
  std::filesystem::path directory;
  std::string input;
  StandardOutput output = StandardOutput::Captured;
};

RunResult run_wexmoor(const RunOptions& options);

// A fresh empty directory, removed with everything in it when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
std::string fixture(const std::string& name);

}  // namespace wexmoor::test_helpers
