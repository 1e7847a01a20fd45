// The store against create-or-truncate, the behaviour it stands in for: both
// run on identical set-ups in two sibling directories, and an operator must
// see the same in each: the error, and every file's content, owner, group,
// mode, ACL and other extended attributes, inode flags, and every link itself.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "helpers/case_table.h"
#include "helpers/file_state.h"
#include "helpers/files.h"
#include "helpers/test_names.h"
#include "main/store/file_store.h"
#include "main/store/private_mounts.h"
#include "main/store/write_all.h"

namespace wexmoor {
namespace {

namespace fs = std::filesystem;
using test_helpers::AclType;
using test_helpers::add_inode_flags;
using test_helpers::EntryState;
using test_helpers::FlagsOn;
using test_helpers::set_acl;
using test_helpers::tree_state;
using test_helpers::write_file;

constexpr std::string_view kContent = "0:\n  users:\n  - alpha7\n";
constexpr uid_t kUnprivileged = 65534;  // the run's user and group when not root
constexpr uid_t kOtherUser = 12345;     // someone else, who owns planted files

// Create-or-truncate itself: open, write in full, close. The error number, or 0.
int create_or_truncate(const std::string& path) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) return errno;
  const auto written = write_all(file, kContent);
  const int error = written ? 0 : written.error().os_code();
  return ::close(file) == 0 ? error : errno;
}

int store(const std::string& path) {
  const auto stored = store_text_file(path, kContent);
  return stored ? 0 : stored.error().os_code();
}

// The test's own user runs as it is, root where the suite runs as root; an
// unprivileged run is made as user and group 65534.
enum class RunAs { TestUser, Unprivileged };

// Whether only root can make a case's set-up: it gives files to other users,
// sets attributes only root may set, switches users or mounts.
enum class SetUpNeeds { Nothing, Root };
// What a case's set-up needs of the temporary directory's file system.
enum class FileSystemNeeds : bool { Nothing, AclsAndAttributes };
// What the run stores to: any file, or a FIFO, read while the run writes.
enum class StoredTo : bool { AnyFile, Fifo };

// Inode flags a case's set-up gives, which the temporary directory's file
// system must take and keep; the case is skipped where it does not.
struct FlagsNeeded {
  unsigned flags = 0;
  FlagsOn on = FlagsOn::File;
};

// A step made in a mount namespace of the run's own, just before the run; what
// it mounts goes with the namespace, and the system's mounts stay as they are.
// It runs in a child process, so it reports failure instead of throwing.
using MountStep = std::function<bool(const fs::path& directory)>;

// What a child's exit status stands for when it could not make the run.
constexpr int kNotSwitched = 255;
constexpr int kNotMounted = 254;

bool become_unprivileged() {
  return ::setgroups(0, nullptr) == 0 &&
         ::setresgid(kUnprivileged, kUnprivileged, kUnprivileged) == 0 &&
         ::setresuid(kUnprivileged, kUnprivileged, kUnprivileged) == 0;
}

bool mount_privately(const MountStep& mount, const fs::path& directory) {
  return enter_private_mount_namespace() && mount(directory);
}

