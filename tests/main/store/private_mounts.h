#pragma once
// Mounts a test makes in a mount namespace of its own process, which go with
// it: the system's mounts stay as they are, however the test ends. Each needs
// root; each reports failure instead of throwing, for use in a child process.

#include <filesystem>

namespace wexmoor {

// Moves the calling process into a mount namespace of its own, whose mounts
// reach no other.
bool enter_private_mount_namespace();

// Hides /proc, so that an unnamed temporary cannot be given a name through it
// and a named one stands in.
bool hide_proc();

// Mounts the file `from` over the name `over`.
bool bind_mount(const std::filesystem::path& from, const std::filesystem::path& over);

}  // namespace wexmoor
