#include "documents/reading/scanner.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "support/ascii.h"
#include "support/utf8.h"

// How the scanner works
// =====================
//
// Tokens and their queue
// ----------------------
// A token is the smallest piece of text the grammar deals in: an indicator ("-",
// "?", ":", ",", a bracket), a scalar, an anchor, an alias, a tag, a directive, a
// document marker. Some tokens stand for layout instead of a character:
// BLOCK-SEQUENCE-START, BLOCK-MAPPING-START and BLOCK-END turn indentation into
// brackets, and KEY, which "?" writes out, is often only implied. The parser takes
// tokens one by one through peek() and pop().
//
// Tokens wait in a queue because some are found out of order. Whether a node is a
// key shows only when a ":" follows it, and by then the node - a scalar with its
// anchor and tag, or a whole flow collection - lies scanned in the queue; its KEY
// has to go in front of it. So fetching appends to the queue and at times inserts
// into it. A token's number is the count of tokens taken before the queue's front
// (tokens_parsed_) plus its place in the queue; numbers, unlike places, do not
// shift while the parser pops. They go from one to the other only through
// front_token_number(), next_token_number() and place_of().
//
// Simple keys
// -----------
// A key written without "?" ("name: value", "[a, b]: c") may begin at any token that
// can begin a node (a scalar, an anchor, a tag, "[" or "{"), where a key may start
// at all: simple_key_allowed_ holds at the start of a block line, after a block "-"
// or "?", and after "[", "{" and ",", but not after a node or a key's ":" on the
// same line, which is what makes "a: b: c" a fault. save_simple_key() notes such a
// token as a possible key: its number and its mark, in one slot per flow level, so
// that a key pending around a flow collection survives the keys inside it.
// Properties take the slot and forbid a new key, so the node after them keeps their
// key: in "&a k: v" the KEY goes before the anchor.
//
// When ":" comes and the slot of the current level holds a possible key,
// fetch_value() inserts KEY at the noted number and, in block context, rolls the
// indentation to the key's column, which inserts BLOCK-MAPPING-START at the same
// number, before the KEY. Without a possible key, ":" is a value whose key is empty
// or was given by "?", or, in block context where no key may start, a fault.
//
// Why peek() scans ahead
// ----------------------
// The parser must not take a token while a KEY may still be put in front of it. So
// as long as a possible key carries the number of the front token,
// fetch_more_tokens() fetches on until the key is settled: its ":" came, a token
// ruled it out (remove_simple_key), or it went stale. Since a key's token is never
// handed out while the key is open, its place in the queue is never behind the
// front. possible_keys_ counts the slots that hold a possible key, each ended
// through end_possible_key(); with none, which is most of the time, neither
// this look nor the one for stale keys below visits a slot.
//
// Staleness bounds the look-ahead. A possible key goes stale once the scan reaches a
// later line or more than kMaxImplicitKeyLength (1024) characters lie between the
// key's start and the scan. In a flow mapping the ":" may stand on a later line
// ("{a\n: b}"), so there only the length counts. A stale key is simply no key.
//
// A key is required where a node can be nothing else: inside a flow collection, an
// entry at the column of the enclosing block's indentation. If such a key goes stale
// or a token rules it out, the scan fails ("simple key expect ':'", "simple key
// expected"). Block context requires no key: a node at a mapping's column that is no
// key reaches the parser as a node where KEY belongs, and the parser says so.
//
// Block indentation
// -----------------
// indent_ is the column of the innermost open block collection, -1 outside all;
// indents_ stacks the columns of those around it. A "-", a "?", a simple key (once
// its ":" comes) or a key-less ":" right of indent_ opens a collection at its
// column: roll_indent() stacks the old column and emits BLOCK-SEQUENCE-START or
// BLOCK-MAPPING-START (for a simple key, inserted before its KEY). Before each
// token, unroll_indent() closes every collection right of the token's column with a
// BLOCK-END; document markers, directives and the stream end unroll to -1. The
// parser thus sees block collections bracketed like flow ones.
//
// A "-" at the column of the mapping around it ("key:\n- a") opens no level, so it
// brings neither BLOCK-SEQUENCE-START nor BLOCK-END: the parser knows such an
// indentless sequence by its BLOCK-ENTRY tokens where a mapping key or value may
// stand.
//
// Flow levels
// -----------
// "[" and "{" raise flow_level_, "]" and "}" lower it; each level has its own key
// slot and notes whether it is a mapping. Inside brackets indentation means nothing:
// rolling and unrolling do nothing, a line break does not allow a key, "-" as an
// entry is a fault and "|" or ">" start plain scalars. After a quoted scalar or a
// closing bracket inside brackets, ":" is a value even with no blank after it
// ('{"a":1}'). Nesting stops at kMaxFlowLevel (255) levels, so the per-level state
// stays small whatever the text; the parser caps open collections of both kinds on
// its own.
//
// Tabs
// ----
// A tab is never indentation. Between tokens it is white space only where what
// follows sets no column (tab_is_blank): inside brackets, wherever no key may start,
// and after a block ":" ("a:\t1"). Where a key or an entry's node may start - at the
// start of a block line, right after "-" or "?" - the white space before it sets the
// column of what follows, and a tab there would set it wrongly; so the tab is not
// skipped but begins a plain scalar ("- \ta" holds "\ta"). In a plain scalar's
// continuation lines, a tab left of the scalar's indentation is a fault, unless the
// rest of that line is blank: then the scalar ends before the line and the tab
// begins a token of its own. In block scalars a tab within the indentation is a
// fault, but after enough spaces on the first content line it is content.
//
// Marks
// -----
// A mark (Marker) counts characters - Unicode scalar values, not bytes: index is the
// characters before it (from 0), line its line (from 1), col the characters between
// its line's start and it (from 0). A byte order mark at the start is skipped
// uncounted, and "\r\n" is one line break but two characters. Characters are counted
// as the position moves: skip_ascii() and skip_line_break() over bytes known to be
// ASCII (scan_anchor() likewise over its name), append_char() over one character,
// skip_inline_to() over a run that holds no line break. The scalar loops find a
// run's end by bytes and count its characters in one pass instead of decoding each
// one; that counting takes the text as well-formed UTF-8, which the file store
// checks on reading. The text ends at its first NUL, and at() reads 0 past the end,
// so 0 serves the character tests as the end; reaching a NUL in the text is a fault.
//
// Giving back passed input
// ------------------------
// release_passed_input() tells the text's owner how far the scan is before each
// token (read_documents' `passed`), so that the chunks of text it has passed go
// back, where the tree is built in them, and a large text and the tree built
// from it are not held whole at once. The scan never looks
// back further than one character (a "#" opens a comment only after a blank), and
// its one rewind, a plain scalar giving back a blank line led by a tab, stays within
// the token being fetched. Because the input goes, a token holds copies of its
// texts, never views into the input: it may wait in the queue for a key to be
// settled while the scan moves on and the input under it is given back. The parser
// moves those copies into its events, so each text is copied once.
//
// The block-line lane
// -------------------
// Most lines of a large ban list are "key: value", "- item" and "key: [a, b]"
// lines of block mappings and lists. block_line_lane.cpp reads such lines
// whole, without tokens, where their tokens could come out no other way,
// through one entry, take_line(); its essay says when and why that is safe. It
// applies the same rules as the token path here (scanning_rules.h: blanks,
// breaks and spaces, where a plain scalar may begin, where its run on a line
// ends and where ":" ends it, where a run inside quotes stops and what a
// doubled quote is, where a comment starts, which line may continue a plain
// scalar, how long an implicit key may run, where a list's entry begins, which
// column opens or closes a block level), and moves the scanner through
// the same steps (pass(), pop(), roll_indent(), close_block_level(),
// begin_token(), settle_key_at_colon(), skip_run_to(), move_to_next_line(),
// the token-number steps). A rule changed there or a step changed here is a
// change to both ways of scanning.