// A run as the test's own user without mounts happens in the test itself;
// any other in a child, which reports the error number as its exit status.
int run_as(RunAs who, const MountStep& mount, int (*run)(const std::string&),
           const fs::path& directory, const std::string& path) {
  if (who == RunAs::TestUser && !mount) return run(path);
  const pid_t child = ::fork();
  if (child == 0) {
    if (mount && !mount_privately(mount, directory)) ::_exit(kNotMounted);
    if (who == RunAs::Unprivileged && !become_unprivileged()) ::_exit(kNotSwitched);
    ::_exit(run(path));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
}

// A kernel setting as it reads now, or -1 when it cannot be read. Only read:
// a test never changes one.
int kernel_setting(const std::string& name) {
  std::ifstream file("/proc/sys/fs/" + name);
  int value = -1;
  file >> value;
  return file ? value : -1;
}

std::string error_name(int error) {
  return error == 0 ? "success" : std::strerror(error);
}

void expect_ok(int result) {
  if (result != 0) throw std::system_error(errno, std::generic_category(), "set-up");
}

// What one side saw: the run's error and what the directory held after it,
// and what a reader of a FIFO received.
struct Side {
  int error = 0;
  std::map<std::string, EntryState> tree;
  std::string received;
};

// What a case sets up and where the run stores, beside its label.
struct MirrorSetUp {
  RunAs who;
  SetUpNeeds needs;
  std::string name;  // what the run stores to, relative to the directory
  std::function<void(const fs::path&)> prepare;
  FileSystemNeeds file_system = FileSystemNeeds::Nothing;
  // A protected-files rule of the kernel that refuses the open where the
  // setting reads at least `refused_from`.
  const char* setting = nullptr;
  int refused_from = 0;
  StoredTo stored_to = StoredTo::AnyFile;
  MountStep mount = nullptr;
  FlagsNeeded flags_needed = {};
};

struct MirrorCase : test_helpers::Row, MirrorSetUp {};

class StoreMirrorTest : public test_helpers::CaseTable<MirrorCase> {
 protected:
  // The directory is prepared as the case says, then the run stores into it.
  Side run_side(const fs::path& directory, int (*run)(const std::string&)) const {
    const MirrorCase& mirror_case = GetParam();
    fs::permissions(directory, fs::perms(0755));
    mirror_case.prepare(directory);
    const std::string path = (directory / mirror_case.name).string();
    // The reader is there first, so the open does not wait; the content fits
    // the pipe's buffer, so the writes do not wait either.
    const int reader = mirror_case.stored_to == StoredTo::Fifo
                           ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                           : -1;
    Side side;
    side.error = run_as(mirror_case.who, mirror_case.mount, run, directory, path);
    if (reader >= 0) {
      char buffer[256];
      const ssize_t count = ::read(reader, buffer, sizeof buffer);
      if (count > 0) side.received.assign(buffer, static_cast<std::size_t>(count));
      ::close(reader);
    }
    side.tree = tree_state(directory);
    return side;
  }

  test_helpers::TemporaryDirectory truncated_directory_;
  test_helpers::TemporaryDirectory stored_directory_;
};

TEST_P(StoreMirrorTest, LeavesWhatCreateOrTruncateLeaves) {
  const MirrorCase& mirror_case = GetParam();
  if (mirror_case.needs == SetUpNeeds::Root && ::geteuid() != 0) {
    GTEST_SKIP() << "only root can make this set-up";
  }
  if (mirror_case.file_system == FileSystemNeeds::AclsAndAttributes &&
      !test_helpers::supports_acls_and_attributes(truncated_directory_.path())) {
    GTEST_SKIP() << "the temporary directory's file system has no ACLs or user attributes";
  }
  if (const FlagsNeeded& needed = mirror_case.flags_needed;
      needed.flags != 0 &&
      !test_helpers::keeps_inode_flags(truncated_directory_.path(), needed.flags, needed.on)) {
    GTEST_SKIP() << "the temporary directory's file system does not keep the inode flags 0x"
                 << std::hex << needed.flags;
  }
  const Side truncated = run_side(truncated_directory_.path(), create_or_truncate);
  if (truncated.error == kNotMounted) GTEST_SKIP() << "mounting is not allowed here";
  const Side stored = run_side(stored_directory_.path(), store);
  EXPECT_EQ(error_name(stored.error), error_name(truncated.error));
  EXPECT_EQ(stored.tree, truncated.tree);
  EXPECT_EQ(stored.received, truncated.received);
  if (mirror_case.setting != nullptr &&
      kernel_setting(mirror_case.setting) >= mirror_case.refused_from) {
    EXPECT_EQ(error_name(stored.error), error_name(EACCES))
        << "fs." << mirror_case.setting << " refuses the open";
  }
}

// Set-up steps, each applied alike to both directories.
void write_old(const fs::path& path, mode_t mode = 0644) {
  write_file(path, "the old list, longer than the new one\n");
  expect_ok(::chmod(path.c_str(), mode));
}

void set_attribute(const fs::path& path, const char* name, std::string_view value) {
  expect_ok(::lsetxattr(path.c_str(), name, value.data(), value.size(), 0));
}

// Lets the effective set include binding low ports.
std::string file_capability() {
  vfs_cap_data data{};
  data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
  data.data[0].permitted = 1u << CAP_NET_BIND_SERVICE;
  return std::string(reinterpret_cast<const char*>(&data), XATTR_CAPS_SZ_2);
}

// A chain of links, each relative to its own directory, whose path strings
// joined one after the other grow past PATH_MAX, ending at `target`.
const std::string kLongName(250, 'n');

enum class ChainTarget : bool { Missing, Exists };

void make_long_link_chain(const fs::path& directory, ChainTarget target) {
  fs::create_directory(directory / kLongName);
  constexpr int kLinks = 20;
  for (int i = 0; i < kLinks; ++i) {
    const std::string next = i + 1 < kLinks ? "link" + std::to_string(i + 1) : "target.yml";
    fs::create_symlink("../" + kLongName + "/" + next,
                       directory / kLongName / ("link" + std::to_string(i)));
  }
  if (target == ChainTarget::Exists) write_old(directory / kLongName / "target.yml");
}

void chown_to(const fs::path& path, uid_t user, gid_t group) {
  expect_ok(::lchown(path.c_str(), user, group));
}

void make_sticky_directory(const fs::path& directory, mode_t mode) {
  expect_ok(::chmod(directory.c_str(), mode));
}

// A file elsewhere, to be mounted over out.yml, which holds something else.
void prepare_file_to_mount(const fs::path& directory) {
  fs::create_directory(directory / "host");
  write_old(directory / "host/real.yml", 0640);
  write_file(directory / "out.yml", "the file under the mount\n");
}

bool mount_file_over_the_name(const fs::path& directory) {
  return bind_mount(directory / "host/real.yml", directory / "out.yml");
}

bool hide_proc_from(const fs::path&) {
  return hide_proc();
}

void make_append_only(const fs::path& directory) {
  add_inode_flags(directory, FS_APPEND_FL);
}

void old_file_in_an_append_only_directory(const fs::path& directory) {
  write_old(directory / "out.yml");
  make_append_only(directory);
}

const MirrorCase kMirrorCases[] = {
    {"NewFile", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml", [](const fs::path&) {}},
    {"NewFileUnderADefaultAcl", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml",
     [](const fs::path& directory) {
       set_acl(directory, "u::rwx,u:65534:rw,g::r,m::rw,o::-", AclType::Default);
     },
     FileSystemNeeds::AclsAndAttributes},
    {"ReplacesAFileWithAnAcl", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml",
     [](const fs::path& directory) {
       write_old(directory / "out.yml", 0644);
       set_acl(directory / "out.yml", "u::rw,u:65534:rw,g::r,m::rw,o::r");
     },
     FileSystemNeeds::AclsAndAttributes},
    // The replacement inherits the default ACL, which the old file never had.
    {"ReplacesAFileWithoutAclUnderADefaultAcl", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml",
     [](const fs::path& directory) {
       write_old(directory / "out.yml", 0640);
       set_acl(directory, "u::rwx,u:65534:rw,g::r,m::rw,o::-", AclType::Default);
     },
     FileSystemNeeds::AclsAndAttributes},
    {"KeepsExtendedAttributes", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       write_old(directory / "out.yml");
       set_attribute(directory / "out.yml", "user.origin", "kept");
       set_attribute(directory / "out.yml", "trusted.origin", "kept too");
     },
     FileSystemNeeds::AclsAndAttributes},
    // Attributes that any owner may set, so an unprivileged suite runs it too.
    {"KeepsUserAttributesOfTheRunsOwnFile", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml",
     [](const fs::path& directory) {
       write_old(directory / "out.yml", 0640);
       set_attribute(directory / "out.yml", "user.origin", "kept");
     },
     FileSystemNeeds::AclsAndAttributes},
    // Writing drops a capability granted to the old content.
    {"DropsTheFileCapability", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       write_old(directory / "out.yml", 0755);
       set_attribute(directory / "out.yml", "security.capability", file_capability());
     }},
    {"KeepsOwnerGroupAndSetIdBits", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       write_old(directory / "out.yml");
       chown_to(directory / "out.yml", kOtherUser, 23456);
       expect_ok(::chmod((directory / "out.yml").c_str(), 06750));
     }},
    // A new file in a setgid directory takes the directory's group; the old
    // one keeps its own.
    {"KeepsTheGroupInASetgidDirectory", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       chown_to(directory, 0, kOtherUser);
       expect_ok(::chmod(directory.c_str(), 02755));
       write_old(directory / "out.yml");
       chown_to(directory / "out.yml", 0, 0);
     }},
    {"LongChainOfRelativeLinksToAFile", RunAs::TestUser, SetUpNeeds::Nothing, kLongName + "/link0",
     [](const fs::path& directory) { make_long_link_chain(directory, ChainTarget::Exists); }},
    {"LongChainOfRelativeLinksToANewFile", RunAs::TestUser, SetUpNeeds::Nothing,
     kLongName + "/link0",
     [](const fs::path& directory) { make_long_link_chain(directory, ChainTarget::Missing); }},
    {"ChainOfLinksToANewFile", RunAs::TestUser, SetUpNeeds::Nothing, "first",
     [](const fs::path& directory) {
       fs::create_directory(directory / "d");
       fs::create_symlink("d/second", directory / "first");
       fs::create_symlink("target.yml", directory / "d/second");
     }},
    {"MissingDirectory", RunAs::TestUser, SetUpNeeds::Nothing, "gone/out.yml",
     [](const fs::path&) {}},
    {"Directory", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml",
     [](const fs::path& directory) { fs::create_directory(directory / "out.yml"); }},
    {"PathThroughAFile", RunAs::TestUser, SetUpNeeds::Nothing, "file/out.yml",
     [](const fs::path& directory) { write_old(directory / "file"); }},
    {"TrailingSlashAfterAFile", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml/",
     [](const fs::path& directory) { write_old(directory / "out.yml"); }},
    {"TrailingSlashAfterANewName", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml/",
     [](const fs::path&) {}},
    {"LinkToANewNameWithATrailingSlash", RunAs::TestUser, SetUpNeeds::Nothing, "out.yml",
     [](const fs::path& directory) { fs::create_symlink("missing/", directory / "out.yml"); }},
    {"LinkLoop", RunAs::TestUser, SetUpNeeds::Nothing, "a",
     [](const fs::path& directory) {
       fs::create_symlink("b", directory / "a");
       fs::create_symlink("a", directory / "b");
     }},
    {"ReadOnlyFileOfTheRun", RunAs::Unprivileged, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       chown_to(directory, kUnprivileged, kUnprivileged);
       write_old(directory / "out.yml", 0444);
       chown_to(directory / "out.yml", kUnprivileged, kUnprivileged);
     }},
    // The run may write the file but not read its attributes to copy them.
    {"WriteOnlyFileWithAttributes", RunAs::Unprivileged, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       chown_to(directory, kUnprivileged, kUnprivileged);
       write_old(directory / "out.yml", 0200);
       chown_to(directory / "out.yml", kUnprivileged, kUnprivileged);
       set_attribute(directory / "out.yml", "user.origin", "kept");
     },
     FileSystemNeeds::AclsAndAttributes},
    // An attribute the run can read but may not give a new file.
    {"FileWithASecurityAttributeOfAnUnprivilegedRun", RunAs::Unprivileged, SetUpNeeds::Root,
     "out.yml",
     [](const fs::path& directory) {
       chown_to(directory, kUnprivileged, kUnprivileged);
       write_old(directory / "out.yml");
       chown_to(directory / "out.yml", kUnprivileged, kUnprivileged);
       set_attribute(directory / "out.yml", "security.wexmoor-test", "kept");
     }},
    {"FileInADirectoryThatRefusesNewFiles", RunAs::Unprivileged, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       write_old(directory / "out.yml");
       chown_to(directory / "out.yml", kUnprivileged, kUnprivileged);
     }},
    {"NewFileInADirectoryThatRefusesIt", RunAs::Unprivileged, SetUpNeeds::Root, "out.yml",
     [](const fs::path&) {}},
    {"GroupFileInASetgidDirectory", RunAs::Unprivileged, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       chown_to(directory, kUnprivileged, kOtherUser);
       expect_ok(::chmod(directory.c_str(), 02775));
       write_old(directory / "out.yml", 0664);
       chown_to(directory / "out.yml", kUnprivileged, kUnprivileged);
     }},
    // Links and files planted by another user in sticky directories: the
    // kernel's protected-files rules decide, whatever they are set to here.
    {"AnotherUsersFileInAStickyDirectory", RunAs::Unprivileged, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       make_sticky_directory(directory, 01777);
       write_old(directory / "out.yml", 0666);
       chown_to(directory / "out.yml", kOtherUser, kOtherUser);
     },
     FileSystemNeeds::Nothing, "protected_regular", 1},
    {"LinkPlantedInAStickyDirectory", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       make_sticky_directory(directory, 01777);
       fs::create_directory(directory / "private");
       write_old(directory / "private/target.yml");
       fs::create_symlink("private/target.yml", directory / "out.yml");
       chown_to(directory / "out.yml", kOtherUser, kOtherUser);
     },
     FileSystemNeeds::Nothing, "protected_symlinks", 1},
    {"FilePlantedInAStickyDirectory", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       make_sticky_directory(directory, 01777);
       write_old(directory / "out.yml");
       chown_to(directory / "out.yml", kOtherUser, kOtherUser);
     },
     FileSystemNeeds::Nothing, "protected_regular", 1},
    {"FilePlantedInAGroupWritableStickyDirectory", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       make_sticky_directory(directory, 01775);
       write_old(directory / "out.yml");
       chown_to(directory / "out.yml", kOtherUser, kOtherUser);
     },
     FileSystemNeeds::Nothing, "protected_regular", 2},
    {"FifoPlantedInAStickyDirectory", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       make_sticky_directory(directory, 01777);
       expect_ok(::mkfifo((directory / "out.yml").c_str(), 0666));
       chown_to(directory / "out.yml", kOtherUser, kOtherUser);
     },
     FileSystemNeeds::Nothing, "protected_fifos", 1, StoredTo::Fifo},
    {"FifoPlantedInAGroupWritableStickyDirectory", RunAs::TestUser, SetUpNeeds::Root, "out.yml",
     [](const fs::path& directory) {
       make_sticky_directory(directory, 01775);
       expect_ok(::mkfifo((directory / "out.yml").c_str(), 0666));
       chown_to(directory / "out.yml", kOtherUser, kOtherUser);
     },
     FileSystemNeeds::Nothing, "protected_fifos", 2, StoredTo::Fifo},
    // A file bind-mounted over the name, which no rename may replace: the
    // mounted file receives the text, and the name under the mount stays.
    {{"FileMountedOverTheName"},
     {.who = RunAs::TestUser,
      .needs = SetUpNeeds::Root,
      .name = "out.yml",
      .prepare = prepare_file_to_mount,
      .mount = mount_file_over_the_name}},
    // The same with a named temporary, which must go too.
    {{"FileMountedOverTheNameWithoutProc"},
     {.who = RunAs::TestUser,
      .needs = SetUpNeeds::Root,
      .name = "out.yml",
      .prepare = prepare_file_to_mount,
      .mount =
          [](const fs::path& directory) {
            return mount_file_over_the_name(directory) && hide_proc();
          }}},
    // In an append-only directory a name can be made, but neither renamed
    // away nor removed: a temporary given a name there would stay for good.
    {{"FileInAnAppendOnlyDirectory"},
     {.who = RunAs::TestUser,
      .needs = SetUpNeeds::Root,
      .name = "out.yml",
      .prepare = old_file_in_an_append_only_directory,
      .flags_needed = {FS_APPEND_FL, FlagsOn::Directory}}},
    {{"FileInAnAppendOnlyDirectoryWithoutProc"},
     {.who = RunAs::TestUser,
      .needs = SetUpNeeds::Root,
      .name = "out.yml",
      .prepare = old_file_in_an_append_only_directory,
      .mount = hide_proc_from,
      .flags_needed = {FS_APPEND_FL, FlagsOn::Directory}}},
    {{"NewFileInAnAppendOnlyDirectory"},
     {.who = RunAs::TestUser,
      .needs = SetUpNeeds::Root,
      .name = "out.yml",
      .prepare = make_append_only,
      .flags_needed = {FS_APPEND_FL, FlagsOn::Directory}}},
    {{"NewFileInAnAppendOnlyDirectoryWithoutProc"},
     {.who = RunAs::TestUser,
      .needs = SetUpNeeds::Root,
      .name = "out.yml",
      .prepare = make_append_only,
      .mount = hide_proc_from,
      .flags_needed = {FS_APPEND_FL, FlagsOn::Directory}}},
    // The run may not read the directory, so its flags come from its status.
    {{"OwnFileInAnAppendOnlyDirectoryTheRunCannotRead"},
     {.who = RunAs::Unprivileged,
      .needs = SetUpNeeds::Root,
      .name = "out.yml",
      .prepare =
          [](const fs::path& directory) {
            write_old(directory / "out.yml");
            chown_to(directory / "out.yml", kUnprivileged, kUnprivileged);
            expect_ok(::chmod(directory.c_str(), 0733));
            make_append_only(directory);
          },
      .flags_needed = {FS_APPEND_FL, FlagsOn::Directory}}},
    // A new file takes what its directory gives new files; a replaced one
    // keeps its own flags, without those.
    {{"NewFileUnderDirectoryFlags"},
     {.who = RunAs::TestUser,
      .needs = SetUpNeeds::Nothing,
      .name = "out.yml",
      .prepare =
          [](const fs::path& directory) { add_inode_flags(directory, FS_NODUMP_FL | FS_SYNC_FL); },
      .flags_needed = {FS_NODUMP_FL | FS_SYNC_FL, FlagsOn::Directory}}},
    {{"FileWithoutTheDirectorysFlags"},
     {.who = RunAs::TestUser,
      .needs = SetUpNeeds::Nothing,
      .name = "out.yml",
      .prepare =
          [](const fs::path& directory) {
            write_old(directory / "out.yml");
            add_inode_flags(directory, FS_NODUMP_FL | FS_SYNC_FL);
          },
      .flags_needed = {FS_NODUMP_FL | FS_SYNC_FL, FlagsOn::Directory}}},
};

