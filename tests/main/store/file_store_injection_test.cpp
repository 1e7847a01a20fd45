// The store where system calls fail in ways a local file system never shows:
// interrupted calls (EINTR, which FUSE and network file systems give), and
// refusals the tracer makes up at one chosen call. A traced child stores, and
// the tracer fails the call; what the store leaves is compared with what it
// leaves where nothing failed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "helpers/case_table.h"
#include "helpers/file_state.h"
#include "helpers/files.h"
#include "helpers/test_names.h"
#include "main/store/private_mounts.h"
#include "main/traced_calls.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::add_inode_flags;
using test_helpers::EntryState;
using test_helpers::read_file;
using test_helpers::tree_state;
using test_helpers::write_file;

constexpr std::string_view kContent = "0:\n  users:\n  - alpha7\n";

std::string error_name(int error) {
  return error == 0 ? "success" : std::strerror(error);
}

void write_old(const fs::path& path) {
  write_file(path, "the old list, longer than the new one\n");
}

// A step made in the traced child before the store, given the directory:
// mounts of its own.
using ChildStep = std::function<bool(const fs::path& directory)>;

bool without_proc(const fs::path&) {
  return enter_private_mount_namespace() && hide_proc();
}

// What one traced store did and left.
struct Outcome {
  TracedChild store;
  std::map<std::string, EntryState> tree;
  // Whether out.yml is another file than before: replaced or new, not
  // written in place.
  bool replaced = false;
};

// A fresh directory with `prepare`'s set-up, stored into at `name` by a traced
// child that `set_up` prepares and whose stops `on_stop` handles.
Outcome traced_outcome(const std::function<void(const fs::path&)>& prepare, const std::string& name,
                       const ChildStep& set_up, const StopHandler& on_stop) {
  const test_helpers::TemporaryDirectory directory;
  prepare(directory.path());
  const fs::path out = directory.path() / "out.yml";
  Outcome outcome;
  struct stat before {};
  const bool existed = ::stat(out.c_str(), &before) == 0;
  const ChildSetUp child_set_up =
      set_up ? ChildSetUp([&] { return set_up(directory.path()); }) : nullptr;
  outcome.store =
      trace_store((directory.path() / name).string(), std::string(kContent), on_stop, child_set_up);
  outcome.tree = tree_state(directory.path());
  struct stat after {};
  outcome.replaced =
      ::stat(out.c_str(), &after) == 0 && (!existed || after.st_ino != before.st_ino);
  return outcome;
}

// Skips unless this run can make the set-ups and change the calls.
#define SKIP_UNLESS_CALLS_CAN_FAIL()                                                         \
  do {                                                                                       \
    if (::geteuid() != 0) GTEST_SKIP() << "the set-ups need root";                           \
    if (!calls_can_be_changed()) GTEST_SKIP() << "changing a traced call needs x86-64 here"; \
  } while (false)

// A plain rename, which newer architectures make with renameat2.
#ifdef SYS_renameat
constexpr long kRenameat = SYS_renameat;
#else
constexpr long kRenameat = SYS_renameat2;
#endif

// The calls the store makes that a signal can interrupt.
struct SystemCall {
  const char* name;
  long number;
};

const SystemCall kInterruptible[] = {
    {"openat", SYS_openat},         {"newfstatat", SYS_newfstatat}, {"readlinkat", SYS_readlinkat},
    {"ioctl", SYS_ioctl},           {"fchown", SYS_fchown},         {"fchmod", SYS_fchmod},
    {"flistxattr", SYS_flistxattr}, {"fgetxattr", SYS_fgetxattr},   {"fsetxattr", SYS_fsetxattr},
    {"write", SYS_write},           {"ftruncate", SYS_ftruncate},   {"fsync", SYS_fsync},
    {"linkat", SYS_linkat},         {"renameat2", SYS_renameat2},   {"unlinkat", SYS_unlinkat},
    {"renameat", kRenameat},
};

const char* name_of(long number) {
  for (const SystemCall& call : kInterruptible) {
    if (call.number == number) return call.name;
  }
  return "?";
}

struct InterruptionCase : test_helpers::Row {
  std::function<void(const fs::path&)> prepare;
  std::string name = "out.yml";
  ChildStep set_up = nullptr;
  // The calls this set-up must make, so that interrupting them is tested.
  std::vector<long> made;
};

