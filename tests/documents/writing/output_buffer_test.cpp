/*
 * Checks that malformed UTF-8 is refused with its kind and byte index.
 */
#include "documents/writing/output_buffer.h"

#include <gtest/gtest.h>

namespace wexmoor {
namespace {

TEST(CheckOutputUtf8, NamesTheFirstBadSequence) {
  EXPECT_TRUE(check_output_utf8("ok \u00e9\U0001F600"));
  // E2 opens a three-byte sequence, but "x" breaks it after two.
  const auto invalid = check_output_utf8("ab\xe2\x82x");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().detail, "Error(\"invalid utf-8 sequence of 2 bytes from index 2\")");
  // The text ends one byte short of F0's four: incomplete, not invalid.
  const auto incomplete = check_output_utf8("abc\xf0\x9f\x98");
  ASSERT_FALSE(incomplete);
  EXPECT_EQ(incomplete.error().detail, "Error(\"incomplete utf-8 byte sequence from index 3\")");
}

}  // namespace
}  // namespace wexmoor
