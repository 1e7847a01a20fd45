#pragma once
// The rules of YAML's lexical layer that both ways of scanning apply: the token
// path (scanner.cpp) and the block-line lane (block_line_lane.cpp), which reads
// whole lines of block collections without tokens. Each rule is stated once, here, so
// that a rule tightened for one way holds for the other. Where the lane takes
// less than a rule allows, it narrows the rule at its call and leaves the rest to
// the token path, never the other way round: it calls the rule, then declines
// (spaces where the rules take blanks, a line feed where they take breaks, no
// tab inside quotes). The grammar of the scalars' texts, which decides what a
// plain scalar reads as, is documents/scalar_grammar.h.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "support/ascii.h"
#include "support/utf8.h"

namespace wexmoor::reading {

// Past this many characters an implicit key can no longer be completed.
inline constexpr std::uint64_t kMaxImplicitKeyLength = 1024;

// The white space and line breaks of YAML's lexical layer. Blanks are spaces
// and tabs; the lane takes spaces alone where the token path takes blanks, as
// a tab there may set no column (the scanner's essay, Tabs).
constexpr bool is_space(unsigned char c) {
  return c == ' ';
}
constexpr bool is_blank(unsigned char c) {
  return is_space(c) || c == '\t';
}
constexpr bool is_break(unsigned char c) {
  return c == '\n' || c == '\r';
}
// The text's end reads as 0 (Scanner::at), so 0 counts with the breaks. Both
// are written out byte by byte, which g++ turns into one bit test (built from
// the two above, they took branches of their own: some 2 M more instructions
// in the reader on 100,000 records).
constexpr bool is_breakz(unsigned char c) {
  return c == '\n' || c == '\r' || c == 0;
}
constexpr bool is_blankz(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0;
}
constexpr bool is_flow_indicator(unsigned char c) {
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The classes written out byte by byte are the ones built from the others.
constexpr bool classes_agree() {
  for (int byte = 0; byte < 256; ++byte) {
    const auto c = static_cast<unsigned char>(byte);
    if (is_breakz(c) != (is_break(c) || c == 0)) return false;
    if (is_blankz(c) != (is_blank(c) || is_breakz(c))) return false;
  }
  return true;
}
static_assert(classes_agree());

// Where the spaces from `i` on end in `text`.
inline std::size_t spaces_end(std::string_view text, std::size_t i) {
  while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Where the blanks from `i` on end in `text`.
inline std::size_t blanks_end(std::string_view text, std::size_t i) {
  while (i < text.size() && is_blank(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Where the line that holds `i` ends in `text`: at its break, or at the end.
inline std::size_t line_end(std::string_view text, std::size_t i) {
  while (i < text.size() && !is_break(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Where a token stands: in block context, in flow context (inside brackets), or
// in flow context right after a quoted scalar or a closing bracket, where ":"
// is a value indicator even with no blank after it ('{"a":1}').
enum class ScanContext : std::uint8_t { Block, Flow, FlowAfterJsonNode };

inline bool is_flow(ScanContext context) {
  return context != ScanContext::Block;
}

// Whether "-", "?" or ":" followed by `next` is an indicator: before a blank, a
// break or the end, and in flow context before a flow indicator too.
inline bool acts_as_indicator(unsigned char next, ScanContext context) {
  return is_blankz(next) || (is_flow(context) && is_flow_indicator(next));
}

// What the first byte of a would-be plain scalar says about it.
enum class PlainStart : std::uint8_t {
  Begins,           // anything that is no indicator
  BeginsNone,       // an indicator whatever follows it
  BeginsInFlow,     // "|" and ">", which begin block scalars in block context
  UnlessIndicator,  // "-", "?" and ":", which are indicators before a blank
};

constexpr std::array<PlainStart, 256> make_plain_starts() {
  std::array<PlainStart, 256> starts{};
  for (const unsigned char c : std::string_view("[]{},*&!'\"#%@`"))
    starts[c] = PlainStart::BeginsNone;
  for (const unsigned char c : std::string_view("|>")) starts[c] = PlainStart::BeginsInFlow;
  for (const unsigned char c : std::string_view("-?:")) starts[c] = PlainStart::UnlessIndicator;
  return starts;
}

inline constexpr std::array<PlainStart, 256> kPlainStarts = make_plain_starts();

// May a plain scalar begin with `c`, followed by `next`? Not with an indicator,
// save "-", "?" and ":" that are no indicators where they stand; "|" and ">"
// begin block scalars only in block context. Anything else begins one: in
// block context even a tab where a key may start (the scanner's essay, Tabs).
inline bool plain_scalar_may_start(unsigned char c, unsigned char next, ScanContext context) {
  switch (kPlainStarts[c]) {
    case PlainStart::Begins:
      return true;
    case PlainStart::BeginsNone:
      return false;
    case PlainStart::BeginsInFlow:
      return is_flow(context);
    case PlainStart::UnlessIndicator:
      if (c == ':' && context == ScanContext::FlowAfterJsonNode) return false;
      return !acts_as_indicator(next, context);
  }
  return false;
}

// Inside a plain scalar, does a ":" followed by `next` end it (as a value
// indicator)? Elsewhere the ":" is part of the scalar ("a:b", "::1").
inline bool colon_ends_plain_scalar(unsigned char next, ScanContext context) {
  return acts_as_indicator(next, context == ScanContext::Block ? context : ScanContext::Flow);
}

// Does a comment start at `c`, the byte before it being `before` (a line feed
// at the start of a line)? A "#" starts one only when white space sets it off.
inline bool comment_starts(unsigned char c, unsigned char before) {
  return c == '#' && (is_blank(before) || is_break(before));
}

// May a line whose content starts at `column` continue a plain scalar in the
// block collection at `block_indent`? Only when it is indented deeper.
inline bool line_may_continue_plain_scalar(std::int64_t column, std::int64_t block_indent) {
  return column > block_indent;
}

// Does "-" followed by `next` begin an entry of a block list? Only as an
// indicator: "-1" and "-x" begin plain scalars.
inline bool block_entry_at(unsigned char c, unsigned char next, ScanContext context) {
  return c == '-' && acts_as_indicator(next, context);
}

// Does a token at `column` open a block level inside the one at `block_indent`?
// Only right of it: a "-" at the column of its mapping opens none.
inline bool column_opens_block(std::int64_t column, std::int64_t block_indent) {
  return column > block_indent;
}

// Does a token at `column` close the block level at `block_indent`? Every level
// right of the token closes before it.
inline bool column_closes_block(std::int64_t column, std::int64_t block_indent) {
  return column < block_indent;
}

// Has an implicit key that starts at character index `key_start` run too long
// to be completed by the time the scan is at `index`?
inline bool implicit_key_too_long(std::uint64_t key_start, std::uint64_t index) {
  return key_start + kMaxImplicitKeyLength < index;
}

// The bytes at which a run of a plain scalar may end, one table per context:
// blanks and breaks, ":" (which ends it only as colon_ends_plain_scalar() says),
// and in flow context the flow indicators. The run loop then costs one lookup a
// byte.
struct PlainRunStops {
  std::array<bool, 256> block{};
  std::array<bool, 256> flow{};

  const std::array<bool, 256>& in(ScanContext context) const {
    return context == ScanContext::Block ? block : flow;
  }
};

constexpr PlainRunStops make_plain_run_stops() {
  PlainRunStops stops;
  for (int byte = 1; byte < 256; ++byte) {
    const auto c = static_cast<unsigned char>(byte);
    stops.block[c] = is_blank(c) || is_break(c) || c == ':';
    stops.flow[c] = stops.block[c] || is_flow_indicator(c);
  }
  return stops;
}

inline constexpr PlainRunStops kPlainRunStops = make_plain_run_stops();

// Whether the block table stops at exactly `bytes`: the sixteen-byte run below
// compares with these bytes rather than reading the table.
constexpr bool block_stops_are(std::initializer_list<unsigned char> bytes) {
  std::array<bool, 256> expected{};
  for (const unsigned char c : bytes) expected[c] = true;
  return expected == kPlainRunStops.block;
}

// The end of a run of a plain scalar from `i` on: the first byte of the
// context's table in kPlainRunStops, or `size`. Its bytes go into `tally`.
// In block context sixteen bytes at a time where the processor has SSE2, for
// the token path and the lane alike (AMD EPYC, byte by byte instead: on
// 100,000 records the reader 1.030 times the instructions, 1.016 through
// tokens and events alone; on 1M the time within the noise, fastest of 40
// alternating reads 0.998 in a busy hour, of 20 1.007 in a quiet one; the
// lane's alone on 1 January, 1.016, median 1.032).
inline std::size_t plain_run_stop(const char* data, std::size_t i, std::size_t size,
                                  ScanContext context, AsciiTally& tally) {
  const std::array<bool, 256>& stops = kPlainRunStops.in(context);
#if defined(__SSE2__)
  static_assert(block_stops_are({' ', '\t', '\n', '\r', ':'}));
  while (context == ScanContext::Block && size - i >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    const __m128i stop_bytes =
        _mm_or_si128(_mm_or_si128(blanks, breaks), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':')));
    const auto stop_bits = static_cast<unsigned>(_mm_movemask_epi8(stop_bytes));
    const auto wide_bits = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (stop_bits == 0) {
      if (wide_bits != 0) tally.add(0x80);
      i += 16;
      continue;
    }
    const auto run = static_cast<unsigned>(std::countr_zero(stop_bits));
    if ((wide_bits & ((1u << run) - 1)) != 0) tally.add(0x80);
    return i + run;
  }
#endif
  while (i < size && !stops[static_cast<unsigned char>(data[i])]) {
    tally.add(static_cast<unsigned char>(data[i++]));
  }
  return i;
}

// The end of a plain scalar's run on its line from `i` on: runs, and the ":"
// between them that do not end the scalar ("a:b", "::1"), up to a blank, a
// break, a ":" that ends it, in flow context a flow indicator, or `size`.
// The token path and the lane both find a plain scalar's runs here.
inline std::size_t plain_run_end(const char* data, std::size_t i, std::size_t size,
                                 ScanContext context, AsciiTally& tally) {
  for (;;) {
    i = plain_run_stop(data, i, size, context, tally);
    if (i >= size || data[i] != ':') return i;
    const unsigned char next = i + 1 < size ? static_cast<unsigned char>(data[i + 1]) : 0;
    if (colon_ends_plain_scalar(next, context)) return i;
    ++i;
  }
}

// Quoted scalars stand in single or in double quotes.
enum class Quotes : bool { Single, Double };

inline unsigned char closing_quote(Quotes quotes) {
  return quotes == Quotes::Single ? '\'' : '"';
}

// Inside single quotes, "''" is one quote of the content, not the closing one.
inline bool quote_is_doubled(unsigned char c, unsigned char next, Quotes quotes) {
  return quotes == Quotes::Single && c == '\'' && next == '\'';
}

// Inside double quotes, a backslash begins an escape (decode_escape), or, before
// a line break, joins the lines.
inline bool escape_starts(unsigned char c, Quotes quotes) {
  return quotes == Quotes::Double && c == '\\';
}

// The bytes at which the lane's run of content inside quotes stops, one table
// for each kind of quotes: the closing quote (in single quotes, also the first
// of a doubled one), a backslash in double quotes, and blanks and breaks, where
// the lines fold (blanks before a break are dropped, the others kept). The
// token path's runs (quoted_line_run_end) stop at the same bytes but blanks.
struct QuotedRunStops {
  std::array<bool, 256> single{};
  std::array<bool, 256> dual{};
};

constexpr QuotedRunStops make_quoted_run_stops() {
  QuotedRunStops stops;
  for (int byte = 1; byte < 256; ++byte) {
    const auto c = static_cast<unsigned char>(byte);
    const bool folds = is_blank(c) || is_break(c);
    stops.single[c] = folds || c == '\'';
    stops.dual[c] = folds || c == '"' || c == '\\';
  }
  return stops;
}

inline constexpr QuotedRunStops kQuotedRunStops = make_quoted_run_stops();

// The end of a run of content inside `quotes` from `i` on: the first byte of
// the table in kQuotedRunStops, or `size`. Its bytes go into `tally`.
inline std::size_t quoted_run_end(const char* data, std::size_t i, std::size_t size, Quotes quotes,
                                  AsciiTally& tally) {
  const std::array<bool, 256>& stops =
      quotes == Quotes::Single ? kQuotedRunStops.single : kQuotedRunStops.dual;
  while (i < size && !stops[static_cast<unsigned char>(data[i])]) {
    tally.add(static_cast<unsigned char>(data[i++]));
  }
  return i;
}

// The bytes at which the token path's run of content inside quotes stops: the
// closing quote (in single quotes, also the first of a doubled one), a
// backslash in double quotes, and breaks. Blanks are content of the run; the
// scanner drops those before a break when the run stops at one.
constexpr QuotedRunStops make_quoted_line_run_stops() {
  QuotedRunStops stops;
  for (int byte = 1; byte < 256; ++byte) {
    const auto c = static_cast<unsigned char>(byte);
    stops.single[c] = is_break(c) || c == '\'';
    stops.dual[c] = is_break(c) || c == '"' || c == '\\';
  }
  return stops;
}

inline constexpr QuotedRunStops kQuotedLineRunStops = make_quoted_line_run_stops();

// The end of a run of content inside `quotes` from `i` on, blanks and all: the
// first byte of the table in kQuotedLineRunStops, or `size`. Its bytes go into
// `tally`. Byte by byte: sixteen bytes at a time (SSE2) took 2.3 % fewer
// instructions but 1.02 times the time (AMD EPYC, json shape).
inline std::size_t quoted_line_run_end(const char* data, std::size_t i, std::size_t size,
                                       Quotes quotes, AsciiTally& tally) {
  const std::array<bool, 256>& stops =
      quotes == Quotes::Single ? kQuotedLineRunStops.single : kQuotedLineRunStops.dual;
  while (i < size && !stops[static_cast<unsigned char>(data[i])]) {
    tally.add(static_cast<unsigned char>(data[i++]));
  }
  return i;
}

// An escape of a double-quoted scalar, a backslash and what follows it, as
// decode_escape() reads it: its length in the text, or why it is no escape.
struct Escape {
  enum class Fault : std::uint8_t {
    None,
    EndOfText,     // the text ends after the backslash
    Unknown,       // no escape character follows the backslash
    NotHex,        // "\x", "\u" or "\U" without its hexadecimal digits
    NotCodePoint,  // the digits name a surrogate or lie past U+10FFFF
  };
  std::size_t length = 0;
  Fault fault = Fault::None;
};

// Decodes the escape whose backslash is at `backslash` of `text` onto `out`.
// The text's end reads as 0, as the scanner reads it. A backslash before a line
// break continues the scalar on the next line; that is no escape here.
inline Escape decode_escape(std::string_view text, std::size_t backslash, std::string& out) {
  const auto byte = [text](std::size_t i) -> char { return i < text.size() ? text[i] : '\0'; };
  std::size_t code_length = 0;
  switch (byte(backslash + 1)) {
    // clang-format off
    case '0': out += '\0'; break;
    case 'a': out += '\x07'; break;
    case 'b': out += '\x08'; break;
    case 't': case '\t': out += '\t'; break;
    case 'n': out += '\n'; break;
    case 'v': out += '\x0B'; break;
    case 'f': out += '\x0C'; break;
    case 'r': out += '\r'; break;
    case 'e': out += '\x1B'; break;
    case ' ': out += ' '; break;
    case '"': out += '"'; break;
    case '\'': out += '\''; break;
    case '\\': out += '\\'; break;
    case 'N': out += "\xC2\x85"; break;
    case '_': out += "\xC2\xA0"; break;
    case 'L': out += "\xE2\x80\xA8"; break;
    case 'P': out += "\xE2\x80\xA9"; break;
    case 'x': code_length = 2; break;
    case 'u': code_length = 4; break;
    case 'U': code_length = 8; break;
    // clang-format on
    case '\0':
      return {0, Escape::Fault::EndOfText};
    default:
      return {0, Escape::Fault::Unknown};
  }
  if (code_length == 0) return {2, Escape::Fault::None};
  char32_t code = 0;
  for (std::size_t k = 0; k < code_length; ++k) {
    const char digit = byte(backslash + 2 + k);
    if (!is_hex_digit(digit)) return {0, Escape::Fault::NotHex};
    code = (code << 4) + static_cast<char32_t>(digit_value(digit, 16));
  }
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return {0, Escape::Fault::NotCodePoint};
  }
  append_utf8(out, code);
  return {2 + code_length, Escape::Fault::None};
}

}  // namespace wexmoor::reading