const InterruptionCase kInterruptionCases[] = {
    // Everything a replaced file keeps, reached through a link.
    {"ReplacingAFileWithAllItHas",
     [](const fs::path& directory) {
       write_old(directory / "out.yml");
       fs::create_symlink("out.yml", directory / "link.yml");
       ASSERT_EQ(::chown((directory / "out.yml").c_str(), 12345, 23456), 0);
       ASSERT_EQ(::chmod((directory / "out.yml").c_str(), 0640), 0);
       test_helpers::set_acl(directory / "out.yml", "u::rw,u:65534:rw,g::r,m::rw,o::-");
       ::setxattr((directory / "out.yml").c_str(), "user.origin", "kept", 4, 0);
       add_inode_flags(directory / "out.yml", FS_NODUMP_FL);
     },
     "link.yml",
     nullptr,
     {SYS_openat, SYS_newfstatat, SYS_readlinkat, SYS_ioctl, SYS_fchown, SYS_fchmod, SYS_flistxattr,
      SYS_fgetxattr, SYS_fsetxattr, SYS_write, SYS_fsync, SYS_linkat}},
    {"NewFile", [](const fs::path&) {}, "out.yml", nullptr, {SYS_linkat}},
    {"ReplacingWithoutProc",
     [](const fs::path& directory) { write_old(directory / "out.yml"); },
     "out.yml",
     without_proc,
     {SYS_openat, kRenameat}},
    {"NewFileWithoutProc", [](const fs::path&) {}, "out.yml", without_proc, {SYS_renameat2}},
    {"FileWithTwoNames",
     [](const fs::path& directory) {
       write_old(directory / "out.yml");
       fs::create_hard_link(directory / "out.yml", directory / "other.yml");
     },
     "out.yml",
     nullptr,
     {SYS_ftruncate}},
    // The rename is refused (EBUSY), and the temporary's name goes again.
    {"FileMountedOverTheName",
     [](const fs::path& directory) {
       write_old(directory / "out.yml");
       write_old(directory / "mounted.yml");
     },
     "out.yml",
     [](const fs::path& directory) {
       return enter_private_mount_namespace() &&
              bind_mount(directory / "mounted.yml", directory / "out.yml");
     },
     {SYS_unlinkat}},
    {"NewFileInAnAppendOnlyDirectoryWithoutProc",
     [](const fs::path& directory) { add_inode_flags(directory, FS_APPEND_FL); },
     "out.yml",
     without_proc,
     {SYS_openat, SYS_ftruncate}},
};

class StoreInterruptionTest : public test_helpers::CaseTable<InterruptionCase> {
 protected:
  Outcome outcome(const StopHandler& on_stop) const {
    const InterruptionCase& interruption_case = GetParam();
    return traced_outcome(interruption_case.prepare, interruption_case.name,
                          interruption_case.set_up, on_stop);
  }
};

