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
#include <tmmintrin.h>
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

// How eight bytes are written when the bytes marked in an 8-bit mask are
// line feeds, double quotes or backslashes, each written as a backslash and a
// byte: for each mask, which byte lands at each of the sixteen places (a place
// of a backslash marked 0x80, which a shuffle fills with zero), the backslashes
// to put there, and how many places are written.
struct EscapeLayouts {
  std::array<std::array<std::uint8_t, 16>, 256> sources{};
  std::array<std::array<std::uint8_t, 16>, 256> backslashes{};
  std::array<std::uint8_t, 256> lengths{};
};

constexpr EscapeLayouts make_escape_layouts() {
  EscapeLayouts layouts;
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned place = 0;
    for (unsigned byte = 0; byte < 8; ++byte) {
      if ((mask >> byte & 1) != 0) {
        layouts.sources[mask][place] = 0x80;
        layouts.backslashes[mask][place++] = '\\';
      }
      layouts.sources[mask][place++] = static_cast<std::uint8_t>(byte);
    }
    for (unsigned rest = place; rest < 16; ++rest) layouts.sources[mask][rest] = 0x80;
    layouts.lengths[mask] = static_cast<std::uint8_t>(place);
  }
  return layouts;
}

constexpr EscapeLayouts kEscapeLayouts = make_escape_layouts();

__attribute__((target("ssse3"))) inline __m128i layout_of(const std::array<std::uint8_t, 16>& row) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data()));
}

// Eight bytes (the low eight of `bytes`), the escapes among them marked in
// `escapes`, written at `out` in one store of sixteen; returns the end of
// what they became.
__attribute__((target("ssse3"))) inline char* quote_eight(char* out, __m128i bytes,
                                                          unsigned escapes) {
  __m128i placed = _mm_shuffle_epi8(bytes, layout_of(kEscapeLayouts.sources[escapes]));
  // A line feed's escape is a backslash and "n".
  const __m128i line_feeds = _mm_cmpeq_epi8(placed, _mm_set1_epi8('\n'));
  placed = _mm_xor_si128(placed, _mm_and_si128(line_feeds, _mm_set1_epi8('\n' ^ 'n')));
  placed = _mm_or_si128(placed, layout_of(kEscapeLayouts.backslashes[escapes]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), placed);
  return out + kEscapeLayouts.lengths[escapes];
}

constexpr std::size_t kQuotedBlockBytes = 16;

// Quotes whole blocks of sixteen bytes while a block is left before `end`.
// A block whose only stops are line feeds, double quotes and backslashes (93 %
// of the blocks of a converted list) is written in two shuffles by quote_eight,
// without a branch on where or how many its stops are, which a YAML text's
// short lines make a toss-up. AMD EPYC: the echo of a million records' output
// in 0.64 of the time of a loop over each block's line feeds that left quotes
// to the byte-by-byte path (quoted_echo_bench, 39.7 against 61.6 ms); whole
// runs on 1M 0.969 (7 pairs), 0.95 by the fastest. Stops at the first block
// with another stop, and returns its position (or where the blocks ended).
__attribute__((target("ssse3"))) std::size_t quote_blocks(std::string_view text, std::size_t pos,
                                                          std::size_t end, char*& out) {
  char* written = out;
  while (end - pos >= kQuotedBlockBytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const __m128i short_escapes =
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')),
                     _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    const auto escapes = static_cast<unsigned>(_mm_movemask_epi8(short_escapes));
    if (non_plain_mask(block) != escapes) break;
    written = quote_eight(written, block, escapes & 0xFFu);
    written = quote_eight(written, _mm_srli_si128(block, 8), escapes >> 8);
    pos += kQuotedBlockBytes;
  }
  out = written;
  return pos;
}
#endif

// Quotes text[pos, end) into `out`, which has room for it; a character that
// starts before `end` is taken whole. Returns the position after the last
// character taken. Runs of plain ASCII go sixteen bytes at a time where the
// processor has the shuffles for them (above), then eight at a time, stored
// whole and kept as far as they are plain: the two echoes of the 15 MB output
// of 100,000 records cost 416 M instructions with an append per run and per
// escape, and 268 M written in place; character by character, a 1M run takes
// 1.04 times the time (AMD EPYC, median of 7 pairs).
std::size_t quote_step(std::string_view text, std::size_t pos, std::size_t end, char*& out) {
  char* written = out;
#if defined(__SSE2__)
  // The blocks' shuffles need SSSE3; without it, words do all.
  const bool in_blocks = __builtin_cpu_supports("ssse3");
#endif
  while (pos < end) {
#if defined(__SSE2__)
    // Tested here: a function built for other instructions is not inlined.
    if (in_blocks && end - pos >= kQuotedBlockBytes) pos = quote_blocks(text, pos, end, written);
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
