#pragma once
// What an operator sees of the files in a directory (content, owner, group,
// mode, ACLs, extended attributes, inode flags, links themselves), to compare
// two runs made on identical set-ups; ACLs set from their short text form, and
// inode flags set as chattr(1) sets them.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace wexmoor::test_helpers {

struct EntryState {
  char kind = '?';      // as ls -l shows it: '-', 'd', 'l', 'p', 'c', 'b', 's'
  std::string content;  // a regular file's bytes, a link's target
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;                                // permission bits with setuid, setgid and sticky
  unsigned long links = 0;                        // hard links
  std::string acl;                                // access ACL with numeric ids; empty when none
  std::string default_acl;                        // a directory's default ACL; empty when none
  std::map<std::string, std::string> attributes;  // extended attributes but ACLs
  unsigned inode_flags = 0;  // a file's or directory's, as lsattr shows them (FS_IOC_GETFLAGS)

  bool operator==(const EntryState&) const = default;
};

void PrintTo(const EntryState& state, std::ostream* out);

// Every entry below `directory`, by its path relative to it; links are not
// followed and FIFOs are not opened. Inode numbers and times are left out: an
// operator does not tell a replaced file from a rewritten one by them.
std::map<std::string, EntryState> tree_state(const std::filesystem::path& directory);

// Which ACL of a file set_acl() sets: the one that grants access, or a
// directory's default ACL, which new files in it inherit.
enum class AclType : bool { Access, Default };

// Sets the ACL given in setfacl's short form with numeric ids, e.g.
// "u::rw,u:65534:rw,g::r,m::rw,o::-". Throws on failure.
void set_acl(const std::filesystem::path& path, const std::string& text,
             AclType type = AclType::Access);

// Whether files in `directory` can have ACLs and user extended attributes;
// a file system without them gives ENOTSUP.
bool supports_acls_and_attributes(const std::filesystem::path& directory);

// Adds inode flags (FS_*_FL) to a file or directory, as chattr +... does.
// Throws on failure.
void add_inode_flags(const std::filesystem::path& path, unsigned flags);

// Whether the file system of `directory` takes `flags` on a regular file, or
// with FlagsOn::Directory on a directory, and keeps them.
enum class FlagsOn : bool { File, Directory };
bool keeps_inode_flags(const std::filesystem::path& directory, unsigned flags,
                       FlagsOn on = FlagsOn::File);

}  // namespace wexmoor::test_helpers
