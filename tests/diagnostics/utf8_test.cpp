/*
 * Fixes what counts as well-formed UTF-8 and how ill-formed text is located, replaced and stepped
 * over. One table feeds validation, error search and lossy conversion, so the three have to agree
 * on each case; the remaining tests decode and encode single code points. One rule runs through
 * all of it: an ill-formed piece is the longest start of a valid sequence, or else a single byte,
 * and it yields one U+FFFD.
 */
#include "diagnostics/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wexmoor {
namespace {

// The error's index is the byte where the first ill-formed piece starts, and its length is the
// size of that piece. Only the first error is listed, while the lossy text shows the repair of all
// of them.
struct Utf8Case {
  const char* what;
  std::string text;
  // Nothing for well-formed text.
  std::optional<Utf8Error> error;
  std::string lossy;
};

// A length of zero marks text that stops within a sequence that was valid so far. It cannot clash
// with a real error, whose piece has at least one byte.
constexpr std::size_t kEndsInside = 0;

// In E2 82 41 the first two bytes begin a valid sequence and the letter breaks it off, so the
// length is 2 and one U+FFFD precedes the A. In E0 80 the second byte is not allowed after E0, so
// the error covers one byte even at the end of the text, and the 80 becomes a second U+FFFD. Some
// literals are split because a following A, c or d would be read as part of the hex escape.
std::vector<Utf8Case> utf8_cases() {
  const std::string fffd = "\xEF\xBF\xBD";
  return {
      {"empty", "", std::nullopt, ""},
      {"ASCII", "plain ascii text, longer than eight bytes", std::nullopt,
       "plain ascii text, longer than eight bytes"},
      {"two to four byte forms", "\u00e9\u20ac\U0001f600", std::nullopt, "\u00e9\u20ac\U0001f600"},
      {"boundaries", "\u0080\u07ff\u0800\ud7ff\ue000\uffff\U00010000\U0010ffff", std::nullopt,
       "\u0080\u07ff\u0800\ud7ff\ue000\uffff\U00010000\U0010ffff"},
      {"stray continuation",
       "ab\x80"
       "cd",
       Utf8Error{2, 1}, "ab" + fffd + "cd"},
      {"stray continuation after ASCII word", "12345678\xBF", Utf8Error{8, 1}, "12345678" + fffd},
      {"overlong two-byte lead C0", "\xC0\xAF", Utf8Error{0, 1}, fffd + fffd},
      {"overlong two-byte lead C1", "x\xC1\xBF", Utf8Error{1, 1}, "x" + fffd + fffd},
      {"overlong three-byte", "\xE0\x80\xAF", Utf8Error{0, 1}, fffd + fffd + fffd},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", Utf8Error{0, 1}, fffd + fffd + fffd + fffd},
      {"surrogate", "a\xED\xA0\x80", Utf8Error{1, 1}, "a" + fffd + fffd + fffd},
      {"above U+10FFFF via F4", "\xF4\x90\x80\x80", Utf8Error{0, 1}, fffd + fffd + fffd + fffd},
      {"lead F5", "\xF5\x80\x80\x80", Utf8Error{0, 1}, fffd + fffd + fffd + fffd},
      {"byte FF", "\xFF", Utf8Error{0, 1}, fffd},
      {"three-byte cut by ASCII",
       "\xE2\x82"
       "A",
       Utf8Error{0, 2}, fffd + "A"},
      {"four-byte cut by ASCII",
       "\xF0\x9F\x98"
       "A",
       Utf8Error{0, 3}, fffd + "A"},
      {"four-byte cut by a new lead", "\xF0\x9F\xC3\xA9", Utf8Error{0, 2}, fffd + "\u00e9"},
      {"truncated two-byte at end", "ok\xC3", Utf8Error{2, kEndsInside}, "ok" + fffd},
      {"truncated four-byte at end", "\xF0\x9F\x98", Utf8Error{0, kEndsInside}, fffd},
      {"bad second byte at end is no truncation", "\xE0\x80", Utf8Error{0, 1}, fffd + fffd},
      {"error after valid multibyte", "\u00e9\u00e9\x80", Utf8Error{4, 1}, "\u00e9\u00e9" + fffd},
  };
}

TEST(Utf8, ClassifiesAndLocatesErrors) {
  for (const Utf8Case& c : utf8_cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_valid_utf8(c.text), !c.error.has_value());
    const std::optional<Utf8Error> error = first_utf8_error(c.text);
    // Fatal, so that the block below never reads an expected error that is absent.
    ASSERT_EQ(error.has_value(), c.error.has_value());
    if (error) {
      EXPECT_EQ(error->index, c.error->index);
      EXPECT_EQ(error->length, c.error->length);
      EXPECT_EQ(error->ends_inside_sequence(), c.error->length == kEndsInside);
    }
    EXPECT_EQ(lossy_utf8(c.text), c.lossy);
  }
}

