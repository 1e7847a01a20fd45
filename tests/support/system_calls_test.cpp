#include "support/system_calls.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace wexmoor {
namespace {

// A call that fails with the given errno values in turn, then returns `result`.
struct ScriptedCall {
  std::initializer_list<int> failures;
  int result;
  int calls = 0;
  int operator()() {
    const int at = calls++;
    if (at < static_cast<int>(failures.size())) {
      errno = failures.begin()[at];
      return -1;
    }
    return result;
  }
};

TEST(RetryOnInterrupt, CallsAgainAfterEachInterruption) {
  ScriptedCall call{{EINTR, EINTR}, 7};
  EXPECT_EQ(retry_on_interrupt([&] { return call(); }), 7);
  EXPECT_EQ(call.calls, 3);
}

TEST(RetryOnInterrupt, HandsOtherFailuresBackWithTheirErrno) {
  ScriptedCall call{{EINTR, EIO}, 7};
  EXPECT_EQ(retry_on_interrupt([&] { return call(); }), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(call.calls, 2);
}

}  // namespace
}  // namespace wexmoor
