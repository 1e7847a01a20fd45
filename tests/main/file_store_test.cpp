// The whole-file read and the atomic store, including the ways a store can fail.

#include "main/file_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "helpers/files.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::entries_in;
using test_helpers::read_file;
using test_helpers::write_file;

// Exercises store_text_file, read_text_file and path_exists against the real file system. Each
// fixture case gets its own temporary directory, names files in it through at(), and checks the
// returned error, then the bytes, modes and links left behind. Counting the directory's entries
// exposes a leftover temporary. Two cases change process-wide state (the umask, the file-size
// limit with its signal) and restore it before judging the store's result, because a failed ASSERT
// returns at once.
class FileStoreTest : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return (directory_.path() / name).string(); }
  test_helpers::TemporaryDirectory directory_;
};

TEST_F(FileStoreTest, NewFileFollowsTheUmask) {
  const mode_t previous = ::umask(027);
  const auto stored = store_text_file(at("out.yml"), "a: b\n");
  ::umask(previous);
  ASSERT_TRUE(stored) << stored.error().detail();
  EXPECT_EQ(read_file(at("out.yml")), "a: b\n");
  struct stat status {};
  ASSERT_EQ(::stat(at("out.yml").c_str(), &status), 0);
  // 0666 with the umask's 027 bits cleared gives 0640.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(entries_in(directory_.path()), 1u);
}

TEST_F(FileStoreTest, ReplacesExistingFileKeepingItsMode) {
  // Longer than the new text, so overwriting without truncation would leave a tail.
  write_file(at("out.yml"), "a much longer old content that must not survive\n");
  ::chmod(at("out.yml").c_str(), 0604);
  ASSERT_TRUE(store_text_file(at("out.yml"), "new\n"));
  EXPECT_EQ(read_file(at("out.yml")), "new\n");
  struct stat status {};
  ASSERT_EQ(::stat(at("out.yml").c_str(), &status), 0);
  // A file newly created under the common umask 022 would show 0644 instead.
  EXPECT_EQ(status.st_mode & 07777, 0604u);
}

TEST_F(FileStoreTest, WritesThroughChainedAndDanglingLinks) {
  fs::create_directory(at("d"));
  fs::create_symlink("d/second", at("first"));
  // Resolving this against the directory of `first` would put target.yml beside `first`, and the
  // read of d/target.yml would fail.
  fs::create_symlink("target.yml", at("d/second"));  // relative to d/, and dangling
  ASSERT_TRUE(store_text_file(at("first"), "x\n"));
  // Renaming onto the given path instead of the final target would turn the link into a regular
  // file.
  EXPECT_TRUE(fs::is_symlink(at("first")));
  EXPECT_TRUE(fs::is_symlink(at("d/second")));
  EXPECT_EQ(read_file(at("d/target.yml")), "x\n");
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
  EXPECT_EQ(entries_in(directory_.path()), 0u);
}

// A file-size limit makes the write itself fail part-way, as a full disk would.
TEST_F(FileStoreTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  write_file(at("out.yml"), "old\n");
  struct rlimit previous {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // The default action of SIGXFSZ ends the process; when it is ignored, the write past the limit
  // returns EFBIG.
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = previous;
  // Only the soft limit drops, so it can be raised again without privilege. The 100000 bytes
  // cannot fit in 4096.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto stored = store_text_file(at("out.yml"), std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previous_handler);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().os_code(), EFBIG);
  EXPECT_EQ(read_file(at("out.yml")), "old\n");
  EXPECT_EQ(entries_in(directory_.path()), 1u);
}

TEST_F(FileStoreTest, ReadsWholeFilesAndChecksUtf8) {
  write_file(at("ok.yml"), "caf\xc3\xa9\n");
  EXPECT_EQ(read_text_file(at("ok.yml")).value(), "caf\xc3\xa9\n");
  // 0xC3 opens a two-byte sequence, but a newline follows instead of a continuation byte.
  write_file(at("bad.yml"), "caf\xc3\n");
  EXPECT_EQ(read_text_file(at("bad.yml")).error().detail(),
            R"(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" })");
  // Linux lets a directory be opened for reading; it is the read that fails with EISDIR.
  EXPECT_EQ(read_text_file(directory_.path().string()).error().os_code(), EISDIR);
  EXPECT_EQ(read_text_file(at("none")).error().os_code(), ENOENT);
  write_file(at("empty.yml"), "");
  EXPECT_EQ(read_text_file(at("empty.yml")).value(), "");
}

TEST_F(FileStoreTest, ReadsFilesWhoseSizeIsUnknown) {
  // /proc files report size 0 but have content.
  const auto content = read_text_file("/proc/self/status");
  ASSERT_TRUE(content);
  // A read that trusted the reported size would return nothing here.
  EXPECT_NE(content->find("Name:"), std::string::npos);
}

TEST(PathExists, FollowsLinksAndRejectsZeroBytes) {
  EXPECT_TRUE(path_exists("/"));
  EXPECT_TRUE(path_exists("./"));
  EXPECT_FALSE(path_exists(""));
  // The explicit length keeps the zero byte in the string; cut there, as a C string is, it would
  // name "/", which exists.
  EXPECT_FALSE(path_exists(std::string("/\0", 2)));
  EXPECT_FALSE(path_exists("/no/such/path/at/all"));
}

}  // namespace
}  // namespace wexmoor
