#include "documents/writing/requested_style.h"

#include <gtest/gtest.h>

#include <string>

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

// The one-pass check reads words of eight bytes, then the tail byte by byte:
// every byte value at every place of a text of 19 bytes must end the ASCII line
// exactly where a byte-by-byte look ends it.
TEST(AsciiLine, EveryByteAtEveryPlace) {
  constexpr std::size_t kLength = 19;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool goes_on = value < 0x80 && byte != '\n';
    for (std::size_t place = 0; place < kLength; ++place) {
      std::string text(kLength, 'a');
      text[place] = byte;
      EXPECT_EQ(is_ascii_line(text), goes_on) << "byte " << value << " at " << place;
    }
  }
  EXPECT_TRUE(is_ascii_line(""));
}

}  // namespace
}  // namespace wexmoor
