/*
 * Gives tests a private directory, and reads and writes whole files in binary mode so that bytes
 * pass unchanged. The directory's path is owned through a unique_ptr whose deleter removes the
 * tree, so the cleanup goes with the object.
 */
#include "helpers/files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace wexmoor::test_helpers {

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wexmoor-test-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so pattern must be writable and holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_.reset(new std::filesystem::path(pattern));
}

void TemporaryDirectory::Remove::operator()(std::filesystem::path* path) const {
  // A test may have taken permissions away; give them back so that all goes.
  std::error_code ignored;
  // This runs during destruction, so both calls take an error code instead of throwing.
  std::filesystem::permissions(*path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(*path, ignored);
  delete path;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return std::nullopt;
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::size_t entries_in(const std::filesystem::path& directory) {
  // The iterator leaves out "." and "..", so an empty directory gives 0.
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                std::filesystem::directory_iterator()));
}

}  // namespace wexmoor::test_helpers
