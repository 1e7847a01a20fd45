#include "documents/writing/requested_style.h"

#include <gtest/gtest.h>

namespace wexmoor {
namespace {

TEST(RequestedStyle, DecidesByLineFeedThenByValue) {
  EXPECT_EQ(requested_style("a\nb"), RequestedStyle::Literal);
  EXPECT_EQ(requested_style("1\n"), RequestedStyle::Literal);
  EXPECT_EQ(requested_style("1"), RequestedStyle::SingleQuoted);
  EXPECT_EQ(requested_style("a: b"), RequestedStyle::Any);
  // Line and paragraph separators come before line feeds and values.
  EXPECT_EQ(requested_style("a\u2028b"), RequestedStyle::DoubleQuoted);
  EXPECT_EQ(requested_style("a\n\u2029"), RequestedStyle::DoubleQuoted);
  EXPECT_EQ(requested_style("1\u2028"), RequestedStyle::DoubleQuoted);
  // Other characters that share the lead bytes are not separators.
  EXPECT_EQ(requested_style("\u2027\u202A\u20AC\xE2"), RequestedStyle::Any);
  // Past 2^128 the integer rows fail, but the float row still takes the digits.
  EXPECT_EQ(requested_style("340282366920938463463374607431768211456"),
            RequestedStyle::SingleQuoted);
  EXPECT_EQ(requested_style("-170141183460469231731687303715884105729"),
            RequestedStyle::SingleQuoted);
}

TEST(RequestedStyle, LeavesWordsForInfinityAndNotANumberAlone) {
  for (const char* text : {"inf", "-inf", "+Infinity", "INFINITY", "nan", "-NaN", ".", "+", "-",
                           "e5", ".e5", "1e+", "+-1", "--1", "0o8", "0b", "-0x", "+0x-1"}) {
    EXPECT_FALSE(resolves_to_non_text(text)) << text;
  }
}

}  // namespace
}  // namespace wexmoor
