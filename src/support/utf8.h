#pragma once
// The support folder: domain-free helpers below every other folder, with no
// notion of ban lists, YAML or the dialogue: UTF-8 checks and the ASCII skip
// (here), ASCII character classes and the ASCII tally (ascii.h), the one retry for
// interrupted system calls (system_calls.h), signals held back for a scope
// (signals_blocked.h), and memory the program maps itself: the run's memory
// plan (memory_plan.h), the chunk arena a tree is built in (chunk_arena.h),
// mapped blocks and room kept for reports (memory.h).
//
// UTF-8 checks and conversions on byte texts. Well-formed means the strict form: no
// overlong encodings, no surrogates (U+D800 to U+DFFF), nothing above U+10FFFF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wexmoor {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Where a text stops being well-formed UTF-8.
struct Utf8Error {
  // Byte index at which the first ill-formed sequence starts; everything before is valid.
  std::size_t index;
  // Bytes in the ill-formed sequence: its maximal subpart, at least 1. Zero when the
  // text ends inside a sequence that was well-formed so far.
  std::size_t length;

  bool ends_inside_sequence() const { return length == 0; }
};

bool is_valid_utf8(std::string_view text);

// The first index from `pos` on that holds a byte from 0x80 up, or text.size();
// eight bytes at a time.
std::size_t skip_ascii(std::string_view text, std::size_t pos);

// The length of the sequence a lead byte starts, for well-formed text: 1 to 4.
std::size_t utf8_sequence_length(unsigned char lead);

// The code points of well-formed text (bytes that are not continuation bytes).
std::size_t count_code_points(std::string_view text);

// The first ill-formed sequence, or nothing when the whole text is well-formed.
std::optional<Utf8Error> first_utf8_error(std::string_view text);

// The text with each maximal ill-formed subpart (and an unfinished sequence at the end)
// replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

struct DecodedCodePoint {
  char32_t code_point;
  std::size_t length;
};

// The code point whose encoding starts at byte `pos` (which must be below text.size()).
// Meant for well-formed text; an ill-formed sequence decodes to U+FFFD over its
// maximal subpart, so a caller always advances by at least one byte.
DecodedCodePoint decode_utf8(std::string_view text, std::size_t pos);

// Writes the UTF-8 encoding of a Unicode scalar value (one to four bytes) at
// `out`; returns the end of what it wrote.
char* write_utf8(char* out, char32_t code_point);

// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace wexmoor
