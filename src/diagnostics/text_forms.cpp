#include "diagnostics/text_forms.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "diagnostics/unicode_tables.h"
#include "support/ascii.h"
#include "support/utf8.h"

namespace wexmoor {
namespace {

// Bytes that the quoted form copies unchanged, in whole runs.
constexpr bool is_plain_ascii(char c) {
  return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
}

// The high bit of each byte of `word` that is not plain ASCII; only the lowest
// counts.
constexpr std::uint64_t non_plain_bytes(std::uint64_t word) {
  return (word & kHighBitOfEachByte) | bytes_below(word, 0x20) | bytes_equal_to(word, 0x7F) |
         bytes_equal_to(word, '"') | bytes_equal_to(word, '\\');
}

// The most bytes one input byte can become: a control character such as
// U+001F is written "\\u{1f}". Longer escapes stand for two to four bytes.
constexpr std::size_t kMaxQuotedBytesPerByte = 6;
// Input quoted per step: the step's room (six bytes for each) stays modest.
constexpr std::size_t kQuotedStepBytes = std::size_t{64} << 10;

char* write_escape(char* out, char32_t code_point) {
  std::memcpy(out, "\\u{", 3);
  out = std::to_chars(out + 3, out + 9, static_cast<std::uint32_t>(code_point), 16).ptr;
  *out = '}';
  return out + 1;
}

char* write_two(char* out, char first, char second) {
  out[0] = first;
  out[1] = second;
  return out + 2;
}

// One ASCII byte that is not plain.
char* write_ascii_escape(char* out, char c) {
  switch (c) {
    case '\0':
      return write_two(out, '\\', '0');
    case '\t':
      return write_two(out, '\\', 't');
    case '\n':
      return write_two(out, '\\', 'n');
    case '\r':
      return write_two(out, '\\', 'r');
    case '"':
      return write_two(out, '\\', '"');
    case '\\':
      return write_two(out, '\\', '\\');
    default:
      return write_escape(out, static_cast<unsigned char>(c));
  }
}

// One character beyond ASCII.
char* write_wide_character(char* out, char32_t code_point) {
  if (is_grapheme_extender(code_point) || !is_printable(code_point)) {
    return write_escape(out, code_point);
  }
  // Encoded afresh rather than copied, so ill-formed input leaves valid UTF-8 behind.
  return write_utf8(out, code_point);
}

#if defined(__SSE2__)
// Bit i set where byte i of the sixteen is not plain ASCII.
inline unsigned non_plain_mask(__m128i bytes) {
  // Signed bytes: below 0x20 or from 0x7F on (0x80 up are negative) stops.
  const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F)),
                                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x7F)));
  const __m128i specials = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(specials, in_range))) ^ 0xFFFFu;
}

// Quotes whole blocks of sixteen bytes while at least 32 are left before `end`:
// each block is stored as it is, and each line feed in it is written as its
// escape with the block's rest stored again after it. The text is read block
// after block whatever the stops inside are, so reads do not wait on the
// writing, as they do when each run's end decides where the next read starts
// (AMD EPYC: the echo of a million records' output in 0.70 of the time of
// eight-byte runs, quoted_echo_bench; whole runs 0.974 on 100k, 31 pairs, and
// 0.977 on 1M, 9 pairs). Stops at the first other byte that needs a look, and
// returns its position (or where the blocks ended).
std::size_t quote_blocks(std::string_view text, std::size_t pos, std::size_t end, char*& out) {
  constexpr std::size_t kBlock = 16;
  char* written = out;
  while (end - pos >= 2 * kBlock) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(written), block);
    std::size_t copied_from = pos;  // the text byte that lands at `written`
    for (unsigned stops = non_plain_mask(block); stops != 0; stops &= stops - 1) {
      const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(stops));
      written += at - copied_from;
      if (text[at] != '\n') {
        out = written;
        return at;
      }
      written = write_two(written, '\\', 'n');
      copied_from = at + 1;
      // Within bounds: at most 32 bytes past pos.
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(written),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + copied_from)));
    }
    written += pos + kBlock - copied_from;
    pos += kBlock;
  }
  out = written;
  return pos;
}
#endif

