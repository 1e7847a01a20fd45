// The store's temporary: private from its creation when asked, named only when
// complete, and removed when the run ends by a signal while it has a name.

#include "main/store/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "helpers/files.h"
#include "helpers/test_names.h"
#include "main/store/descriptor.h"
#include "main/store/write_all.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::entries_in;
using test_helpers::read_file;
using test_helpers::write_file;

class TemporaryFileTest : public ::testing::Test {
 protected:
  const fs::path& directory() const { return directory_.path(); }
  int directory_descriptor() const { return opened_.get(); }
  bool directory_is_empty() const { return entries_in(directory()) == 0; }

  test_helpers::TemporaryDirectory directory_;
  Descriptor opened_{::open(directory_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
};

// Both forms: the unnamed one where the file system has it, and the named one
// that stands in where it has not.
struct Form {
  const char* label;
  std::expected<TemporaryFile, IoError> (*create)(int directory, mode_t mode);
};

void PrintTo(const Form& form, std::ostream* out) {
  *out << form.label;
}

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
  EXPECT_EQ(entries_in(directory()), 1u);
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
  EXPECT_EQ(entries_in(directory()), 2u);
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

struct EndingSignal {
  const char* label;
  int number;
};

void PrintTo(const EndingSignal& signal, std::ostream* out) {
  *out << signal.label;
}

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
    if (entries_in(directory()) != 1) ::_exit(91);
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
