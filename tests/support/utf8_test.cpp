/*
 * Checks UTF-8 validation, error location, lossy repair, decoding, encoding, ASCII skipping and
 * code point counting. Expected results come from two independent sources: a hand-written table
 * that fixes exact error positions and repaired text, and a small arithmetic decoder that judges a
 * broad sweep of byte combinations. The remaining tests vary lengths and offsets, so that code
 * working on eight bytes at a time meets its input at different positions within a word.
 */
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wexmoor {
namespace {

// One row of the table. The label is used only to identify a failing row, and the last field is
// the whole expected output of the repair, equal to the input when the text is well formed.
struct Utf8Case {
  const char* what;
  std::string text;
  // Nothing for well-formed text.
  std::optional<Utf8Error> error;
  std::string lossy;
};

// A length of zero marks text that stops inside a sequence whose bytes were acceptable so far.
// "ok\xC3" therefore expects {2, 0}, whereas C3 followed by a wrong byte would have a nonzero
// length.
constexpr std::size_t kEndsInside = 0;

// The rows share one rule: an error covers the longest start of a sequence that could still have
// been completed, or else one byte, and each error becomes a single U+FFFD. E2 82 before "A" is
// one error of length 2 and gives one replacement. In E0 80 AF the 80 cannot follow E0, so each of
// the three bytes is an error of its own and gives three.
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
    // Must be an ASSERT: the block below dereferences both optionals, which is only allowed once
    // they are known to agree.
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
    // These bytes make the E9 a broken sequence instead of a truncated one. Without them the text
    // would end inside the sequence and the expected length would be 0, not 1.
    text += "zz";
    const std::optional<Utf8Error> error = first_utf8_error(text);
    ASSERT_TRUE(error.has_value()) << offset;
    // Offset bytes of 'a', two of the valid character and offset bytes of 'b' precede the bad
    // byte. For offset 3 that is 3 + 2 + 3 = 8.
    EXPECT_EQ(error->index, 2 * offset + 2) << offset;
    EXPECT_EQ(error->length, 1u) << offset;
  }
}

// A second, arithmetic statement of well-formedness: decode by bit patterns, then
// reject overlongs, surrogates and values above U+10FFFF.
bool reference_valid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // Sequence length, payload bits of the lead, smallest value that needs this length.
    struct Form {
      std::size_t length;
      unsigned char payload_mask;
      char32_t minimum;
    };
    Form form{};
    if (lead < 0x80) {
      form = {1, 0x7F, 0};
    } else if ((lead & 0xE0) == 0xC0) {
      // C0 and C1 are let through here and fail later on the minimum: C0 AF decodes to 0x2F, below
      // 0x80.
      form = {2, 0x1F, 0x80};
    } else if ((lead & 0xF0) == 0xE0) {
      form = {3, 0x0F, 0x800};
    } else if ((lead & 0xF8) == 0xF0) {
      form = {4, 0x07, 0x10000};
    } else {
      return false;
    }
    const std::size_t length = form.length;
    char32_t code_point = lead & form.payload_mask;
    // Has to come before the loop, which reads length - 1 bytes past the lead. The subtraction
    // cannot wrap because pos is below the size here.
    if (text.size() - pos < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[pos + i]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits. E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // The upper limit matters only for four-byte forms: F4 90 80 80 decodes to 0x110000 and is
    // rejected.
    if (code_point < form.minimum || code_point > 0x10FFFF) return false;
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;
    pos += length;
  }
  return true;
}

// A failed ASSERT leaves only this helper, so the sweep that calls it goes on with the next text.
void expect_agrees_with_reference(const std::string& text) {
  const bool valid = reference_valid(text);
  ASSERT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(text);
  const std::optional<Utf8Error> error = first_utf8_error(text);
  if (error) {
    ASSERT_LT(error->index, text.size());
    // Everything before the reported index must be well formed, which catches an index lying past
    // the start of the first error.
    EXPECT_TRUE(reference_valid(std::string_view(text).substr(0, error->index)));
    EXPECT_LE(error->index + error->length, text.size());
  }
  const std::string lossy = lossy_utf8(text);
  // Repaired text has to be well formed whatever the input was.
  EXPECT_TRUE(reference_valid(lossy)) << testing::PrintToString(text);
  if (valid) {
    EXPECT_EQ(lossy, text);
  }
}

