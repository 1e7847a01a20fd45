// The whole-file read and the atomic store, including the ways a store can fail.

#include "main/file_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace wexmoor {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  return content.str();
}

void put(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::size_t entries_in(const fs::path& directory) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wexmoor-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }
  std::string at(const std::string& name) const { return (directory_ / name).string(); }
  fs::path directory_;
};

TEST_F(FileStoreTest, NewFileFollowsTheUmask) {
  const mode_t previous = ::umask(027);
  const auto stored = store_text_file(at("out.yml"), "a: b\n");
  ::umask(previous);
  ASSERT_TRUE(stored) << stored.error().detail();
  EXPECT_EQ(slurp(at("out.yml")), "a: b\n");
  struct stat status {};
  ASSERT_EQ(::stat(at("out.yml").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(entries_in(directory_), 1u);
}

TEST_F(FileStoreTest, ReplacesExistingFileKeepingItsMode) {
  put(at("out.yml"), "a much longer old content that must not survive\n");
  ::chmod(at("out.yml").c_str(), 0604);
  ASSERT_TRUE(store_text_file(at("out.yml"), "new\n"));
  EXPECT_EQ(slurp(at("out.yml")), "new\n");
  struct stat status {};
  ASSERT_EQ(::stat(at("out.yml").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST_F(FileStoreTest, WritesThroughChainedAndDanglingLinks) {
  fs::create_directory(at("d"));
  fs::create_symlink("d/second", at("first"));
  fs::create_symlink("target.yml", at("d/second"));  // relative to d/, and dangling
  ASSERT_TRUE(store_text_file(at("first"), "x\n"));
  EXPECT_TRUE(fs::is_symlink(at("first")));
  EXPECT_TRUE(fs::is_symlink(at("d/second")));
  EXPECT_EQ(slurp(at("d/target.yml")), "x\n");
}

TEST_F(FileStoreTest, LinkLoopFails) {
  fs::create_symlink("b", at("a"));
  fs::create_symlink("a", at("b"));
  const auto stored = store_text_file(at("a"), "x\n");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().os_code(), ELOOP);
}

TEST_F(FileStoreTest, MissingDirectoryFailsWithoutLeftovers) {
  const auto stored = store_text_file(at("gone/out.yml"), "x\n");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().detail(),
            R"(Os { code: 2, kind: NotFound, message: "No such file or directory" })");
  EXPECT_EQ(entries_in(directory_), 0u);
}

// A file-size limit makes the write itself fail part-way, as a full disk would.
TEST_F(FileStoreTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  put(at("out.yml"), "old\n");
  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto stored = store_text_file(at("out.yml"), std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previous_handler);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().os_code(), EFBIG);
  EXPECT_EQ(slurp(at("out.yml")), "old\n");
  EXPECT_EQ(entries_in(directory_), 1u);
}

TEST_F(FileStoreTest, ReadsWholeFilesAndChecksUtf8) {
  put(at("ok.yml"), "caf\xc3\xa9\n");
  EXPECT_EQ(read_text_file(at("ok.yml")).value(), "caf\xc3\xa9\n");
  put(at("bad.yml"), "caf\xc3\n");
  EXPECT_EQ(read_text_file(at("bad.yml")).error().detail(),
            R"(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" })");
  EXPECT_EQ(read_text_file(directory_.string()).error().os_code(), EISDIR);
  EXPECT_EQ(read_text_file(at("none")).error().os_code(), ENOENT);
  put(at("empty.yml"), "");
  EXPECT_EQ(read_text_file(at("empty.yml")).value(), "");
}

TEST_F(FileStoreTest, ReadsFilesWhoseSizeIsUnknown) {
  // /proc files report size 0 but have content.
  const auto content = read_text_file("/proc/self/status");
  ASSERT_TRUE(content);
  EXPECT_NE(content->find("Name:"), std::string::npos);
}

TEST(PathExists, FollowsLinksAndRejectsZeroBytes) {
  EXPECT_TRUE(path_exists("/"));
  EXPECT_TRUE(path_exists("./"));
  EXPECT_FALSE(path_exists(""));
  EXPECT_FALSE(path_exists(std::string("/\0", 2)));
  EXPECT_FALSE(path_exists("/no/such/path/at/all"));
}

}  // namespace
}  // namespace wexmoor
