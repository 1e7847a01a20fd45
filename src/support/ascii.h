#pragma once
// ASCII character classes and digit values, shared by the reader's scanner and
// scalar resolution and the writer's choice of scalar style.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace wexmoor {

constexpr bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of `c` as a digit of `base` (at most 16, letters in either case), or -1.
constexpr int digit_value(char c, int base) {
  int value = -1;
  if (is_decimal_digit(c)) {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

constexpr bool is_hex_digit(char c) {
  return digit_value(c, 16) >= 0;
}

// Whether every byte added was ASCII: the OR of the bytes, whose high bit any
// byte from 0x80 up sets. A run known to be ASCII is as many characters as
// bytes, so its characters need no counting.
class AsciiTally {
 public:
  constexpr void add(unsigned char byte) { ored_ |= byte; }
  constexpr void add(AsciiTally other) { ored_ |= other.ored_; }
  constexpr bool all_ascii() const { return ored_ < 0x80; }

 private:
  unsigned char ored_ = 0;
};

// Word-at-a-time tests on eight bytes read as one little-endian word. Each
// gives the high bit of every byte that passes; bits above the lowest such
// byte may be wrong (a borrow runs on), so only the lowest one counts, which is
// what a scan for the first such byte needs.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBitOfEachByte = 0x8080808080808080ULL;

constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  return (word - kEachByte) & ~word & kHighBitOfEachByte;
}

constexpr std::uint64_t bytes_equal_to(std::uint64_t word, unsigned char byte) {
  return zero_bytes(word ^ (byte * kEachByte));
}

// Bytes below `bound`, which is at most 0x80.
constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned char bound) {
  return (word - bound * kEachByte) & ~word & kHighBitOfEachByte;
}

// The end of the run from `pos` on whose bytes all pass `goes_on`, found eight
// bytes at a time: `stops` is a word test as above that marks the bytes that
// fail, and the short tail is read byte by byte.
template <typename WordStops, typename ByteGoesOn>
std::size_t run_end(std::string_view text, std::size_t pos, WordStops stops, ByteGoesOn goes_on) {
  while (text.size() - pos >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    if (const std::uint64_t found = stops(word); found != 0) {
      return pos + static_cast<std::size_t>(std::countr_zero(found)) / 8;
    }
    pos += sizeof word;
  }
  while (pos < text.size() && goes_on(text[pos])) ++pos;
  return pos;
}

}  // namespace wexmoor
