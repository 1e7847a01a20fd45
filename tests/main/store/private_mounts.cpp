/*
 * Reports mount system calls as plain success or failure; entering the namespace comes first.
 */
#include "main/store/private_mounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace wexmoor {

bool enter_private_mount_namespace() {
  // Without the recursive MS_PRIVATE, shared mounts would propagate later changes outside.
  return ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool hide_proc() {
  // MNT_DETACH works even while /proc is busy; another proc mounted beneath fails the check.
  return ::umount2("/proc", MNT_DETACH) == 0 && ::access("/proc/self/fd", F_OK) != 0;
}

bool bind_mount(const std::filesystem::path& from, const std::filesystem::path& over) {
  return ::mount(from.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace wexmoor
