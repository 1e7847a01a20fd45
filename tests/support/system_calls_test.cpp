/*
 * Checks that retry_on_interrupt repeats a call while it fails with EINTR and hands back the first
 * other outcome, using a scripted call that counts its runs.
 */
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
    // With two failures, runs 0 and 1 fail and run 2 onward returns `result`.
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
  // The lambda captures by reference, so the count stays readable in `call` afterwards.
  EXPECT_EQ(retry_on_interrupt([&] { return call(); }), 7);
  EXPECT_EQ(call.calls, 3);
}

TEST(RetryOnInterrupt, HandsOtherFailuresBackWithTheirErrno) {
  ScriptedCall call{{EINTR, EIO}, 7};
  EXPECT_EQ(retry_on_interrupt([&] { return call(); }), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(call.calls, 2);
}

// libacl's calls fail with a null pointer, not -1.
TEST(RetryOnInterrupt, CallsThatReturnPointersFailWithNull) {
  int value = 7;
  // The 0 only has to differ from -1: the lambda turns -1 into null and the third run into &value.
  ScriptedCall call{{EINTR, EINTR}, 0};
  EXPECT_EQ(retry_on_interrupt([&]() -> int* { return call() == -1 ? nullptr : &value; }), &value);
  EXPECT_EQ(call.calls, 3);
  ScriptedCall failing{{EINTR, EIO}, 0};
  EXPECT_EQ(retry_on_interrupt([&]() -> int* { return failing() == -1 ? nullptr : &value; }),
            nullptr);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(failing.calls, 2);
}

}  // namespace
}  // namespace wexmoor
