// The store's temporary: private from its creation, and removed when the run
// ends by a signal while it exists.

#include "main/temporary_file.h"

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
#include "main/write_all.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::entries_in;

class TemporaryFileTest : public ::testing::Test {
 protected:
  const fs::path& directory() const { return directory_.path(); }
  bool directory_is_empty() const { return entries_in(directory()) == 0; }

  test_helpers::TemporaryDirectory directory_;
};

TEST_F(TemporaryFileTest, IsPrivateWhateverTheUmask) {
  const mode_t previous = ::umask(0);
  auto file = TemporaryFile::create_in(directory().string());
  ::umask(previous);
  ASSERT_TRUE(file) << file.error().detail();
  struct stat status {};
  ASSERT_EQ(::fstat(file->descriptor(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(TemporaryFileTest, GoesUnlessRenamedIntoPlace) {
  {
    auto dropped = TemporaryFile::create_in(directory().string());
    ASSERT_TRUE(dropped);
  }
  EXPECT_TRUE(directory_is_empty());
  {
    auto kept = TemporaryFile::create_in(directory().string());
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->close());
    ASSERT_TRUE(kept->rename_to((directory() / "out.yml").string()));
  }
  EXPECT_TRUE(fs::exists(directory() / "out.yml"));
  EXPECT_EQ(entries_in(directory()), 1u);
}

struct EndingSignal {
  const char* label;
  int number;
};

void PrintTo(const EndingSignal& signal, std::ostream* out) {
  *out << signal.label;
}

class TemporaryFileSignalTest : public TemporaryFileTest,
                                public ::testing::WithParamInterface<EndingSignal> {};

// The child makes a temporary, writes into it and gets the signal: it must end
// by that signal, as it would have without a temporary, and leave nothing.
TEST_P(TemporaryFileSignalTest, RemovesTheTemporaryAndEndsByTheSignal) {
  const int signal_number = GetParam().number;
  const pid_t child = ::fork();
  if (child == 0) {
    auto file = TemporaryFile::create_in(directory().string());
    if (!file || !write_all(file->descriptor(), "partial content")) ::_exit(90);
    ::raise(signal_number);
    ::_exit(91);  // not reached when the signal ends the process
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
    auto file = TemporaryFile::create_in(directory().string());
    if (!file) ::_exit(90);
    ::raise(SIGHUP);
    const bool renamed = file->close() && file->rename_to((directory() / "out.yml").string());
    ::_exit(renamed ? 0 : 92);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(directory() / "out.yml"));
}

}  // namespace
}  // namespace wexmoor