TEST(Utf8, AgreesWithArithmeticDefinition) {
  const std::vector<unsigned char> edges = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                            0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
  std::string text;
  // The counters are int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      text = {static_cast<char>(first), static_cast<char>(second)};
      expect_agrees_with_reference(text);
      if (first < 0xC0) continue;  // longer texts after such a start add nothing new
      for (unsigned char third : edges) {
        text = {static_cast<char>(first), static_cast<char>(second), static_cast<char>(third)};
        expect_agrees_with_reference(text);
        // Leads below F0 start sequences of at most three bytes, so a fourth byte is tried only
        // from F0 up.
        if (first < 0xF0) continue;
        for (unsigned char fourth : edges) {
          text.push_back(static_cast<char>(fourth));
          expect_agrees_with_reference(text);
          // Restores the three-byte text so that the next fourth byte follows the same prefix.
          text.pop_back();
        }
      }
    }
  }
}

TEST(Utf8, DecodesEachLength) {
  const std::string text = "A\u00e9\u20ac\U0001f600";
  const std::vector<DecodedCodePoint> expected = {
      {U'A', 1}, {U'\u00e9', 2}, {U'\u20ac', 3}, {U'\U0001f600', 4}};
  std::size_t pos = 0;
  for (const DecodedCodePoint& want : expected) {
    const DecodedCodePoint got = decode_utf8(text, pos);
    EXPECT_EQ(static_cast<std::uint32_t>(got.code_point),
              static_cast<std::uint32_t>(want.code_point));
    EXPECT_EQ(got.length, want.length);
    pos += got.length;
  }
  // The lengths 1 + 2 + 3 + 4 must consume all ten bytes.
  EXPECT_EQ(pos, text.size());
  EXPECT_EQ(decode_utf8("\U0010ffff", 0).code_point, U'\U0010ffff');
}

TEST(Utf8, DecodingIllFormedTextStillAdvances) {
  const DecodedCodePoint stray = decode_utf8("\x80", 0);
  EXPECT_EQ(stray.code_point, kReplacementCharacter);
  EXPECT_EQ(stray.length, 1u);
  // The length covers both bytes present, so a loop adding it to its position reaches the end of
  // truncated text instead of standing still.
  const DecodedCodePoint cut = decode_utf8("\xF0\x9F", 0);
  EXPECT_EQ(cut.code_point, kReplacementCharacter);
  EXPECT_EQ(cut.length, 2u);
}

// The values are the lowest and highest code point of each encoded length, from one to four bytes.
TEST(Utf8, EncodesWhatItDecodes) {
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

// The word-at-a-time skip must stop at the first high byte wherever it falls
// in a word, and at the end of texts that are not whole words long.
TEST(Utf8, SkipsAsciiUpToTheFirstHighByte) {
  for (std::size_t length = 0; length <= 24; ++length) {
    // When high equals length the text has no high byte, and the expected result is the end of the
    // text.
    for (std::size_t high = 0; high <= length; ++high) {
      std::string text(length, 'a');
      if (high < length) text[high] = '\xC3';
      // Starting on the high byte itself is included, and must return the start unchanged.
      for (std::size_t from = 0; from <= high; ++from) {
        EXPECT_EQ(skip_ascii(text, from), high) << "length " << length << ", from " << from;
      }
    }
  }
}

// Counted eight bytes at a time: every length and every place of a character
// in a word must give the count one gets character by character.
TEST(Utf8, CountsCodePointsOfEveryPrefix) {
  const std::string text = "a\u00e9b\u20acc\U0001f600de\u00e9\u00e9\u20ac\U0001f600xyz\U0001f600";
  std::size_t characters = 0;
  for (std::size_t end = 0; end <= text.size(); ++end) {
    // Prefixes are checked only where a character starts or the text ends, so none of them cuts a
    // character.
    if (end == text.size() || (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      EXPECT_EQ(count_code_points(std::string_view(text).substr(0, end)), characters) << end;
      // Moving the start may cut into a character. With begin 2 and end 3 the tail is only the
      // second byte of é, and the count must be 0.
      for (std::size_t begin = 1; begin < 8 && begin <= end; ++begin) {
        const std::string_view tail = std::string_view(text).substr(begin, end - begin);
        std::size_t expected = 0;
        for (const char c : tail) expected += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_EQ(count_code_points(tail), expected) << begin << ".." << end;
      }
      // Raised after the checks, because the character starting at end is not yet part of the
      // prefix.
      ++characters;
    }
  }
}

TEST(Utf8, CountsCodePointsNotBytes) {
  EXPECT_EQ(count_code_points(""), 0u);
  EXPECT_EQ(count_code_points("abc"), 3u);
  EXPECT_EQ(count_code_points("\u00e9\u20ac\U0001f600!"), 4u);
  for (const char* character : {"a", "\u00e9", "\u20ac", "\U0001f600"}) {
    EXPECT_EQ(utf8_sequence_length(static_cast<unsigned char>(character[0])),
              std::string_view(character).size())
        << character;
  }
}

}  // namespace
}  // namespace wexmoor