INSTANTIATE_TEST_SUITE_P(SameSetUps, StoreMirrorTest, ::testing::ValuesIn(kMirrorCases),
                         test_helpers::NameFromLabel());

// The flags chattr(1) sets on a file, but append-only and immutable, which
// create-or-truncate refuses (cases above), and those the file system keeps
// for itself. The flags a root-owned file may carry need root; the rest only
// the file's owner.
struct FlagCase {
  const char* label;
  unsigned flag;
  SetUpNeeds needs = SetUpNeeds::Nothing;
};

constexpr FlagCase kFlagCases[] = {
    {"FileWithSecureDeletion", FS_SECRM_FL},
    {"FileThatMayBeUndeleted", FS_UNRM_FL},
    {"CompressedFile", FS_COMPR_FL},
    {"FileWithSynchronousUpdates", FS_SYNC_FL},
    {"FileNotToBeDumped", FS_NODUMP_FL},
    {"FileWithoutAccessTimes", FS_NOATIME_FL},
    {"FileNotToBeCompressed", FS_NOCOMP_FL},
    {"FileWithJournalledData", FS_JOURNAL_DATA_FL, SetUpNeeds::Root},
    {"FileWithoutTailMerging", FS_NOTAIL_FL},
    {"FileWithoutCopyOnWrite", FS_NOCOW_FL},
    {"FileWithDirectAccess", FS_DAX_FL, SetUpNeeds::Root},
    {"FileWithProjectInheritance", FS_PROJINHERIT_FL, SetUpNeeds::Root},
    // Several at once, written late and early alike.
    {"FileWithSeveralFlags", FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL},
    {"CompressedFileWithSynchronousUpdates", FS_COMPR_FL | FS_SYNC_FL},
};

