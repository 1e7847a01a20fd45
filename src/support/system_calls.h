#pragma once
// The one retry for system calls that a signal can interrupt.

#include <cerrno>
#include <type_traits>

namespace wexmoor {

// Calls `call` again for as long as it fails with EINTR, and returns its first
// other result; errno is then that call's own. A call fails by returning -1, or
// a null pointer where it returns one (as libacl's do). Not for close(), whose
// descriptor is gone after EINTR on Linux.
template <typename Call>
auto retry_on_interrupt(Call&& call) noexcept(noexcept(call())) {
  for (;;) {
    const auto result = call();
    bool failed = false;
    if constexpr (std::is_pointer_v<decltype(result)>) {
      failed = result == nullptr;
    } else {
      failed = result == -1;
    }
    if (!(failed && errno == EINTR)) return result;
  }
}

}  // namespace wexmoor
