// The store's temporary: private from its creation when asked, named only when
// complete, and removed when the run ends by a signal while it has a name.

#include "main/store/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "helpers/case_table.h"
#include "helpers/files.h"
#include "helpers/test_names.h"
#include "main/store/descriptor.h"
#include "main/store/store_directory.h"
#include "main/store/write_all.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::read_file;
using test_helpers::write_file;

class TemporaryFileTest : public StoreDirectoryTest {
 protected:
  int directory_descriptor() const { return opened_.get(); }
  bool directory_is_empty() const { return entries() == 0; }

  Descriptor opened_{::open(directory().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
};

// Both forms: the unnamed one where the file system has it, and the named one
// that stands in where it has not.
struct Form : test_helpers::Row {
  std::expected<TemporaryFile, IoError> (*create)(int directory, mode_t mode);
};

class TemporaryFileFormTest : public TemporaryFileTest, public ::testing::WithParamInterface<Form> {
 protected:
  std::expected<TemporaryFile, IoError> create(mode_t mode) const {
    return GetParam().create(directory_descriptor(), mode);
  }
};

TEST_P(TemporaryFileFormTest, IsPrivateWhateverTheUmask) {
  const mode_t previous = ::umask(0);
  auto file = create(0600);
  ::umask(previous);
  ASSERT_TRUE(file) << file.error().detail();
  struct stat status {};
  ASSERT_EQ(::fstat(file->descriptor(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A new file's temporary gets what the kernel gives any new file.
TEST_P(TemporaryFileFormTest, NewFileModeFollowsTheUmask) {
  const mode_t previous = ::umask(027);
  auto file = create(0666);
  ::umask(previous);
  ASSERT_TRUE(file) << file.error().detail();
  struct stat status {};
  ASSERT_EQ(::fstat(file->descriptor(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_P(TemporaryFileFormTest, GoesUnlessMovedIntoPlace) {
  {
    auto dropped = create(0600);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(write_all(dropped->descriptor(), "dropped"));
  }
  EXPECT_TRUE(directory_is_empty());
  write_file(directory() / "out.yml", "old");
  {
    auto kept = create(0600);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(write_all(kept->descriptor(), "new"));
    ASSERT_TRUE(kept->rename_over("out.yml"));
  }
  EXPECT_EQ(read_file(directory() / "out.yml"), "new");
  EXPECT_EQ(entries(), 1u);
}

// Linking never replaces: a name taken meanwhile keeps what it has.
TEST_P(TemporaryFileFormTest, LinksOnlyUnderAFreeName) {
  write_file(directory() / "taken.yml", "theirs");
  {
    auto file = create(0666);
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_all(file->descriptor(), "ours"));
    const auto refused = file->link_as("taken.yml");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().os_code(), EEXIST);
    ASSERT_TRUE(file->link_as("free.yml"));
  }
  EXPECT_EQ(read_file(directory() / "taken.yml"), "theirs");
  EXPECT_EQ(read_file(directory() / "free.yml"), "ours");
  EXPECT_EQ(entries(), 2u);
}

// The lower half of a system call's argument, where a filter can compare it.
constexpr std::size_t lower_half_of_argument(int index) {
  const std::size_t offset = offsetof(seccomp_data, args) + sizeof(__u64) * index;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return offset + sizeof(__u32);
#else
  return offset;
#endif
}

// Makes renameat2 with RENAME_NOREPLACE fail with EINVAL, as it does on a file
// system that cannot rename without replacing (NFS, some FUSE ones), for the
// rest of the calling process's life; every other call, a plain rename
// included, goes through. A filter needs no privilege once the process may
// gain none.
bool refuse_renaming_without_replacing() {
  sock_filter instructions[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower_half_of_argument(4)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_NOREPLACE, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{sizeof instructions / sizeof instructions[0], instructions};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// A named temporary on a file system that cannot rename without replacing is
// linked instead, which never replaces either: a name taken meanwhile keeps
// what it has, and the temporary's own name goes.
TEST_F(TemporaryFileTest, LinksOnlyUnderAFreeNameWhereRenamingAlwaysReplaces) {
  write_file(directory() / "taken.yml", "theirs");
  const pid_t child = ::fork();
  if (child == 0) {
    if (!refuse_renaming_without_replacing()) ::_exit(77);
    auto file = TemporaryFile::create_named_in(directory_descriptor(), 0666);
    if (!file || !write_all(file->descriptor(), "ours")) ::_exit(90);
    const auto refused = file->link_as("taken.yml");
    if (refused || refused.error().os_code() != EEXIST) ::_exit(91);
    ::_exit(file->link_as("free.yml") ? 0 : 92);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a system-call filter is not allowed here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(directory() / "taken.yml"), "theirs");
  EXPECT_EQ(read_file(directory() / "free.yml"), "ours");
  EXPECT_EQ(entries(), 2u);
}

// Where the file system has unnamed files, as the test directory's does, a
// run killed while writing leaves nothing.
TEST_F(TemporaryFileTest, HasNoNameWhileItIsWritten) {
  auto file = TemporaryFile::create_in(directory_descriptor(), 0600);
  ASSERT_TRUE(file) << file.error().detail();
  ASSERT_TRUE(write_all(file->descriptor(), "partial content"));
  EXPECT_TRUE(directory_is_empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, TemporaryFileFormTest,
                         ::testing::Values(Form{"Unnamed", &TemporaryFile::create_in},
                                           Form{"Named", &TemporaryFile::create_named_in}),
                         test_helpers::NameFromLabel());

struct EndingSignal : test_helpers::Row {
  int number;
};

class TemporaryFileSignalTest : public TemporaryFileTest,
                                public ::testing::WithParamInterface<EndingSignal> {};

// The child makes a named temporary, writes into it and gets the signal: it
// must end by that signal, as it would have without a temporary, and leave
// nothing.
TEST_P(TemporaryFileSignalTest, RemovesTheTemporaryAndEndsByTheSignal) {
  const int signal_number = GetParam().number;
  const pid_t child = ::fork();
  if (child == 0) {
    auto file = TemporaryFile::create_named_in(directory_descriptor(), 0600);
    if (!file || !write_all(file->descriptor(), "partial content")) ::_exit(90);
    if (entries() != 1) ::_exit(91);
    ::raise(signal_number);
    ::_exit(92);  // not reached when the signal ends the process
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal_number);
  EXPECT_TRUE(directory_is_empty());
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, TemporaryFileSignalTest,
                         ::testing::Values(EndingSignal{"Interrupt", SIGINT},
                                           EndingSignal{"HangUp", SIGHUP},
                                           EndingSignal{"Terminate", SIGTERM}),
                         test_helpers::NameFromLabel());

// A run started to ignore hang-ups (as under nohup) goes on through one.
TEST_F(TemporaryFileTest, AnIgnoredSignalStaysIgnored) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    auto file = TemporaryFile::create_named_in(directory_descriptor(), 0600);
    if (!file) ::_exit(90);
    ::raise(SIGHUP);
    ::_exit(file->link_as("out.yml") ? 0 : 92);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(directory() / "out.yml"));
}

}  // namespace
}  // namespace wexmoor