namespace wexmoor::reading {

namespace {

constexpr std::size_t kMaxFlowLevel = 255;
constexpr int kMaxVersionDigits = 9;

// Letters, digits, "-" and "_": anchor names, directive names, tag handles.
bool is_word(unsigned char c) {
  return is_decimal_digit(c) || is_ascii_letter(c) || c == '_' || c == '-';
}

}  // namespace

Scanner::Scanner(std::string_view text, PassedInput passed)
    : data_(text.data()), size_(text.size()), passed_input_(passed) {
  // An empty view may carry no pointer at all, which memchr must not see.
  if (const void* nul = size_ == 0 ? nullptr : std::memchr(data_, 0, size_)) {
    size_ = static_cast<std::size_t>(static_cast<const char*>(nul) - data_);
    nul_position_ = size_;
  }
  if (size_ >= 3 && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
}

// ---- Input access -------------------------------------------------------------

// Bytes of the character at the current position, never past the end.
std::size_t Scanner::char_length() const {
  const std::size_t length = utf8_sequence_length(at(0));
  return pos_ + length <= size_ ? length : size_ - pos_;
}

// Moves to byte `end` over characters that hold no line break.
void Scanner::skip_inline_to(std::size_t end) {
  const std::size_t chars = count_code_points(std::string_view(data_ + pos_, end - pos_));
  pos_ = end;
  mark_.index += chars;
  mark_.col += chars;
}

void Scanner::append_char(std::string& out) {
  const std::size_t length = char_length();
  out.append(data_ + pos_, length);
  pos_ += length;
  ++mark_.index;
  ++mark_.col;
}

void Scanner::skip_to_line_end() {
  skip_inline_to(line_end(text(), pos_));
}

bool Scanner::rest_of_line_is_blank() const {
  const std::size_t end = blanks_end(text(), pos_);
  const unsigned char c = end < size_ ? byte_at(end) : 0;
  return is_breakz(c) || comment_starts(c, byte_at(end - 1));
}

bool Scanner::fail(Marker mark, std::string_view info) {
  if (!error_) {
    // Any fault met on reaching a NUL is the NUL's fault.
    if (nul_position_ && pos_ >= size_) {
      error_ = ReaderError{mark_, "control characters are not allowed"};
    } else {
      error_ = ReaderError{mark, std::string(info)};
    }
  }
  return false;
}

// ---- Token queue ----------------------------------------------------------------

bool Scanner::fetch_more_tokens() {
  for (;;) {
    bool need_more = tokens_.empty();
    if (!need_more && possible_keys_ > 0) {
      if (!stale_simple_keys()) return false;
      const std::size_t levels = simple_keys_.size();
      for (std::size_t level = 0; level < levels && !need_more; ++level) {
        const SimpleKey& key = simple_keys_[level];
        need_more = key.possible && key.token_number == front_token_number();
      }
    }
    if (!need_more) return true;
    if (stream_end_produced_) return true;
    if (!fetch_next_token()) return false;
  }
}

bool Scanner::tab_is_blank() const {
  return flow_level_ > 0 || !simple_key_allowed_ || after_block_value_;
}

void Scanner::scan_to_next_token() {
  for (;;) {
    for (;;) {
      const unsigned char c = at(0);
      if (is_space(c) || (c == '\t' && tab_is_blank())) {
        skip_ascii(1);
      } else {
        break;
      }
    }
    if (comment_starts_here()) skip_to_line_end();
    if (!is_break(at(0))) return;
    move_to_next_line();
  }
}

bool Scanner::fetch_next_token() {
  release_passed_input();
  if (!stream_start_produced_) {
    stream_start_produced_ = true;
    indent_ = -1;
    simple_key_allowed_ = true;
    simple_keys_.emplace_back();
    flow_is_mapping_.push_back(false);
    push_token(TokenType::StreamStart, mark_);
    return true;
  }
  scan_to_next_token();
  if (!stale_simple_keys()) return false;
  unroll_indent(static_cast<std::int64_t>(mark_.col));

  const ScanContext context = flow_level_ == 0   ? ScanContext::Block
                              : after_json_node_ ? ScanContext::FlowAfterJsonNode
                                                 : ScanContext::Flow;
  first_on_line_ = mark_.line != last_token_line_;
  begin_token();
  const unsigned char c = at(0);
  if (at_end()) return fetch_stream_end();
  if (mark_.col == 0 && c == '%' && flow_level_ == 0) return fetch_directive();
  if (at_document_indicator()) {
    return fetch_document_indicator(c == '-' ? TokenType::DocumentStart : TokenType::DocumentEnd);
  }
  // The block-line lane decides by the same rules where a plain scalar and a
  // list's entry begin.
  if (plain_scalar_may_start(c, at(1), context)) return fetch_plain_scalar();
  if (block_entry_at(c, at(1), context)) return fetch_block_entry();
  switch (c) {
    case '[':
      return fetch_flow_collection_start(TokenType::FlowSequenceStart);
    case '{':
      return fetch_flow_collection_start(TokenType::FlowMappingStart);
    case ']':
      return fetch_flow_collection_end(TokenType::FlowSequenceEnd);
    case '}':
      return fetch_flow_collection_end(TokenType::FlowMappingEnd);
    case ',':
      return fetch_flow_entry();
    case '?':
      return fetch_key();
    case ':':
      return fetch_value();
    case '*':
      return fetch_anchor(TokenType::Alias);
    case '&':
      return fetch_anchor(TokenType::Anchor);
    case '!':
      return fetch_tag();
    case '|':
      return fetch_block_scalar(ScalarStyle::Literal);
    case '>':
      return fetch_block_scalar(ScalarStyle::Folded);
    case '\'':
      return fetch_flow_scalar(ScalarStyle::SingleQuoted);
    case '"':
      return fetch_flow_scalar(ScalarStyle::DoubleQuoted);
    default: {
      // "#" without a blank before it, "%" other than a directive, "@", "`".
      std::string info = "unexpected character: `";
      info += static_cast<char>(c);
      info += '\'';
      return fail_here(info);
    }
  }
}

// ---- Implicit keys and indentation --------------------------------------------

bool Scanner::stale_possible_keys() {
  const std::size_t levels = simple_keys_.size();
  for (std::size_t level = 0; level < levels; ++level) {
    SimpleKey& key = simple_keys_[level];
    if (!key.possible) continue;
    const bool too_long = implicit_key_too_long(key.mark.index, mark_.index);
    // In a flow mapping, the ":" of a key may stand on a later line.
    const bool on_earlier_line =
        key.mark.line < mark_.line && !(flow_is_mapping_[level] && !key.required);
    if (too_long || on_earlier_line) {
      if (key.required) return fail_here("simple key expect ':'");
      end_possible_key(key);
    }
  }
  return true;
}

bool Scanner::save_simple_key() {
  if (!simple_key_allowed_) return true;
  // Inside a flow collection, an entry at the column of the enclosing block
  // indentation can only be a key.
  const bool required = flow_level_ > 0 && indent_ == static_cast<std::int64_t>(mark_.col);
  if (!remove_simple_key()) return false;
  simple_keys_.back() = SimpleKey{
      .possible = true, .required = required, .token_number = next_token_number(), .mark = mark_};
  ++possible_keys_;
  return true;
}

bool Scanner::remove_simple_key() {
  SimpleKey& key = simple_keys_.back();
  if (key.possible && key.required) return fail_here("simple key expected");
  end_possible_key(key);
  return true;
}

bool Scanner::increase_flow_level(TokenType start) {
  if (flow_level_ >= kMaxFlowLevel) return fail_here("recursion limit exceeded");
  simple_keys_.emplace_back();
  flow_is_mapping_.push_back(start == TokenType::FlowMappingStart);
  ++flow_level_;
  return true;
}

void Scanner::decrease_flow_level() {
  if (flow_level_ > 0) {
    --flow_level_;
    end_possible_key(simple_keys_.back());
    simple_keys_.pop_back();
    flow_is_mapping_.pop_back();
  }
}

void Scanner::roll_indent(std::int64_t column, std::optional<std::size_t> number, TokenType type,
                          Marker mark, Emission emission) {
  if (flow_level_ > 0 || !column_opens_block(column, indent_)) return;
  indents_.push_back(indent_);
  indent_ = column;
  if (emission == Emission::Passed) {
    pass(type);
  } else if (number) {
    Token& token = tokens_.insert_at(place_of(*number));
    token.type = type;
    token.start = mark;
  } else {
    push_token(type, mark);
  }
}

void Scanner::unroll_indent(std::int64_t column) {
  if (flow_level_ > 0) return;
  while (column_closes_block(column, indent_)) close_block_level(Emission::Queued);
}

void Scanner::close_block_level(Emission emission) {
  if (emission == Emission::Passed) {
    pass(TokenType::BlockEnd);
  } else {
    push_token(TokenType::BlockEnd, mark_);
  }
  indent_ = indents_.back();
  indents_.pop_back();
}

// ---- Fetchers ---------------------------------------------------------------------

bool Scanner::fetch_stream_end() {
  if (nul_position_) return fail_here("control characters are not allowed");
  if (mark_.col != 0) {
    mark_.col = 0;
    ++mark_.line;
  }
  unroll_indent(-1);
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = false;
  push_token(TokenType::StreamEnd, mark_);
  stream_end_produced_ = true;
  return true;
}

bool Scanner::fetch_directive() {
  unroll_indent(-1);
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = false;
  Token token;
  if (!scan_directive(token)) return false;
  tokens_.emplace_back() = std::move(token);
  return true;
}

bool Scanner::fetch_document_indicator(TokenType type) {
  unroll_indent(-1);
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = false;
  const Marker start = mark_;
  skip_ascii(3);
  push_token(type, start);
  return true;
}

bool Scanner::fetch_flow_collection_start(TokenType type) {
  if (!save_simple_key()) return false;
  if (!increase_flow_level(type)) return false;
  simple_key_allowed_ = true;
  const Marker start = mark_;
  skip_ascii(1);
  push_token(type, start);
  return true;
}

bool Scanner::fetch_flow_collection_end(TokenType type) {
  if (!remove_simple_key()) return false;
  decrease_flow_level();
  simple_key_allowed_ = false;
  const Marker start = mark_;
  skip_ascii(1);
  after_json_node_ = flow_level_ > 0;
  push_token(type, start);
  return true;
}

bool Scanner::fetch_flow_entry() {
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = true;
  const Marker start = mark_;
  skip_ascii(1);
  push_token(TokenType::FlowEntry, start);
  return true;
}

bool Scanner::fetch_block_entry() {
  if (flow_level_ > 0) return fail_here("\"-\" is only valid inside a block");
  if (!simple_key_allowed_)
    return fail_here("block sequence entries are not allowed in this context");
  roll_indent(static_cast<std::int64_t>(mark_.col), std::nullopt, TokenType::BlockSequenceStart,
              mark_);
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = true;
  after_block_value_ = false;
  const Marker start = mark_;
  skip_ascii(1);
  push_token(TokenType::BlockEntry, start);
  return true;
}

bool Scanner::fetch_key() {
  if (flow_level_ == 0) {
    if (!simple_key_allowed_) return fail_here("mapping keys are not allowed in this context");
    roll_indent(static_cast<std::int64_t>(mark_.col), std::nullopt, TokenType::BlockMappingStart,
                mark_);
  }
  if (!remove_simple_key()) return false;
  simple_key_allowed_ = flow_level_ == 0;
  after_block_value_ = false;
  const Marker start = mark_;
  skip_ascii(1);
  push_token(TokenType::Key, start);
  return true;
}

bool Scanner::fetch_value() {
  const SimpleKey& key = simple_keys_.back();
  if (key.possible) {
    Token& token = tokens_.insert_at(place_of(key.token_number));
    token.type = TokenType::Key;
    token.start = key.mark;
    roll_indent(static_cast<std::int64_t>(key.mark.col), key.token_number,
                TokenType::BlockMappingStart, key.mark);
    // The lane settles a key it takes through the same step.
    settle_key_at_colon();
    return true;
  }
  if (flow_level_ == 0) {
    if (!simple_key_allowed_) return fail_here("mapping values are not allowed in this context");
    roll_indent(static_cast<std::int64_t>(mark_.col), std::nullopt, TokenType::BlockMappingStart,
                mark_);
  }
  simple_key_allowed_ = flow_level_ == 0;
  push_value();
  return true;
}

bool Scanner::fetch_anchor(TokenType type) {
  if (!save_simple_key()) return false;
  simple_key_allowed_ = false;
  // Scanned in its place at the back; a fault ends the read, token and all.
  Token& token = tokens_.emplace_back();
  token.type = type;
  token.at_block_indent = property_at_block_indent();
  if (!scan_anchor(token)) return false;
  return true;
}

bool Scanner::property_at_block_indent() const {
  return flow_level_ == 0 && first_on_line_ && static_cast<std::int64_t>(mark_.col) <= indent_;
}

bool Scanner::fetch_tag() {
  if (!save_simple_key()) return false;
  simple_key_allowed_ = false;
  // Scanned in its place at the back; a fault ends the read, token and all.
  Token& token = tokens_.emplace_back();
  token.type = TokenType::Tag;
  token.at_block_indent = property_at_block_indent();
  if (!scan_tag(token)) return false;
  return true;
}

bool Scanner::fetch_block_scalar(ScalarStyle style) {
  if (!remove_simple_key()) return false;
  // A block scalar ends at the start of a line.
  simple_key_allowed_ = true;
  after_block_value_ = false;
  // Scanned in its place at the back; a fault ends the read, token and all.
  Token& token = tokens_.emplace_back();
  if (!scan_block_scalar(token, style)) return false;
  return true;
}

bool Scanner::fetch_flow_scalar(ScalarStyle style) {
  if (!save_simple_key()) return false;
  simple_key_allowed_ = false;
  // Scanned in its place at the back; a fault ends the read, token and all.
  Token& token = tokens_.emplace_back();
  if (!scan_flow_scalar(token, style)) return false;
  after_json_node_ = flow_level_ > 0;
  return true;
}

bool Scanner::fetch_plain_scalar() {
  if (!save_simple_key()) return false;
  simple_key_allowed_ = false;
  // Scanned in its place at the back; a fault ends the read, token and all.
  Token& token = tokens_.emplace_back();
  if (!scan_plain_scalar(token)) return false;
  return true;
}

// ---- Directives ---------------------------------------------------------------------

// Every directive line gives a token, whatever its name: the parser needs to
// know that one stood before the document, which must then begin with "---".
bool Scanner::scan_directive(Token& token) {
  const Marker start = mark_;
  token.start = start;
  skip_ascii(1);
  std::string name;
  if (!scan_directive_name(start, name)) return false;
  if (name == "YAML") {
    if (!scan_version_directive_value(start)) return false;
    token.type = TokenType::VersionDirective;
  } else if (name == "TAG") {
    if (!scan_tag_directive_value(start, token)) return false;
    token.type = TokenType::TagDirective;
  } else {
    // Other directives are passed over with the rest of their line.
    skip_to_line_end();
    token.type = TokenType::ReservedDirective;
  }
  while (is_blank(at(0))) skip_ascii(1);
  if (comment_starts_here()) skip_to_line_end();
  if (!is_breakz(at(0))) {
    return fail(start, "while scanning a directive, did not find expected comment or line break");
  }
  if (is_break(at(0))) skip_line_break();
  return true;
}

bool Scanner::scan_directive_name(Marker start, std::string& name) {
  while (is_word(at(0))) append_char(name);
  if (name.empty()) {
    return fail(start, "while scanning a directive, could not find expected directive name");
  }
  if (!is_blankz(at(0))) {
    return fail(start, "while scanning a directive, found unexpected non-alphabetical character");
  }
  return true;
}

bool Scanner::scan_version_directive_value(Marker start) {
  while (is_blank(at(0))) skip_ascii(1);
  if (!scan_version_directive_number(start)) return false;
  if (at(0) != '.') {
    return fail(start,
                "while scanning a YAML directive, did not find expected digit or '.' character");
  }
  skip_ascii(1);
  return scan_version_directive_number(start);
}

bool Scanner::scan_version_directive_number(Marker start) {
  int length = 0;
  while (is_decimal_digit(at(0))) {
    if (++length > kMaxVersionDigits) {
      return fail(start, "while scanning a YAML directive, found extremely long version number");
    }
    skip_ascii(1);
  }
  if (length == 0) {
    return fail(start, "while scanning a YAML directive, did not find expected version number");
  }
  return true;
}

bool Scanner::scan_tag_directive_value(Marker start, Token& token) {
  while (is_blank(at(0))) skip_ascii(1);
  if (!scan_tag_handle(TagPlace::Directive, start, token.handle)) return false;
  // The handle and the prefix are two words: "%TAG !e!tag:x" names no prefix.
  if (!is_blankz(at(0))) {
    return fail(start, "while scanning TAG, did not find expected whitespace or line break");
  }
  while (is_blank(at(0))) skip_ascii(1);
  if (!scan_tag_uri(UriCharacters::WithFlowIndicators, {}, start, token.text)) return false;
  if (!is_blankz(at(0))) {
    return fail(start, "while scanning TAG, did not find expected whitespace or line break");
  }
  return true;
}

// ---- Anchors and tags -----------------------------------------------------------------

bool Scanner::scan_anchor(Token& token) {
  const Marker start = mark_;
  token.start = start;
  skip_ascii(1);
  const std::size_t begin = pos_;
  while (is_word(at(0))) ++pos_;
  const std::size_t length = pos_ - begin;
  mark_.index += length;
  mark_.col += length;
  token.text.assign(data_ + begin, length);
  const unsigned char c = at(0);
  const bool ends_properly = is_blankz(c) || c == '?' || c == ':' || c == ',' || c == ']' ||
                             c == '}' || c == '%' || c == '@' || c == '`';
  if (length == 0 || !ends_properly) {
    return fail(start,
                "while scanning an anchor or alias, did not find expected alphabetic or numeric "
                "character");
  }
  return true;
}

bool Scanner::scan_tag(Token& token) {
  const Marker start = mark_;
  token.start = start;
  if (at(1) == '<') {
    // Verbatim: "!<uri>".
    skip_ascii(2);
    if (!scan_tag_uri(UriCharacters::WithFlowIndicators, {}, start, token.text)) return false;
    if (at(0) != '>') return fail(start, "while scanning a tag, did not find the expected '>'");
    skip_ascii(1);
  } else {
    std::string handle;
    if (!scan_tag_handle(TagPlace::Node, start, handle)) return false;
    if (handle.size() > 1 && handle.back() == '!') {
      // "!!suffix" or "!name!suffix".
      token.handle = std::move(handle);
      if (!scan_tag_uri(UriCharacters::Suffix, {}, start, token.text)) return false;
    } else {
      // "!suffix" or the lone "!": the handle's word belongs to the suffix.
      if (!scan_tag_uri(UriCharacters::Suffix, handle, start, token.text)) return false;
      token.handle.assign(1, '!');
    }
  }
  if (!is_blankz(at(0))) {
    return fail(start, "while scanning a tag, did not find expected whitespace or line break");
  }
  return true;
}

bool Scanner::scan_tag_handle(TagPlace place, Marker start, std::string& handle) {
  if (at(0) != '!') return fail(start, "while scanning a tag, did not find expected '!'");
  handle.assign(1, '!');
  skip_ascii(1);
  while (is_word(at(0))) append_char(handle);
  if (at(0) == '!') {
    handle += '!';
    skip_ascii(1);
  } else if (place == TagPlace::Directive && handle != "!") {
    return fail(start, "while parsing a tag directive, did not find expected '!'");
  }
  return true;
}

// `head` is the word already read as a would-be handle ("!word"); its text after
// the "!" starts the URI.
bool Scanner::scan_tag_uri(UriCharacters characters, std::string_view head, Marker start,
                           std::string& uri) {
  uri.clear();
  if (head.size() > 1) uri.append(head.substr(1));
  for (;;) {
    const unsigned char c = at(0);
    const bool allowed =
        is_word(c) || c == ';' || c == '/' || c == '?' || c == ':' || c == '@' || c == '&' ||
        c == '=' || c == '+' || c == '$' || c == '.' || c == '%' || c == '!' || c == '~' ||
        c == '*' || c == '\'' || c == '(' || c == ')' ||
        (characters == UriCharacters::WithFlowIndicators && (c == ',' || c == '[' || c == ']'));
    if (!allowed) break;
    if (c == '%') {
      if (!scan_uri_escapes(uri)) return false;
    } else {
      uri += static_cast<char>(c);
      skip_ascii(1);
    }
  }
  if (uri.empty() && head.empty()) {
    return fail(start, "while parsing a tag, did not find expected tag URI");
  }
  return true;
}

bool Scanner::scan_uri_escapes(std::string& out) {
  std::size_t width = 0;
  char32_t code = 0;
  std::size_t total = 0;
  do {
    if (!(at(0) == '%' && is_hex_digit(at(1)) && is_hex_digit(at(2)))) {
      return fail_here("while parsing a tag, did not find URI escaped octet");
    }
    const auto octet =
        static_cast<unsigned char>((digit_value(at(1), 16) << 4) + digit_value(at(2), 16));
    if (width == 0) {
      width = (octet & 0x80) == 0x00   ? 1
              : (octet & 0xE0) == 0xC0 ? 2
              : (octet & 0xF0) == 0xE0 ? 3
              : (octet & 0xF8) == 0xF0 ? 4
                                       : 0;
      if (width == 0) {
        return fail_here("while parsing a tag, found an incorrect leading UTF-8 octet");
      }
      total = width;
      code = width == 1 ? octet : octet & (0xFF >> (width + 1));
    } else {
      if ((octet & 0xC0) != 0x80) {
        return fail_here("while parsing a tag, found an incorrect trailing UTF-8 octet");
      }
      code = (code << 6) | (octet & 0x3F);
    }
    out += static_cast<char>(octet);
    skip_ascii(3);
  } while (--width > 0);
  const char32_t minimum = total == 1 ? 0 : total == 2 ? 0x80 : total == 3 ? 0x800 : 0x10000;
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return fail_here("while parsing a tag, found an invalid UTF-8 codepoint");
  }
  return true;
}

// ---- Block scalars ----------------------------------------------------------------------

bool Scanner::scan_block_scalar(Token& token, ScalarStyle style) {
  const bool literal = style == ScalarStyle::Literal;
  const Marker start = mark_;
  token.type = TokenType::Scalar;
  token.style = style;
  token.start = start;
  skip_ascii(1);

  int chomping = 0;
  std::int64_t increment = 0;
  const auto read_chomping = [&] {
    if (at(0) == '+' || at(0) == '-') {
      chomping = at(0) == '+' ? 1 : -1;
      skip_ascii(1);
      return true;
    }
    return false;
  };
  const auto read_increment = [&] {
    if (!is_decimal_digit(at(0))) return true;
    if (at(0) == '0') {
      return fail_here("while scanning a block scalar, found an indentation indicator equal to 0");
    }
    increment = at(0) - '0';
    skip_ascii(1);
    return true;
  };
  if (read_chomping()) {
    if (!read_increment()) return false;
  } else if (is_decimal_digit(at(0))) {
    if (!read_increment()) return false;
    read_chomping();
  }

  while (is_blank(at(0))) skip_ascii(1);
  if (comment_starts_here()) skip_to_line_end();
  if (!is_breakz(at(0))) {
    return fail_here("while scanning a block scalar, did not find expected comment or line break");
  }
  if (at_end()) return true;
  skip_line_break();

  std::int64_t indent = 0;
  bool indent_known = increment > 0;
  if (indent_known) indent = indent_ >= 0 ? indent_ + increment : increment;

  std::string& text = token.text;
  leading_break_.clear();
  trailing_breaks_.clear();
  if (!scan_block_scalar_breaks(indent, indent_known, trailing_breaks_)) return false;

  bool leading_blank = false;
  while (static_cast<std::int64_t>(mark_.col) == indent && !at_end() &&
         !(indent == 0 && at_document_indicator())) {
    const bool trailing_blank = is_blank(at(0));
    if (!literal && !leading_break_.empty() && !leading_blank && !trailing_blank) {
      if (trailing_breaks_.empty()) text += ' ';
      leading_break_.clear();
    } else {
      text += leading_break_;
      leading_break_.clear();
    }
    text += trailing_breaks_;
    trailing_breaks_.clear();
    leading_blank = is_blank(at(0));

    const std::size_t end = line_end(this->text(), pos_);
    text.append(data_ + pos_, end - pos_);
    skip_inline_to(end);
    // The last line counts as ended even when the text stops without a break,
    // and nothing follows it: no empty line stands after a missing break.
    leading_break_.assign(1, '\n');
    if (at_end()) break;
    skip_line_break();
    if (!scan_block_scalar_breaks(indent, indent_known, trailing_breaks_)) return false;
  }

  if (chomping != -1) text += leading_break_;
  if (chomping == 1) text += trailing_breaks_;
  return true;
}

// Reads the empty lines before content, working out the indentation from the
// first content line when no indicator gave it.
bool Scanner::scan_block_scalar_breaks(std::int64_t& indent, bool& indent_known,
                                       std::string& breaks) {
  const std::int64_t minimum = indent_ + 1;
  std::int64_t max_indent = 0;
  for (;;) {
    while ((!indent_known || static_cast<std::int64_t>(mark_.col) < indent) && is_space(at(0))) {
      skip_ascii(1);
    }
    const auto column = static_cast<std::int64_t>(mark_.col);
    if (column > max_indent) max_indent = column;
    if (at(0) == '\t' && (!indent_known || column < indent)) {
      // A tab after enough spaces on the first content line is content.
      if (!indent_known && column > 0 && column >= minimum) {
        indent = column;
        indent_known = true;
        return true;
      }
      return fail_here(
          "while scanning a block scalar, found a tab character where an indentation space is "
          "expected");
    }
    if (at_end() && column > 0) {
      // A last line of blanks without a break is still an empty line.
      breaks += '\n';
      break;
    }
    if (!is_break(at(0))) break;
    breaks += '\n';
    skip_line_break();
  }
  if (!indent_known) {
    const auto column = static_cast<std::int64_t>(mark_.col);
    if (!at_end() && !at_document_indicator() && column >= minimum && column < max_indent) {
      // The first content line sets the indentation; an empty line before it
      // may not hold more spaces.
      return fail_here(
          "while scanning a block scalar, did not find expected comment or line break");
    }
    // A top-level block scalar may hold lines at column 0.
    indent = max_indent < minimum ? minimum : max_indent;
    indent_known = true;
  }
  return true;
}

// ---- Quoted scalars ---------------------------------------------------------------------

bool Scanner::scan_flow_scalar(Token& token, ScalarStyle style) {
  const Quotes quotes = style == ScalarStyle::SingleQuoted ? Quotes::Single : Quotes::Double;
  token.type = TokenType::Scalar;
  token.style = style;
  token.start = mark_;
  skip_ascii(1);
  std::string& text = token.text;

  for (;;) {
    if (at_document_indicator()) {
      return fail_here("while scanning a quoted scalar, found unexpected document indicator");
    }
    if (at_end())
      return fail_here("while scanning a quoted scalar, found unexpected end of stream");

    bool leading_blanks = false;
    bool closed = false;
    while (!is_breakz(at(0))) {
      const unsigned char c = at(0);
      if (quote_is_doubled(c, at(1), quotes)) {
        text += '\'';
        skip_ascii(2);
      } else if (c == closing_quote(quotes)) {
        closed = true;
        break;
      } else if (escape_starts(c, quotes) && is_break(at(1))) {
        skip_ascii(1);
        skip_line_break();
        leading_blanks = true;
        break;
      } else if (escape_starts(c, quotes)) {
        if (!scan_escape(text)) return false;
      } else {
        // A run of content, blanks and all, up to a break, a quote or an
        // escape: one pass over the line's bytes. Blanks before a break fold
        // away with it; the others are content.
        AsciiTally tally;
        const std::size_t end = quoted_line_run_end(data_, pos_, size_, quotes, tally);
        std::size_t kept = end;
        if (end < size_ && is_break(byte_at(end))) {
          while (kept > pos_ && is_blank(byte_at(kept - 1))) --kept;
        }
        text.append(data_ + pos_, kept - pos_);
        skip_run_to(end, tally);
      }
    }
    if (closed) break;

    // At a break (or past an escaped one), or at the end, which fails above.
    leading_break_.clear();
    trailing_breaks_.clear();
    while (is_blank(at(0)) || is_break(at(0))) {
      if (is_blank(at(0))) {
        skip_ascii(1);
      } else {
        if (!leading_blanks) {
          leading_break_.assign(1, '\n');
          leading_blanks = true;
        } else {
          trailing_breaks_ += '\n';
        }
        skip_line_break();
      }
    }
    if (leading_blanks) {
      if (!leading_break_.empty()) {
        if (trailing_breaks_.empty()) {
          text += ' ';
        } else {
          text += trailing_breaks_;
        }
      } else {
        text += trailing_breaks_;
      }
    }
  }
  skip_ascii(1);
  return true;
}

bool Scanner::scan_escape(std::string& out) {
  const Escape escape = decode_escape(text(), pos_, out);
  switch (escape.fault) {
    case Escape::Fault::None:
      skip_ascii(escape.length);
      return true;
    case Escape::Fault::EndOfText:
      skip_ascii(1);
      return fail_here("while scanning a quoted scalar, found unexpected end of stream");
    case Escape::Fault::Unknown:
      return fail_here("while parsing a quoted scalar, found unknown escape character");
    case Escape::Fault::NotHex:
      skip_ascii(2);
      return fail_here("while parsing a quoted scalar, did not find expected hexadecimal number");
    case Escape::Fault::NotCodePoint:
      skip_ascii(2);
      return fail_here(
          "while parsing a quoted scalar, found invalid Unicode character escape code");
  }
  return false;
}

// ---- Plain scalars ----------------------------------------------------------------------

bool Scanner::scan_plain_scalar(Token& token) {
  token.type = TokenType::Scalar;
  token.style = ScalarStyle::Plain;
  token.start = mark_;
  std::string& text = token.text;
  const bool in_flow = flow_level_ > 0;
  const ScanContext context = in_flow ? ScanContext::Flow : ScanContext::Block;
  bool leading_blanks = false;
  bool ended_at_tab = false;
  std::size_t line_start = pos_;
  Marker line_start_mark = mark_;
  whitespaces_.clear();
  trailing_breaks_.clear();

  for (;;) {
    if (at_document_indicator() || comment_starts_here()) break;

    // A run of characters that cannot end the scalar, found as the lane finds one.
    const std::size_t begin = pos_;
    AsciiTally run_tally;
    const std::size_t end = plain_run_end(data_, pos_, size_, context, run_tally);
    if (end > begin) {
      if (leading_blanks) {
        if (trailing_breaks_.empty()) {
          text += ' ';
        } else {
          text += trailing_breaks_;
          trailing_breaks_.clear();
        }
        leading_blanks = false;
      } else if (!whitespaces_.empty()) {
        text += whitespaces_;
      }
      whitespaces_.clear();
      text.append(data_ + begin, end - begin);
      skip_run_to(end, run_tally);
    }

    if (!(is_blank(at(0)) || is_break(at(0)))) break;
    while (is_blank(at(0)) || is_break(at(0))) {
      if (is_blank(at(0))) {
        const auto column = static_cast<std::int64_t>(mark_.col);
        if (leading_blanks && !line_may_continue_plain_scalar(column, indent_) && at(0) == '\t') {
          if (!rest_of_line_is_blank()) {
            return fail_here("while scanning a plain scalar, found a tab");
          }
          // A line of blanks that starts with a tab ends the scalar; the tab
          // then begins a token of its own.
          pos_ = line_start;
          mark_ = line_start_mark;
          ended_at_tab = true;
          break;
        }
        if (!leading_blanks) whitespaces_ += static_cast<char>(at(0));
        skip_ascii(1);
      } else {
        if (!leading_blanks) {
          whitespaces_.clear();
          leading_blanks = true;
        } else {
          trailing_breaks_ += '\n';
        }
        skip_line_break();
        line_start = pos_;
        line_start_mark = mark_;
      }
    }
    if (ended_at_tab) break;
    if (!in_flow &&
        !line_may_continue_plain_scalar(static_cast<std::int64_t>(mark_.col), indent_)) {
      break;
    }
  }
  if (leading_blanks) {
    simple_key_allowed_ = true;
    after_block_value_ = false;
  }
  return true;
}

}  // namespace wexmoor::reading
