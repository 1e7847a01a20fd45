#include "support/utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "support/ascii.h"

namespace wexmoor {
namespace {

inline unsigned char byte_at(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]);
}

// What a lead byte promises: the sequence length and the range allowed for the second
// byte. The range of the second byte is what excludes overlongs (E0, F0), surrogates
// (ED) and code points above U+10FFFF (F4); later bytes are always 80..BF.
struct LeadByte {
  std::uint8_t length;  // 0 for a byte that cannot start a sequence
  std::uint8_t second_low;
  std::uint8_t second_high;
};

constexpr LeadByte lead_byte(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead < 0xC2) return {0, 0, 0};  // continuation byte, or overlong two-byte lead
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

enum class SequenceStatus : std::uint8_t { WellFormed, IllFormed, Unfinished };

struct SequenceCheck {
  SequenceStatus status;
  // WellFormed: the sequence length; IllFormed: its maximal subpart (at least 1);
  // Unfinished: the bytes up to the end of the text.
  std::size_t length;
};

SequenceCheck check_sequence(std::string_view text, std::size_t pos) {
  const LeadByte lead = lead_byte(byte_at(text, pos));
  if (lead.length == 0) return {SequenceStatus::IllFormed, 1};
  const std::size_t available = text.size() - pos;
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i >= available) return {SequenceStatus::Unfinished, available};
    const unsigned char next = byte_at(text, pos + i);
    const unsigned char low = i == 1 ? lead.second_low : 0x80;
    const unsigned char high = i == 1 ? lead.second_high : 0xBF;
    if (next < low || next > high) return {SequenceStatus::IllFormed, i};
  }
  return {SequenceStatus::WellFormed, lead.length};
}

}  // namespace

// Eight bytes at a time, here and in count_code_points: byte by byte, a 1M run
// takes 1.02 times the time and 3.8 % more instructions (AMD EPYC).
std::size_t skip_ascii(std::string_view text, std::size_t pos) {
  return run_end(
      text, pos, [](std::uint64_t word) { return word & kHighBitOfEachByte; },
      [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

std::size_t count_code_points(std::string_view text) {
  // Continuation bytes (10xxxxxx) are counted eight at a time and taken off:
  // the reader counts the characters of every scalar and line beyond ASCII.
  std::size_t continuations = 0;
  std::size_t pos = 0;
  // The tail is read as a word padded with zero bytes, which count as nothing;
  // an ASCII word (the common case) needs no bit count.
  const auto add_word = [&continuations](std::uint64_t word) {
    const std::uint64_t marks = word & ~(word << 1) & kHighBitOfEachByte;
    if (marks != 0) continuations += static_cast<std::size_t>(std::popcount(marks));
  };
  for (; text.size() - pos >= sizeof(std::uint64_t); pos += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos, sizeof word);
    add_word(word);
  }
  if (pos < text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, text.size() - pos);
    add_word(word);
  }
  return text.size() - continuations;
}

std::optional<Utf8Error> first_utf8_error(std::string_view text) {
  std::size_t pos = 0;
  while (true) {
    pos = skip_ascii(text, pos);
    if (pos == text.size()) return std::nullopt;
    const SequenceCheck check = check_sequence(text, pos);
    switch (check.status) {
      case SequenceStatus::WellFormed:
        pos += check.length;
        break;
      case SequenceStatus::IllFormed:
        return Utf8Error{pos, check.length};
      case SequenceStatus::Unfinished:
        return Utf8Error{pos, 0};
    }
  }
}

bool is_valid_utf8(std::string_view text) {
  return !first_utf8_error(text).has_value();
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t ascii_end = skip_ascii(text, pos);
    out.append(text, pos, ascii_end - pos);
    pos = ascii_end;
    if (pos == text.size()) break;
    const SequenceCheck check = check_sequence(text, pos);
    if (check.status == SequenceStatus::WellFormed) {
      out.append(text, pos, check.length);
    } else {
      append_utf8(out, kReplacementCharacter);
    }
    pos += check.length;
  }
  return out;
}

DecodedCodePoint decode_utf8(std::string_view text, std::size_t pos) {
  const SequenceCheck check = check_sequence(text, pos);
  if (check.status != SequenceStatus::WellFormed) return {kReplacementCharacter, check.length};
  const unsigned char lead = byte_at(text, pos);
  if (check.length == 1) return {lead, 1};
  // The lead keeps 7 - length payload bits; each continuation byte adds six.
  char32_t code_point = lead & (0x7F >> check.length);
  for (std::size_t i = 1; i < check.length; ++i) {
    code_point = (code_point << 6) | (byte_at(text, pos + i) & 0x3F);
  }
  return {code_point, check.length};
}

char* write_utf8(char* out, char32_t code_point) {
  if (code_point < 0x80) {
    *out++ = static_cast<char>(code_point);
    return out;
  }
  if (code_point < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code_point >> 6));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code_point >> 12));
    *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code_point >> 18));
    *out++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  }
  *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  char encoded[4];
  out.append(encoded, write_utf8(encoded, code_point));
}

}  // namespace wexmoor
