#pragma once
// Runs the real wexmoor binary in a directory with piped standard input and
// captures what it writes. Runs may be made from several threads at once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wexmoor::test_helpers {

// Captured writes into a file, Piped into a pipe this process reads, which no
// file-size limit applies to; Drained into a pipe this process reads and throws
// away, for runs whose echoes are too large to keep. DeviceFull makes a private
// node of the full device, which needs root. Standard error always goes into a
// pipe.
enum class StandardOutput { Captured, Piped, Drained, Closed, DeviceFull, ReaderGone };

struct RunResult {
  std::string out;
  std::string err;
  int exit_status = -1;
};

struct RunOptions {
  std::filesystem::path directory;
  std::string input;
  StandardOutput output = StandardOutput::Captured;
  // A limit on the program's address space, in bytes, to make memory run out.
  std::optional<std::uint64_t> address_space_limit = std::nullopt;
  // A limit on the size of files the program writes, in bytes (ulimit -f).
  std::optional<std::uint64_t> file_size_limit = std::nullopt;
};

RunResult run_wexmoor(const RunOptions& options);

// The bytes of a file in tests/e2e/fixtures.
std::string fixture(const std::string& name);

// The lines of what a run wrote, without their line feeds; a last line without
// one counts too.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace wexmoor::test_helpers
