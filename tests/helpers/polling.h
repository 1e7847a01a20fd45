#pragma once
// Waiting for a state a test can look at, rather than sleeping for a guessed
// time: the patience is only a safety net for a state that never comes.

#include <chrono>
#include <thread>

namespace wexmoor::test_helpers {

inline constexpr auto kPollPatience = std::chrono::seconds(10);

// Polls `done` until it holds (true) or the patience runs out (false).
template <typename Condition>
bool poll_until(Condition done) {
  constexpr auto kPollInterval = std::chrono::milliseconds(5);
  const auto deadline = std::chrono::steady_clock::now() + kPollPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

}  // namespace wexmoor::test_helpers
