#pragma once
// The one retry for system calls that a signal can interrupt.

#include <cerrno>
#include <utility>

namespace wexmoor {

// Calls `call` again for as long as it fails with EINTR, and returns its first
// other result; errno is then that call's own. Not for close(), whose descriptor
// is gone after EINTR on Linux.
template <typename Call>
auto retry_on_interrupt(Call&& call) noexcept(noexcept(call())) {
  for (;;) {
    const auto result = std::forward<Call>(call)();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

}  // namespace wexmoor