// Quotes text[pos, end) into `out`, which has room for it; a character that
// starts before `end` is taken whole. Returns the position after the last
// character taken. Runs of plain ASCII go sixteen bytes at a time where the
// processor has them (above), then eight at a time, stored whole and kept as
// far as they are plain: the two echoes of the 15 MB output of
// 100,000 records cost 416 M instructions with an append per run and per
// escape, and 268 M written in place; character by character, a 1M run
// takes 1.04 times the time (AMD EPYC, median of 7 pairs).
std::size_t quote_step(std::string_view text, std::size_t pos, std::size_t end, char*& out) {
  char* written = out;
  while (pos < end) {
#if defined(__SSE2__)
    pos = quote_blocks(text, pos, end, written);
#endif
    while (end - pos >= sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + pos, sizeof word);
      // The whole word is stored, and as much of it kept as is plain: the
      // room holds eight bytes here.
      std::memcpy(written, &word, sizeof word);
      const std::uint64_t stops = non_plain_bytes(word);
      if (stops != 0) {
        const auto plain = static_cast<std::size_t>(std::countr_zero(stops)) / 8;
        written += plain;
        pos += plain;
        // Line feeds end most runs of a YAML text: written here, the run
        // goes on without the character-by-character path.
        if (text[pos] != '\n') break;
        written = write_two(written, '\\', 'n');
        ++pos;
        continue;
      }
      written += sizeof word;
      pos += sizeof word;
    }
    if (pos == end) break;
    const char c = text[pos];
    if (is_plain_ascii(c)) {
      *written++ = c;
      ++pos;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      written = write_ascii_escape(written, c);
      ++pos;
    } else {
      const DecodedCodePoint decoded = decode_utf8(text, pos);
      written = write_wide_character(written, decoded.code_point);
      pos += decoded.length;
    }
  }
  out = written;
  return pos;
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
  std::array<char, std::numeric_limits<Integer>::digits10 + 2> digits;
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

template <typename Item, typename AppendItem>
void append_separated(std::string& out, const Item* first, const Item* last,
                      AppendItem append_item) {
  for (const Item* item = first; item != last; ++item) {
    if (item != first) out += ", ";
    append_item(*item);
  }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  append_quoted_inner(out, text);
  out += '"';
}

void append_quoted_inner(std::string& out, std::string_view text) {
  // Room for an escape in every eighth byte, so that a long text is quoted
  // without growing its copy.
  out.reserve(out.size() + text.size() + text.size() / 8 + 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.size(), pos + kQuotedStepBytes);
    // A character that starts before `end` may run three bytes past it.
    const std::size_t room = (end - pos + 3) * kMaxQuotedBytesPerByte;
    const std::size_t size = out.size();
    out.resize_and_overwrite(size + room, [&](char* data, std::size_t) {
      char* written = data + size;
      pos = quote_step(text, pos, end, written);
      return static_cast<std::size_t>(written - data);
    });
  }
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

void append_decimal(std::string& out, std::uint64_t value) {
  append_integer(out, value);
}
void append_decimal(std::string& out, std::int64_t value) {
  append_integer(out, value);
}

std::string decimal(std::uint64_t value) {
  std::string out;
  append_decimal(out, value);
  return out;
}

std::string decimal(std::int64_t value) {
  std::string out;
  append_decimal(out, value);
  return out;
}

std::string_view boolean_form(bool value) {
  return value ? "true" : "false";
}

std::string record_form(std::string_view name, std::initializer_list<Field> fields) {
  std::string out(name);
  if (fields.size() == 0) return out;
  out += " { ";
  append_separated(out, fields.begin(), fields.end(), [&out](const Field& field) {
    out += field.name;
    out += ": ";
    out += field.form;
  });
  out += " }";
  return out;
}

std::string tuple_form(std::string_view name, std::initializer_list<std::string_view> parts) {
  std::string out(name);
  out += '(';
  append_separated(out, parts.begin(), parts.end(), [&out](std::string_view part) { out += part; });
  out += ')';
  return out;
}

std::string list_form(std::span<const std::string> elements) {
  std::string out = "[";
  append_separated(out, elements.data(), elements.data() + elements.size(),
                   [&out](const std::string& element) { out += element; });
  out += ']';
  return out;
}

std::string map_form(std::span<const std::pair<std::string, std::string>> entries) {
  std::string out = "{";
  append_separated(out, entries.data(), entries.data() + entries.size(),
                   [&out](const std::pair<std::string, std::string>& entry) {
                     out += entry.first;
                     out += ": ";
                     out += entry.second;
                   });
  out += '}';
  return out;
}

}  // namespace wexmoor