// Each occurrence of each interruptible call is interrupted once, in a run of
// its own: every run ends as the uninterrupted one, without an error and with
// the same files.
TEST_P(StoreInterruptionTest, EndsAsThoughNothingWasInterrupted) {
  SKIP_UNLESS_CALLS_CAN_FAIL();
  std::map<long, int> made;
  const Outcome plain = outcome([&](pid_t, const __ptrace_syscall_info& call) {
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY) ++made[static_cast<long>(call.entry.nr)];
    return AtStop::GoOn;
  });
  if (!plain.store.traced) GTEST_SKIP() << "tracing or mounting is not allowed here";
  ASSERT_EQ(error_name(plain.store.error), "success");
  for (const long number : GetParam().made) {
    EXPECT_GT(made[number], 0) << "the store makes no " << name_of(number) << " here";
  }
  for (const SystemCall& call : kInterruptible) {
    for (int occurrence = 1; occurrence <= made[call.number]; ++occurrence) {
      const Outcome interrupted = outcome(failing_occurrence(call.number, occurrence, EINTR));
      EXPECT_FALSE(interrupted.store.killed);
      EXPECT_EQ(error_name(interrupted.store.error), "success")
          << call.name << " #" << occurrence << " interrupted";
      EXPECT_EQ(interrupted.tree, plain.tree) << call.name << " #" << occurrence << " interrupted";
      EXPECT_EQ(interrupted.replaced, plain.replaced)
          << call.name << " #" << occurrence << " interrupted";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SetUps, StoreInterruptionTest, ::testing::ValuesIn(kInterruptionCases),
                         test_helpers::NameFromLabel());

// Whether a call creates a named temporary: its open with O_EXCL.
bool creates_a_named_file(const __ptrace_syscall_info& entry) {
  return entry.entry.nr == SYS_openat && (entry.entry.args[2] & O_EXCL) != 0;
}

struct CreationFailure : test_helpers::Row {
  int error;
  // What the store ends with, and whether out.yml is then the new file in
  // place of the old one, the old file written in place, or the old file
  // untouched.
  int store_error;
  enum { Replaced, WrittenInPlace, Untouched } out;
  int creations;  // named temporaries the store tries to create
};

class NamedTemporaryFailureTest : public test_helpers::CaseTable<CreationFailure> {};

// The first named temporary cannot be created, for the case's reason. A name
// clash means another name; a refusal means writing in place, as where the
// directory refuses any new file; any other failure ends the store with it at
// once, with the old file untouched and nothing left.
TEST_P(NamedTemporaryFailureTest, OnlyANameClashIsTriedAgain) {
  SKIP_UNLESS_CALLS_CAN_FAIL();
  const CreationFailure& failure = GetParam();
  int creations = 0;
  const std::string old_content = "the old list, longer than the new one\n";
  const Outcome outcome =
      traced_outcome([](const fs::path& directory) { write_old(directory / "out.yml"); }, "out.yml",
                     without_proc, failing_calls([&](const __ptrace_syscall_info& entry) {
                       if (!creates_a_named_file(entry)) return 0;
                       return ++creations == 1 ? failure.error : 0;
                     }));
  if (!outcome.store.traced) GTEST_SKIP() << "tracing or mounting is not allowed here";
  EXPECT_EQ(error_name(outcome.store.error), error_name(failure.store_error));
  EXPECT_EQ(creations, failure.creations);
  ASSERT_EQ(outcome.tree.size(), 1u) << "something beside out.yml was left";
  const std::string& held = outcome.tree.at("out.yml").content;
  EXPECT_EQ(held, failure.out == CreationFailure::Untouched ? old_content : std::string(kContent));
  EXPECT_EQ(outcome.replaced, failure.out == CreationFailure::Replaced);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, NamedTemporaryFailureTest,
    ::testing::Values(
        CreationFailure{"NameTaken", EEXIST, 0, CreationFailure::Replaced, 2},
        CreationFailure{"AccessRefused", EACCES, 0, CreationFailure::WrittenInPlace, 1},
        CreationFailure{"NotPermitted", EPERM, 0, CreationFailure::WrittenInPlace, 1},
        CreationFailure{"NoSpace", ENOSPC, ENOSPC, CreationFailure::Untouched, 1},
        CreationFailure{"QuotaExceeded", EDQUOT, EDQUOT, CreationFailure::Untouched, 1},
        CreationFailure{"InputOutputError", EIO, EIO, CreationFailure::Untouched, 1}),
    test_helpers::NameFromLabel());

// Whether a call is an inode-flags request of the given kind.
bool flags_request(const __ptrace_syscall_info& call, unsigned long request) {
  return call.entry.nr == SYS_ioctl && call.entry.args[1] == request;
}

// A request for flags that fails: the `occurrence`-th of its kind fails with
// `error`, or, for error 0, the first read after a set drops nodump from what
// it gives. Whether the store then replaces the file or writes it in place.
struct FlagsFailure : test_helpers::Row {
  unsigned long request;
  int occurrence;
  int error;
  bool replaced;
};

// Clears `dropped` in what the first read of flags after a set gives.
StopHandler dropping_flags(unsigned dropped) {
  auto state = std::make_shared<std::pair<bool, std::uint64_t>>(false, 0);  // set seen, read
  return [=](pid_t child, const __ptrace_syscall_info& call) {
    auto& [set_seen, reading] = *state;
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
      if (flags_request(call, FS_IOC_SETFLAGS)) set_seen = true;
      reading = set_seen && flags_request(call, FS_IOC_GETFLAGS) ? call.entry.args[2] : 0;
    } else if (call.op == PTRACE_SYSCALL_INFO_EXIT && reading != 0) {
      const auto flags = read_child_int(child, reading);
      if (!flags || !write_child_int(child, reading, *flags & ~static_cast<int>(dropped))) {
        return AtStop::Kill;
      }
      set_seen = false;
      reading = 0;
    }
    return AtStop::GoOn;
  };
}

class InodeFlagsFailureTest : public test_helpers::CaseTable<FlagsFailure> {};

