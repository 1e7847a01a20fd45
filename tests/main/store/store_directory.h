#pragma once
// The directory a test of the store works in: private, made afresh for each
// test and removed with everything in it after, and the paths in it.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "helpers/files.h"

namespace wexmoor {

class StoreDirectoryTest : public ::testing::Test {
 protected:
  const std::filesystem::path& directory() const { return directory_.path(); }
  // The path of `name` in the directory.
  std::string at(const std::string& name) const { return (directory() / name).string(); }
  // How many entries the directory holds, whatever their kind: what a store
  // left behind shows here.
  std::size_t entries() const { return test_helpers::entries_in(directory()); }

 private:
  test_helpers::TemporaryDirectory directory_;
};

}  // namespace wexmoor
