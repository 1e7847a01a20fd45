// The whole-file read and the atomic store, including the ways a store can fail.

#include "main/store/file_store.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "helpers/files.h"
#include "main/store/private_mounts.h"
#include "main/store/store_directory.h"
#include "main/traced_calls.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::read_file;
using test_helpers::write_file;

class FileStoreTest : public StoreDirectoryTest {};

TEST_F(FileStoreTest, NewFileFollowsTheUmask) {
  const mode_t previous = ::umask(027);
  const auto stored = store_text_file(at("out.yml"), "a: b\n");
  ::umask(previous);
  ASSERT_TRUE(stored) << stored.error().detail();
  EXPECT_EQ(read_file(at("out.yml")), "a: b\n");
  struct stat status {};
  ASSERT_EQ(::stat(at("out.yml").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileStoreTest, ReplacesExistingFileKeepingItsMode) {
  write_file(at("out.yml"), "a much longer old content that must not survive\n");
  ::chmod(at("out.yml").c_str(), 0604);
  ASSERT_TRUE(store_text_file(at("out.yml"), "new\n"));
  EXPECT_EQ(read_file(at("out.yml")), "new\n");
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
  EXPECT_EQ(entries(), 0u);
}

// A file-size limit makes the write itself fail part-way, as a full disk would.
TEST_F(FileStoreTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  write_file(at("out.yml"), "old\n");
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
  EXPECT_EQ(read_file(at("out.yml")), "old\n");
  EXPECT_EQ(entries(), 1u);
}

// The text of a file read into chunks of its own.
std::expected<std::string, IoError> read_text(const std::string& path) {
  auto read = read_text_file(path, StageMemory());
  if (!read) return std::unexpected(read.error());
  return std::string(read->view());
}

TEST_F(FileStoreTest, ReadsWholeFilesAndChecksUtf8) {
  write_file(at("ok.yml"), "caf\xc3\xa9\n");
  EXPECT_EQ(read_text(at("ok.yml")).value(), "caf\xc3\xa9\n");
  write_file(at("bad.yml"), "caf\xc3\n");
  EXPECT_EQ(read_text(at("bad.yml")).error().detail(),
            R"(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" })");
  EXPECT_EQ(read_text(directory().string()).error().os_code(), EISDIR);
  EXPECT_EQ(read_text(at("none")).error().os_code(), ENOENT);
  write_file(at("empty.yml"), "");
  EXPECT_EQ(read_text(at("empty.yml")).value(), "");
}

// A FIFO, like a /proc file, reports size 0 but has content.
TEST_F(FileStoreTest, ReadsFilesWhoseSizeIsUnknown) {
  ASSERT_EQ(::mkfifo(at("source.yml").c_str(), 0600), 0);
  // More than a pipe holds at once, and than the first room read into holds.
  std::string content;
  for (int line = 0; content.size() < (std::size_t{5} << 20); ++line) {
    content += "line " + std::to_string(line) + "\n";
  }
  std::thread writer([&] { write_file(at("source.yml"), content); });
  const auto read = read_text(at("source.yml"));
  writer.join();
  ASSERT_TRUE(read) << read.error().detail();
  EXPECT_EQ(*read, content);
}

struct stat status_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// Runs `body` in a child process as user and group 65534 (an unprivileged
// run); the child's exit status is what `body` returns.
int exit_status_as_unprivileged(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(90);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool running_as_root() {
  return ::geteuid() == 0;
}

TEST_F(FileStoreTest, WritesIntoADeviceInPlaceAlsoThroughALink) {
  if (!running_as_root()) GTEST_SKIP() << "making a device node needs root";
  // A private node of the null device, in the test's own directory.
  ASSERT_EQ(::mknod(at("device").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  fs::create_symlink("device", at("out.yml"));
  for (const char* name : {"device", "out.yml"}) {
    const auto stored = store_text_file(at(name), "a: b\n");
    ASSERT_TRUE(stored) << name << ": " << stored.error().detail();
    EXPECT_TRUE(S_ISCHR(status_of(at("device")).st_mode)) << "the device was replaced";
    EXPECT_TRUE(fs::is_symlink(at("out.yml")));
    EXPECT_EQ(entries(), 2u) << "a temporary was left beside the device";
  }
}

TEST_F(FileStoreTest, WritesIntoAFifoForItsReader) {
  ASSERT_EQ(::mkfifo(at("out.yml").c_str(), 0600), 0);
  // The reader is there first, so the store's open does not wait; the content
  // fits the pipe's buffer, so the store does not wait for reads either.
  const int reader = ::open(at("out.yml").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const auto stored = store_text_file(at("out.yml"), "0:\n  users:\n  - a\n");
  std::string received(64, '\0');
  const ssize_t count = ::read(reader, received.data(), received.size());
  ::close(reader);
  ASSERT_TRUE(stored) << stored.error().detail();
  received.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  EXPECT_EQ(received, "0:\n  users:\n  - a\n");
  EXPECT_TRUE(S_ISFIFO(status_of(at("out.yml")).st_mode));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileStoreTest, RefusesASocketAndLeavesIt) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = at("out.yml");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto stored = store_text_file(path, "x\n");
  ::close(listener);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().os_code(), ENXIO);
  EXPECT_TRUE(S_ISSOCK(status_of(path).st_mode));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileStoreTest, KeepsOwnerAndSetIdBitsOfTheOldFile) {
  if (!running_as_root()) GTEST_SKIP() << "giving a file another owner needs root";
  write_file(at("out.yml"), "old\n");
  ASSERT_EQ(::chown(at("out.yml").c_str(), 12345, 23456), 0);
  ASSERT_EQ(::chmod(at("out.yml").c_str(), 06750), 0);
  ASSERT_TRUE(store_text_file(at("out.yml"), "new\n"));
  const struct stat status = status_of(at("out.yml"));
  EXPECT_EQ(status.st_mode & 07777, 06750u);
  EXPECT_EQ(status.st_uid, 12345u);
  EXPECT_EQ(status.st_gid, 23456u);
  EXPECT_EQ(read_file(at("out.yml")), "new\n");
}

// The temporary's name does not grow with the destination's, so a name at the
// file-name limit is still replaced atomically.
TEST_F(FileStoreTest, ReplacesAFileWithTheLongestName) {
  const std::string name(255, 'n');
  write_file(at(name), "old\n");
  ASSERT_TRUE(store_text_file(at(name), "new\n"));
  EXPECT_EQ(read_file(at(name)), "new\n");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileStoreTest, WritesAFileWithSeveralNamesInPlace) {
  write_file(at("out.yml"), "old\n");
  fs::create_hard_link(at("out.yml"), at("other-name.yml"));
  ASSERT_TRUE(store_text_file(at("out.yml"), "new\n"));
  EXPECT_EQ(read_file(at("other-name.yml")), "new\n");
  EXPECT_EQ(status_of(at("out.yml")).st_nlink, 2u);
}

// Where the run may write the file but not replace it, it writes in place, as
// create-or-truncate would.
TEST_F(FileStoreTest, WritesInPlaceWhereTheDirectoryRefusesNewFiles) {
  if (!running_as_root()) GTEST_SKIP() << "switching to an unprivileged user needs root";
  ASSERT_EQ(::chmod(directory().c_str(), 0755), 0);
  write_file(at("out.yml"), "old\n");
  ASSERT_EQ(::chown(at("out.yml").c_str(), 65534, 65534), 0);
  const ino_t inode = status_of(at("out.yml")).st_ino;
  const std::string path = at("out.yml");
  EXPECT_EQ(exit_status_as_unprivileged([&] { return store_text_file(path, "new\n") ? 0 : 1; }), 0);
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(status_of(path).st_ino, inode);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(FileStoreTest, WritesInPlaceWhereTheOwnerCannotBeKept) {
  if (!running_as_root()) GTEST_SKIP() << "switching to an unprivileged user needs root";
  int protected_regular = 0;
  std::ifstream("/proc/sys/fs/protected_regular") >> protected_regular;
  if (protected_regular != 0) {
    GTEST_SKIP() << "fs.protected_regular refuses create-or-truncate here; the mirror test "
                    "AnotherUsersFileInAStickyDirectory covers it";
  }
  // A sticky world-writable directory, as /tmp is, with another user's file.
  ASSERT_EQ(::chmod(directory().c_str(), 01777), 0);
  write_file(at("out.yml"), "old\n");
  ASSERT_EQ(::chown(at("out.yml").c_str(), 12345, 12345), 0);
  ASSERT_EQ(::chmod(at("out.yml").c_str(), 0666), 0);
  const std::string path = at("out.yml");
  EXPECT_EQ(exit_status_as_unprivileged([&] { return store_text_file(path, "new\n") ? 0 : 1; }), 0);
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(status_of(path).st_uid, 12345u);
  EXPECT_EQ(entries(), 1u);
}

// What a child that cannot hide /proc exits with.
constexpr int kProcNotHidden = 77;

// Runs `body` in a child process that has hidden /proc in a mount namespace of
// its own, so that an unnamed temporary cannot be given a name and a named one
// stands in; the system's mounts stay as they are. The child's exit status is
// what `body` returns.
int exit_status_without_proc(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!enter_private_mount_namespace() || !hide_proc()) ::_exit(kProcNotHidden);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(FileStoreTest, StoresThroughANamedTemporaryWhereProcIsMissing) {
  if (!running_as_root()) GTEST_SKIP() << "a mount namespace of its own needs root";
  write_file(at("old.yml"), "old content\n");
  ASSERT_EQ(::chmod(at("old.yml").c_str(), 0604), 0);
  const std::string new_path = at("new.yml");
  const std::string old_path = at("old.yml");
  const int status = exit_status_without_proc([&] {
    ::umask(027);
    return store_text_file(new_path, "new\n") && store_text_file(old_path, "replaced\n") ? 0 : 1;
  });
  if (status == kProcNotHidden) GTEST_SKIP() << "/proc cannot be hidden here";
  ASSERT_EQ(status, 0);
  EXPECT_EQ(read_file(new_path), "new\n");
  EXPECT_EQ(status_of(new_path).st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(old_path), "replaced\n");
  EXPECT_EQ(status_of(old_path).st_mode & 07777, 0604u);
  EXPECT_EQ(entries(), 2u);
}

// The named temporary a failed write leaves goes too.
TEST_F(FileStoreTest, FailedWriteThroughANamedTemporaryLeavesNoTemporary) {
  if (!running_as_root()) GTEST_SKIP() << "a mount namespace of its own needs root";
  write_file(at("out.yml"), "old\n");
  const std::string path = at("out.yml");
  const int status = exit_status_without_proc([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small = {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 90;
    const auto stored = store_text_file(path, std::string(100000, 'x'));
    return stored ? 0 : stored.error().os_code();
  });
  if (status == kProcNotHidden) GTEST_SKIP() << "/proc cannot be hidden here";
  EXPECT_EQ(status, EFBIG) << std::strerror(status);
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(entries(), 1u);
}

enum class Traced { Killed, Finished, Failed, Untraceable };

// Stores `content` at `path` in a traced child and kills it (SIGKILL, which no
// handler sees) at its `stop`-th system-call stop, entry or exit, counted from
// the start of the store. System calls are the only points where what the
// directory holds can change, so killing at each in turn covers every state
// a killed run can leave.
Traced store_killed_at(const std::string& path, const std::string& content, int stop) {
  int seen = 0;
  const auto traced = trace_store(path, content, [&](pid_t, const __ptrace_syscall_info&) {
    return ++seen == stop ? AtStop::Kill : AtStop::GoOn;
  });
  if (!traced.traced) return Traced::Untraceable;
  if (traced.killed) return Traced::Killed;
  return traced.error == 0 ? Traced::Finished : Traced::Failed;
}

class FileStoreKillTest : public FileStoreTest, public ::testing::WithParamInterface<bool> {};

// A killed run leaves the old file or the complete new one, and no temporary
// with part of the list: at most, for the instant between naming the complete
// temporary and renaming it (one system call's exit and the next one's entry),
// the temporary with all of it.
TEST_P(FileStoreKillTest, LeavesTheOldOrTheNewFileAndNoPartialTemporary) {
  const bool old_file = GetParam();
  std::string content;
  for (int i = 0; content.size() < (1 << 20); ++i)
    content += std::to_string(i) + ":\n  users:\n  - a\n";
  const std::string old_content = "old\n";
  const std::string path = at("out.yml");
  int stops_leaving_a_temporary = 0;
  for (int stop = 1;; ++stop) {
    ASSERT_LT(stop, 5000) << "the store never finished";
    for (const auto& entry : fs::directory_iterator(directory())) fs::remove(entry.path());
    if (old_file) write_file(path, old_content);
    const Traced traced = store_killed_at(path, content, stop);
    if (traced == Traced::Untraceable) GTEST_SKIP() << "tracing a child is not allowed here";
    ASSERT_NE(traced, Traced::Failed) << "the store failed without being killed";
    for (const auto& entry : fs::directory_iterator(directory())) {
      const std::string name = entry.path().filename().string();
      const auto held = read_file(entry.path());
      if (name == "out.yml") {
        EXPECT_TRUE(held == content || (old_file && held == old_content))
            << "killed at stop " << stop << ", out.yml holds " << held.value_or("nothing").size()
            << " bytes";
      } else {
        ++stops_leaving_a_temporary;
        EXPECT_TRUE(name.starts_with(".wexmoor-") && held == content)
            << "killed at stop " << stop << ", left " << name << " with "
            << held.value_or("nothing").size() << " bytes";
      }
    }
    if (::testing::Test::HasFailure()) return;
    if (traced == Traced::Finished) {
      EXPECT_EQ(read_file(path), content);
      EXPECT_EQ(entries(), 1u);
      EXPECT_LE(stops_leaving_a_temporary, 2);
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OldFile, FileStoreKillTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Replacing" : "Creating";
                         });

// How a traced store went, and how often it tried to give a complete new file
// its name.
struct WatchedStore {
  TracedChild store;
  int namings = 0;
};

// Whether a system call gives a complete new file its name: linkat for an
// unnamed temporary, renameat2 for a named one.
bool names_a_new_file(const __ptrace_syscall_info& call) {
  return call.entry.nr == SYS_linkat || call.entry.nr == SYS_renameat2;
}

// Past this many namings the store would never end; it is stopped.
constexpr int kRunawayNamings = 1000;

// Stores in a traced child, and runs `on_naming` and `after_naming` in this
// process while the child is held at the entry to and the exit from each call
// that names a new file.
WatchedStore store_watching_namings(const std::string& path, const std::string& content,
                                    const std::function<void()>& on_naming,
                                    const std::function<void()>& after_naming) {
  WatchedStore watched;
  bool naming = false;
  watched.store = trace_store(path, content, [&](pid_t, const __ptrace_syscall_info& call) {
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY && names_a_new_file(call)) {
      naming = true;
      if (++watched.namings > kRunawayNamings) return AtStop::Kill;
      on_naming();
    } else if (call.op == PTRACE_SYSCALL_INFO_EXIT && naming) {
      naming = false;
      after_naming();
    }
    return AtStop::GoOn;
  });
  return watched;
}

// Another process makes a file under the name while the store is writing a
// new one, just before the store names it: the store starts again from the
// top, finds a file, and writes it as create-or-truncate writes a file that
// exists when it opens it, keeping the other's mode.
TEST_F(FileStoreTest, StartsAgainWhereTheNameIsTakenMeanwhile) {
  const std::string path = at("out.yml");
  bool taken = false;
  const auto watched = store_watching_namings(
      path, "ours\n",
      [&] {
        if (std::exchange(taken, true)) return;
        write_file(path, "theirs\n");
        ::chmod(path.c_str(), 0600);
      },
      [] {});
  if (!watched.store.traced) GTEST_SKIP() << "tracing a child is not allowed here";
  EXPECT_EQ(watched.store.error, 0) << std::strerror(watched.store.error);
  EXPECT_EQ(read_file(path), "ours\n");
  EXPECT_EQ(status_of(path).st_mode & 07777, 0600u);
  EXPECT_EQ(entries(), 1u);
}

// How often the store tries before it gives up with EEXIST.
constexpr int kStoreAttempts = 10;

// The name is taken at every attempt and free again after it, as though
// someone kept taking and dropping it: the store gives up after its attempts
// and leaves nothing of its own.
TEST_F(FileStoreTest, GivesUpWhereTheNameIsTakenAtEveryAttempt) {
  const std::string path = at("out.yml");
  const auto watched = store_watching_namings(
      path, "ours\n", [&] { write_file(path, "theirs\n"); }, [&] { fs::remove(path); });
  if (!watched.store.traced) GTEST_SKIP() << "tracing a child is not allowed here";
  EXPECT_FALSE(watched.store.killed);
  EXPECT_EQ(watched.store.error, EEXIST) << std::strerror(watched.store.error);
  EXPECT_EQ(watched.namings, kStoreAttempts);
  EXPECT_EQ(entries(), 0u);
}

// The sizes of the write calls a store in a traced child makes, or nothing
// where tracing a child is not allowed.
std::optional<std::vector<std::uint64_t>> write_sizes_of_store(const std::string& path,
                                                               const std::string& content) {
  std::vector<std::uint64_t> sizes;
  const auto traced = trace_store(path, content, [&](pid_t, const __ptrace_syscall_info& call) {
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_write) {
      sizes.push_back(call.entry.args[2]);
    }
    return AtStop::GoOn;
  });
  if (!traced.traced) return std::nullopt;
  return sizes;
}

// A large list goes to the file in writes of at most 64 KiB, which the file
// system caches in pieces that a guest's recently freed small pages fill: the
// whole list in one write costs a guest ten times the system time, and on
// lists of 3M records and more 1 MiB writes cost it three times.
TEST_F(FileStoreTest, WritesALargeListInPiecesOfAtMostSixtyFourKibibytes) {
  constexpr std::uint64_t kPiece = std::uint64_t{64} << 10;
  const std::string content(5 * kPiece + 3, 'x');
  const auto sizes = write_sizes_of_store(at("out.yml"), content);
  if (!sizes) GTEST_SKIP() << "tracing a child is not allowed here";
  EXPECT_EQ(*sizes, (std::vector<std::uint64_t>{kPiece, kPiece, kPiece, kPiece, kPiece, 3}));
  EXPECT_EQ(read_file(at("out.yml")), content);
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