TEST(Utf8, FindsErrorDeepInLongAsciiText) {
  // The ASCII fast path must hand over at the exact byte, whatever its offset.
  for (std::size_t offset = 0; offset < 20; ++offset) {
    std::string text(offset, 'a');
    text += "\xC3\xA9";  // valid
    text += std::string(offset, 'b');
    text += '\xE9';  // a Latin-1 byte: a lead without its continuations
    // These letters make the lead byte a plain error of length 1. At the very end of the text it
    // would count as cut short and have length 0.
    text += "zz";
    const std::optional<Utf8Error> error = first_utf8_error(text);
    ASSERT_TRUE(error.has_value()) << offset;
    // The lead byte follows two runs of offset letters and a two-byte character: for offset 3 that
    // is 3 + 2 + 3 = 8.
    EXPECT_EQ(error->index, 2 * offset + 2) << offset;
    EXPECT_EQ(error->length, 1u) << offset;
  }
}

TEST(Utf8, DecodesEachLength) {
  const std::string text = "A\u00e9\u20ac\U0001f600";
  const std::vector<DecodedCodePoint> expected = {
      {U'A', 1}, {U'\u00e9', 2}, {U'\u20ac', 3}, {U'\U0001f600', 4}};
  std::size_t pos = 0;
  for (const DecodedCodePoint& want : expected) {
    // Each length moves the position to the next character, through 0, 1, 3 and 6 to 10, the size
    // of the text.
    const DecodedCodePoint got = decode_utf8(text, pos);
    EXPECT_EQ(static_cast<std::uint32_t>(got.code_point),
              static_cast<std::uint32_t>(want.code_point));
    EXPECT_EQ(got.length, want.length);
    pos += got.length;
  }
  EXPECT_EQ(pos, text.size());
  EXPECT_EQ(decode_utf8("\U0010ffff", 0).code_point, U'\U0010ffff');
}

TEST(Utf8, DecodingIllFormedTextStillAdvances) {
  const DecodedCodePoint stray = decode_utf8("\x80", 0);
  EXPECT_EQ(stray.code_point, kReplacementCharacter);
  EXPECT_EQ(stray.length, 1u);
  // The length covers both bytes of the unfinished sequence, whereas an Utf8Error for such text
  // has length 0. A loop that adds the length to its position thus always moves on.
  const DecodedCodePoint cut = decode_utf8("\xF0\x9F", 0);
  EXPECT_EQ(cut.code_point, kReplacementCharacter);
  EXPECT_EQ(cut.length, 2u);
}

TEST(Utf8, EncodesWhatItDecodes) {
  // After NUL, the values are the last and first code points of neighbouring encoded lengths, such
  // as 0x7F with one byte and 0x80 with two, up to the highest code point.
  for (char32_t code_point :
       {U'\0', U'\x7f', U'\x80', U'\u07ff', U'\u0800', U'\uffff', U'\U00010000', U'\U0010ffff'}) {
    std::string encoded;
    append_utf8(encoded, code_point);
    ASSERT_TRUE(is_valid_utf8(encoded));
    const DecodedCodePoint decoded = decode_utf8(encoded, 0);
    EXPECT_EQ(decoded.code_point, code_point);
    EXPECT_EQ(decoded.length, encoded.size());
  }
}

}  // namespace
}  // namespace wexmoor