std::vector<MirrorCase> flag_mirror_cases() {
  std::vector<MirrorCase> cases;
  for (const FlagCase& flag_case : kFlagCases) {
    cases.push_back({{flag_case.label},
                     {.who = RunAs::TestUser,
                      .needs = flag_case.needs,
                      .name = "out.yml",
                      .prepare =
                          [flag = flag_case.flag](const fs::path& directory) {
                            write_old(directory / "out.yml", 0640);
                            add_inode_flags(directory / "out.yml", flag);
                          },
                      .flags_needed = {flag_case.flag, FlagsOn::File}}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(InodeFlags, StoreMirrorTest, ::testing::ValuesIn(flag_mirror_cases()),
                         test_helpers::NameFromLabel());

// /proc's links lead to the open file itself, which need not have a name any
// more; only the kernel can follow them.
TEST(StoreMirror, WritesAFileWithoutANameThroughProc) {
  test_helpers::TemporaryDirectory truncated_directory;
  test_helpers::TemporaryDirectory stored_directory;
  auto run_side = [](const fs::path& directory, int (*run)(const std::string&)) {
    write_old(directory / "held.yml");
    const int held = ::open((directory / "held.yml").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(held, 0);
    fs::remove(directory / "held.yml");
    Side side;
    side.error = run("/proc/self/fd/" + std::to_string(held));
    side.tree = tree_state(directory);
    char buffer[256];
    const ssize_t count = ::pread(held, buffer, sizeof buffer, 0);
    if (count > 0) side.received.assign(buffer, static_cast<std::size_t>(count));
    ::close(held);
    return side;
  };
  const Side truncated = run_side(truncated_directory.path(), create_or_truncate);
  const Side stored = run_side(stored_directory.path(), store);
  EXPECT_EQ(error_name(stored.error), error_name(truncated.error));
  EXPECT_EQ(stored.tree, truncated.tree);
  EXPECT_EQ(stored.received, truncated.received);
  EXPECT_EQ(stored.received, kContent);
}

}  // namespace
}  // namespace wexmoor