// Where the temporary cannot be given the old file's flags, the store writes
// the old file in place, which keeps them; where only the directory's cannot
// be read, it takes the directory for an ordinary one. Either way the file
// has the new text and its flags, and nothing else is left.
TEST_P(InodeFlagsFailureTest, KeepsTheFlags) {
  SKIP_UNLESS_CALLS_CAN_FAIL();
  {
    const test_helpers::TemporaryDirectory probe;
    if (!test_helpers::keeps_inode_flags(probe.path(), FS_NODUMP_FL)) {
      GTEST_SKIP() << "the temporary directory's file system does not keep nodump";
    }
  }
  const FlagsFailure& failure = GetParam();
  auto seen = std::make_shared<int>(0);
  const StopHandler on_stop =
      failure.error == 0 ? dropping_flags(FS_NODUMP_FL)
                         : failing_calls([&failure, seen](const __ptrace_syscall_info& entry) {
                             if (!flags_request(entry, failure.request)) return 0;
                             return ++*seen == failure.occurrence ? failure.error : 0;
                           });
  const Outcome outcome = traced_outcome(
      [](const fs::path& directory) {
        write_old(directory / "out.yml");
        add_inode_flags(directory / "out.yml", FS_NODUMP_FL);
      },
      "out.yml", nullptr, on_stop);
  if (!outcome.store.traced) GTEST_SKIP() << "tracing is not allowed here";
  EXPECT_EQ(error_name(outcome.store.error), "success");
  ASSERT_EQ(outcome.tree.size(), 1u) << "something beside out.yml was left";
  EXPECT_EQ(outcome.tree.at("out.yml").content, kContent);
  EXPECT_NE(outcome.tree.at("out.yml").inode_flags & FS_NODUMP_FL, 0u);
  EXPECT_EQ(outcome.replaced, failure.replaced);
}

// The directory's flags are read first, then the old file's.
INSTANTIATE_TEST_SUITE_P(
    Failures, InodeFlagsFailureTest,
    ::testing::Values(FlagsFailure{"SetUnsupported", FS_IOC_SETFLAGS, 1, EOPNOTSUPP, false},
                      FlagsFailure{"SetNotPermitted", FS_IOC_SETFLAGS, 1, EPERM, false},
                      FlagsFailure{"SetTakenAndDropped", FS_IOC_SETFLAGS, 1, 0, false},
                      FlagsFailure{"FileFlagsUnreadable", FS_IOC_GETFLAGS, 2, EIO, false},
                      FlagsFailure{"DirectoryFlagsUnreadable", FS_IOC_GETFLAGS, 1, EIO, true}),
    test_helpers::NameFromLabel());

// Compression goes on while the temporary is still empty, where a file system
// takes it only then; synchronous updates only once the text is written:
// set first, they would make every write wait for the disk.
TEST(InodeFlagStages, CompressionBeforeTheTextSynchronousUpdatesAfterIt) {
  const test_helpers::TemporaryDirectory directory;
  if (!test_helpers::keeps_inode_flags(directory.path(), FS_COMPR_FL | FS_SYNC_FL)) {
    GTEST_SKIP() << "the temporary directory's file system does not keep c and S";
  }
  const fs::path out = directory.path() / "out.yml";
  write_old(out);
  add_inode_flags(out, FS_COMPR_FL | FS_SYNC_FL);
  // The order of the writes and of the first requests to set each flag.
  std::string order;
  const std::string content(3 * (std::size_t{64} << 10), 'x');  // three pieces
  const auto traced =
      trace_store(out.string(), content, [&](pid_t child, const __ptrace_syscall_info& call) {
        if (call.op != PTRACE_SYSCALL_INFO_ENTRY) return AtStop::GoOn;
        if (call.entry.nr == SYS_write) order += 'w';
        if (flags_request(call, FS_IOC_SETFLAGS)) {
          const int flags = read_child_int(child, call.entry.args[2]).value_or(0);
          if ((flags & FS_COMPR_FL) != 0 && order.find('c') == std::string::npos) order += 'c';
          if ((flags & FS_SYNC_FL) != 0 && order.find('S') == std::string::npos) order += 'S';
        }
        return AtStop::GoOn;
      });
  if (!traced.traced) GTEST_SKIP() << "tracing is not allowed here";
  EXPECT_EQ(error_name(traced.error), "success");
  EXPECT_EQ(order, "cwwwS");
  EXPECT_EQ(read_file(out), content);
  EXPECT_EQ(tree_state(directory.path()).at("out.yml").inode_flags & (FS_COMPR_FL | FS_SYNC_FL),
            FS_COMPR_FL | FS_SYNC_FL);
}

}  // namespace
}  // namespace wexmoor
