// The plain-line lane
// ===================
//
// Most of a large ban list is lines like "  reason: spam links" inside a block
// mapping and "  - 65.68.40.156" in a list; many of the rest are a key with its
// value in quotes on the line, "  reason: 'Said "x" again and didn''t stop'".
// Through the queue such a line costs up to four tokens, a saved and settled
// simple key, a KEY inserted in front, and an event for each scalar. The lane
// reads such a line by looking ahead alone and hands the composer its texts as
// views, with no token and no event in between.
// It takes a line only when the tokens it stands for could come out no other way,
// and leaves the scanner exactly as those tokens would have: the mark, the count of
// tokens passed, the open block levels, the key slot, whether a key may start.
// Anything else it leaves whole to the token path in scanner.cpp.
// Measured with every line sent through tokens and events instead (AMD EPYC,
// 1M records): the reader 1.44 times the time, a whole run 1.08 (median of 7
// pairs); 100k records, 72 % more reader instructions. Quoted values sent
// through them instead: the reader 1.025 times the time (median of 10
// alternating reads of 1M records; fastest 1.05), 2.6 % more instructions.
//
// Worked examples
// ---------------
// In a record mapping at column 2, the parser before its next key:
//
//   "  reason: spam links\n  by: console\n"
//     The queue would give KEY, SCALAR "reason", VALUE, SCALAR "spam links"
//     (KEY inserted in front of "reason" once ":" settles it as a key), then
//     stop at "by". take_plain_entry() reads "reason" up to ": ", then "spam
//     links" up to the line feed, sees that "by" is no deeper than the mapping
//     and so cannot continue the value, passes the four tokens and stands at
//     "by".
//
//   "  by: 'it''s me'\n  uuid: 0f8c\n"
//     KEY, SCALAR "by", VALUE, SCALAR "it's me" (single-quoted), then "uuid".
//     take_plain_entry() reads the key as above and the value from quote to
//     quote, the doubled quote as one, sees only a line feed after it, and
//     hands the composer the text with its style, so that it stays a text
//     whatever it reads ("'true'" is no Boolean). A value without doubled
//     quotes or escapes is a view of the source; one with them is decoded
//     into a buffer of the scanner's.
//
//   "  ips: [203.0.113.5, 198.51.100.7]\n"
//     KEY, SCALAR "ips", VALUE, FLOW-SEQUENCE-START, SCALAR, FLOW-ENTRY, SCALAR,
//     FLOW-SEQUENCE-END. The value is no plain scalar, so take_plain_entry()
//     takes the key alone and leaves VALUE waiting; take_flow_list() then takes
//     the rest of the line whole: the flow level opens and closes on it.
//
//   "  ips:\n  - 203.0.113.5\n  - 198.51.100.7\n  by: x\n"
//     KEY, SCALAR "ips", VALUE, then an indentless list (at the mapping's
//     column): BLOCK-ENTRY, SCALAR, BLOCK-ENTRY, SCALAR. take_plain_entry() takes
//     the key, take_plain_list() opens the list with its first item,
//     take_plain_item() takes the second, and indentless_list_ends() sees that
//     "by" is no "-".
//
// At the top level, before the next record:
//
//   "alpha7:\n  uuid: 0f8c\n"
//     KEY, SCALAR "alpha7", VALUE, BLOCK-MAPPING-START, KEY, SCALAR "uuid",
//     VALUE, SCALAR "0f8c". take_plain_entry() takes "alpha7" with VALUE left
//     waiting; take_plain_mapping() opens the record's mapping at column 2 and
//     takes its first line as take_plain_entry() would.
//
//   "  by: x\nbravo:\n" with the record's mapping open at column 2
//     After the "by" line, the next token is BLOCK-END: take_block_end() closes
//     the one level, and the parse stands before the key "bravo".
//
// When the lane takes a line
// --------------------------
// - Block context (no bracket open), the stream started, no fault.
// - The parser stands where its grammar expects a key of a block mapping, an item
//   of a block list, or the value of a key (Parser::next_plain_entry() and the
//   others name the production each stands for).
// - The queue is empty, or holds only this line's tokens so far: KEY, the key and
//   VALUE; BLOCK-ENTRY; or, before a value, VALUE alone.
// - A key starts a line where a key may start, at the mapping's column (deeper,
//   for a mapping the lane opens), begins where a plain scalar may begin
//   (plain_scalar_may_start) with a printable byte, holds no blank and no ":",
//   ends at a ":" that ends a plain scalar, followed by a space or a line feed,
//   and is within the implicit key's length (counted in bytes, never fewer than
//   its characters). It is no document marker.
// - An item starts a line where a key may start, at the list's column (or, for
//   a list the lane opens, at the mapping's column or deeper: a column that
//   opens no level leaves the list indentless), with a "-" that begins an entry
//   (block_entry_at).
// - A value or item: a space after the ":" or "-", then a plain scalar that
//   begins as a key does, holds no ":" that would end it, no comment, no tab and
//   no carriage return, and ends in spaces and a line feed.
// - The next line cannot continue the value: its content is no deeper than the
//   block (line_may_continue_plain_scalar), or it is a comment. Blank lines, a
//   tab and the end of the text are left to the token path.
// - A block level or an indentless list ends where the next line's column
//   closes the level (column_closes_block) or, at the list's column, holds no
//   entry.
// - A key's value in quotes (take_plain_entry() and take_plain_mapping() only):
//   one or more spaces after the ":", a quote, and the closing quote on the same
//   line; inside, no line break and no tab, and in double quotes only escapes
//   that decode_escape() reads without a fault (a backslash before a line break
//   is none); after it, spaces and a line feed, and a next line as for a plain
//   value (line_after). A comment or anything else after the closing quote is
//   left to the token path, as is a quote that does not close on its line.
// - A flow list: "[" on the key's line, items that are one run of a plain
//   scalar each with no ":" that ends it, "," between them, spaces only, "]",
//   spaces, a line feed, and a next line as above.
//
// Where the lane takes less than a rule of scanning_rules.h allows, it declines
// and the token path decides.
//
// Why it is safe
// --------------
// Every rule the lane applies is a function of scanning_rules.h that the token
// path calls too (the runs of plain scalars by plain_run_end(), those inside
// quotes by quoted_run_end(), a double-quoted value's escapes by
// decode_escape(), as the token path's scan_escape() reads them); where the
// lane takes less, it calls the rule and declines (a tab inside quotes, a tab
// or a carriage return after a value). It moves the scanner
// only through the token path's own steps: the tokens it stands for through
// pass(), roll_indent() and close_block_level(), a key's ":" through
// settle_key_at_colon(), the mark through skip_run_to(), skip_ascii() and
// move_to_next_line(), token numbers through front_token_number() and its kin;
// and the parser counts the levels it opens and closes through the events' own
// start_collection() and end_collection(), cap and all.
// The tests PlainLineLane.ReadsAsTokensAndEventsDo,
// RecordsReadAsTokensAndEventsDo, FlowListsReadAsTokensAndEventsDo,
// QuotedValuesReadAsTokensAndEventsDo and BanListReadsAsTokensAndEventsDo read
// thousands of texts made of lines at the edges of these conditions both with
// the lane and through tokens and events alone (Composer::PlainLines) and require
// the same trees, or the same fault at the same mark; the reader's fuzz target
// does the same on every input. PlainLineLane.TakesTheLinesOfAGeneratedList
// shows that the lane is taken, and that each of its tries takes its share
// (LaneTakes, read through lane_takes_testing.h).

#include <array>
#include <cstring>

#include "documents/reading/scanner.h"
#include "documents/reading/scanning_rules.h"
#include "support/utf8.h"

namespace wexmoor::reading {
namespace {

// The lane's checks run for nearly every line of a large list: they are kept
// inline (without that, 31 M more instructions on 100,000 records).
#define WEXMOOR_LANE_CHECK [[gnu::always_inline]] inline

// The byte at `i` of `text`, or 0 past its end, as the scanner reads the end.
WEXMOOR_LANE_CHECK unsigned char byte_or_end(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

// Does a plain scalar the lane takes begin at `i`? The lane reads runs of bytes
// from a printable first byte on: a tab or a control character that begins a
// scalar is left to the token path.
WEXMOOR_LANE_CHECK bool lane_scalar_starts_at(std::string_view text, std::size_t i,
                                              ScanContext context) {
  const unsigned char c = byte_or_end(text, i);
  return c > ' ' && c != 0x7F && plain_scalar_may_start(c, byte_or_end(text, i + 1), context);
}

// Does a ":" at `colon` end a key the lane takes? It must end the plain scalar,
// with a space or a line feed after it (a tab, a carriage return or the end is
// left to the token path).
WEXMOOR_LANE_CHECK bool lane_key_ends_at(std::string_view text, std::size_t colon) {
  if (byte_or_end(text, colon) != ':') return false;
  const unsigned char next = byte_or_end(text, colon + 1);
  return colon_ends_plain_scalar(next, ScanContext::Block) && (is_space(next) || next == '\n');
}

}  // namespace

// What fetch_next_token() does before it looks at the next token: the same
// whether the lane then takes what follows or leaves it to the queue. False in
// flow context or after a fault.
bool Scanner::reach_next_token() {
  if (error_ || flow_level_ != 0 || !stream_start_produced_) return false;
  release_passed_input();
  scan_to_next_token();
  return stale_simple_keys();
}

// The line of the VALUE waiting alone in the queue, when that is all that
// waits: the value of a block mapping's key is yet to come.
std::optional<std::uint64_t> Scanner::lone_value_line() const {
  if (error_ || flow_level_ != 0 || tokens_.size() != 1 || tokens_.at(0).type != TokenType::Value) {
    return std::nullopt;
  }
  return tokens_.at(0).start.line;
}

// The lane's tallies are counted only in the build of the reader that its
// tests link (WEXMOOR_COUNT_LANE_TAKES): counting them took the program's reader
// 5.0 M more instructions on 100,000 records (911.2 M against 906.2 M), which
// only tests read.
namespace {

void tally([[maybe_unused]] std::uint64_t& count) {
#ifdef WEXMOOR_COUNT_LANE_TAKES
  ++count;
#endif
}

}  // namespace

// Counts a take of the try whose count is `try_takes`, and its line once.
void Scanner::count_lane_take([[maybe_unused]] std::uint64_t& try_takes) {
#ifdef WEXMOOR_COUNT_LANE_TAKES
  ++try_takes;
  if (mark_.line == last_lane_line_) return;
  last_lane_line_ = mark_.line;
  ++lane_takes_.lines;
#endif
}

std::optional<PlainEntry> Scanner::take_plain_entry(CollectionStart start) {
  if (error_ || flow_level_ != 0 || !stream_start_produced_) return std::nullopt;
  const bool opens_mapping = start == CollectionStart::Opens;
  // Where the key comes from: the line ahead (its ":" at `colon`), the queue
  // with its ":" still to come (at `colon`), or the queue with KEY and VALUE.
  enum class KeyFrom { Line, Scanned, Settled };
  KeyFrom from = KeyFrom::Line;
  std::optional<std::string_view> key;
  std::size_t colon = 0;
  AsciiTally key_tally;
  static constexpr TokenType kSettled[] = {TokenType::BlockMappingStart, TokenType::Key,
                                           TokenType::Scalar, TokenType::Value};
  if (tokens_.empty()) {
    if (opens_mapping) return std::nullopt;
    key = plain_key_on_line(colon, key_tally, KeyColumn::AtIndent);
  } else if (queue_holds(kSettled, start)) {
    from = KeyFrom::Settled;
    const Token& scalar = tokens_.at(tokens_.size() - 2);
    if (scalar.style == ScalarStyle::Plain) key = scalar.text;
  } else if (!opens_mapping && scanned_plain_key_waits()) {
    from = KeyFrom::Scanned;
    key = std::string_view();  // read once VALUE is in: the slots may move
    colon = pos_;
  }
  if (!key) return std::nullopt;

  AsciiTally value_tally;
  const std::size_t value_from = from == KeyFrom::Settled ? pos_ : colon + 1;
  const std::optional<PlainValueLine> value = entry_value_line(value_from, indent_, value_tally);

  // Done looking: the key is taken, and the value with it when it stands
  // plain or in quotes on the line. Tokens waiting for the key leave the
  // queue; without the value, VALUE stays in it as the one token waiting.
  count_lane_take(lane_takes_.entries);
  if (from == KeyFrom::Line) {
    return take_key_on_line(*key, colon, key_tally, value, value_tally);
  } else if (from == KeyFrom::Scanned) {
    pass(TokenType::Key);  // in front of the key
    begin_token();         // the ":"
    settle_key_at_colon();
    key = tokens_.at(0).text;
    pop();             // the key; its slot keeps the text until a token is added
    if (value) pop();  // VALUE
  } else {
    while (tokens_.size() > 1) pop();
    if (value) pop();  // VALUE
  }
  if (!value) return std::optional<PlainEntry>(std::in_place, *key, std::nullopt);
  pass(TokenType::Scalar);  // the value
  key_tally.add(value_tally);
  commit_plain_line(*value, key_tally);
  return entry_with_value(*key, *value);
}

std::optional<PlainEntry> Scanner::take_plain_mapping() {
  const std::optional<std::uint64_t> value_line = lone_value_line();
  if (!value_line) return std::nullopt;
  std::size_t colon = 0;
  AsciiTally key_tally;
  const std::optional<std::string_view> key =
      plain_key_on_line(colon, key_tally, KeyColumn::Deeper);
  // The mapping's key must start a later line than the ":" it is the value of.
  if (!key || mark_.line == *value_line) return std::nullopt;
  const auto column = static_cast<std::int64_t>(mark_.col);
  AsciiTally value_tally;
  const std::optional<PlainValueLine> value = entry_value_line(colon + 1, column, value_tally);

  // Done looking: VALUE leaves the queue, and the mapping opens at the key's
  // column as BLOCK-MAPPING-START in front of its KEY would open it.
  count_lane_take(lane_takes_.mappings);
  pop();
  roll_indent(column, std::nullopt, TokenType::BlockMappingStart, mark_, Emission::Passed);
  return take_key_on_line(*key, colon, key_tally, value, value_tally);
}

std::optional<PlainListOpening> Scanner::take_plain_list() {
  const std::optional<std::uint64_t> value_line = lone_value_line();
  if (!value_line || !reach_next_token()) return std::nullopt;
  const auto column = static_cast<std::int64_t>(mark_.col);
  if (mark_.line == *value_line || !simple_key_allowed_ || column_closes_block(column, indent_) ||
      !block_entry_at(at(0), at(1), ScanContext::Block)) {
    return std::nullopt;
  }
  AsciiTally item_tally;
  const std::optional<PlainValueLine> item = plain_value_line(pos_ + 1, column, item_tally);
  if (!item) return std::nullopt;

  // Done looking: VALUE leaves the queue; a list deeper than the mapping opens
  // a block level as BLOCK-SEQUENCE-START would, one at the mapping's
  // indentation opens none.
  count_lane_take(lane_takes_.lists);
  const bool indentless = !column_opens_block(column, indent_);
  pop();
  roll_indent(column, std::nullopt, TokenType::BlockSequenceStart, mark_, Emission::Passed);
  pass(TokenType::BlockEntry);
  pass(TokenType::Scalar);
  commit_plain_line(*item, item_tally);
  return PlainListOpening{item->text, indentless};
}

std::optional<std::span<const std::string_view>> Scanner::take_flow_list() {
  const std::optional<std::uint64_t> value_line = lone_value_line();
  if (!value_line || !reach_next_token()) return std::nullopt;
  if (mark_.line != *value_line || at(0) != '[') return std::nullopt;
  flow_items_.clear();
  AsciiTally items_tally;
  std::size_t i = spaces_end(text(), pos_ + 1);
  if (i < size_ && byte_at(i) == ']') {
    ++i;
  } else {
    for (;;) {
      // An item: a plain scalar of one run, with no ":" that would end it.
      if (!lane_scalar_starts_at(text(), i, ScanContext::Flow)) return std::nullopt;
      const std::size_t item_start = i;
      i = plain_run_end(data_, i, size_, ScanContext::Flow, items_tally);
      if (i < size_ && byte_at(i) == ':') return std::nullopt;  // a ":" that ends it
      flow_items_.emplace_back(data_ + item_start, i - item_start);
      i = spaces_end(text(), i);
      if (i >= size_) return std::nullopt;
      if (byte_at(i) == ']') {
        ++i;
        break;
      }
      if (byte_at(i) != ',') return std::nullopt;  // a blank inside, a tab, a line break
      i = spaces_end(text(), i + 1);
    }
  }
  i = spaces_end(text(), i);
  if (i >= size_ || byte_at(i) != '\n') return std::nullopt;
  const std::optional<PlainValueLine> next_line = line_after(i, indent_);
  if (!next_line) return std::nullopt;

  // Done looking: VALUE leaves the queue, and the line is taken as "[", the
  // items with a "," between each two, and "]" would take it. The flow level
  // they open closes on the line, each item's possible key goes at the "," or
  // "]" after it, and the line break allows a key again.
  count_lane_take(lane_takes_.flow_lists);
  pop();
  pass(TokenType::FlowSequenceStart);
  for (std::size_t item = 0; item < flow_items_.size(); ++item) {
    if (item > 0) pass(TokenType::FlowEntry);
    pass(TokenType::Scalar);
  }
  pass(TokenType::FlowSequenceEnd);
  commit_plain_line(*next_line, items_tally);
  return std::span<const std::string_view>(flow_items_);
}

bool Scanner::indentless_list_ends() {
  if (!tokens_.empty() || !reach_next_token() || at_end()) return false;
  const auto column = static_cast<std::int64_t>(mark_.col);
  // Less indented, the next token is BLOCK-END; at the indentation, anything
  // but the list's next entry.
  const bool ends = column_closes_block(column, indent_) ||
                    (column == indent_ && !block_entry_at(at(0), at(1), ScanContext::Block));
  if (ends) tally(lane_takes_.list_ends);
  return ends;
}

bool Scanner::take_block_end() {
  if (!tokens_.empty() || !reach_next_token()) return false;
  if (at_end() || !column_closes_block(static_cast<std::int64_t>(mark_.col), indent_)) {
    return false;
  }
  // One level of what unroll_indent() would close.
  close_block_level(Emission::Passed);
  tally(lane_takes_.block_ends);
  return true;
}

// A key found on the line ahead at the current position: the key and its ":"
// are taken, with the value when it stood plain or in quotes on the line.
std::optional<PlainEntry> Scanner::take_key_on_line(std::string_view key, std::size_t colon,
                                                    AsciiTally key_tally,
                                                    const std::optional<PlainValueLine>& value,
                                                    AsciiTally value_tally) {
  pass(TokenType::Key);
  pass(TokenType::Scalar);
  if (value) {
    pass(TokenType::Value);
    pass(TokenType::Scalar);
    key_tally.add(value_tally);
    commit_plain_line(*value, key_tally);
    return entry_with_value(key, *value);
  }
  // The ":" as fetch_value() takes it after a possible key at the mapping's
  // indentation. VALUE came in outside peek(), which works the front out anew.
  skip_run_to(colon, key_tally);
  begin_token();
  settle_key_at_colon();
  front_settled_ = false;
  return std::optional<PlainEntry>(std::in_place, key, std::nullopt);
}

// A key and the value taken on its line, the quoted ones counted. Entries are
// made in the place their caller returns them from: one copied out of a plain
// PlainEntry into the optional took the reader 1.013 times the time.
std::optional<PlainEntry> Scanner::entry_with_value(std::string_view key,
                                                    const PlainValueLine& value) {
  if (value.style != ScalarStyle::Plain) tally(lane_takes_.quoted_values);
  return std::optional<PlainEntry>(std::in_place, key, value.text, value.style);
}

// The key scanned last, alone in the queue and still a possible key: a plain
// scalar at the mapping's indentation, its ":" right behind it on its line.
bool Scanner::scanned_plain_key_waits() const {
  if (tokens_.size() != 1) return false;
  const Token& scalar = tokens_.at(0);
  const SimpleKey& key = simple_keys_.back();
  return scalar.type == TokenType::Scalar && scalar.style == ScalarStyle::Plain && key.possible &&
         key.token_number == front_token_number() && key.mark.line == mark_.line &&
         !implicit_key_too_long(key.mark.index, mark_.index) &&
         static_cast<std::int64_t>(scalar.start.col) == indent_ && lane_key_ends_at(text(), pos_);
}

std::optional<std::string_view> Scanner::take_plain_item(CollectionStart start) {
  if (error_ || flow_level_ != 0 || !stream_start_produced_) return std::nullopt;
  std::size_t value_from = 0;
  if (tokens_.empty()) {
    if (start == CollectionStart::Opens || !reach_next_token()) return std::nullopt;
    if (!simple_key_allowed_ || static_cast<std::int64_t>(mark_.col) != indent_ ||
        !block_entry_at(at(0), at(1), ScanContext::Block)) {
      return std::nullopt;
    }
    value_from = pos_ + 1;
  } else {
    static constexpr TokenType kItem[] = {TokenType::BlockSequenceStart, TokenType::BlockEntry};
    if (!queue_holds(kItem, start)) return std::nullopt;
    value_from = pos_;
  }
  AsciiTally item_tally;
  const std::optional<PlainValueLine> value = plain_value_line(value_from, indent_, item_tally);
  if (!value) return std::nullopt;

  // Done looking: the line is taken.
  count_lane_take(lane_takes_.items);
  if (tokens_.empty()) {
    pass(TokenType::BlockEntry);
  } else {
    while (!tokens_.empty()) pop();
  }
  pass(TokenType::Scalar);
  commit_plain_line(*value, item_tally);
  return value->text;
}

// Moves the scan to the content of the line after a line taken whole, as its
// tokens would have: the item or value scalar, the line's last token, ended at
// the line break, its possible key went stale there, and the scan went on past
// the indentation of the next line. `line_tally` has seen the line's bytes
// beyond ASCII from the current position on.
void Scanner::commit_plain_line(const PlainValueLine& value, AsciiTally line_tally) {
  begin_token();
  skip_run_to(value.next_line_start - 1, line_tally);
  end_possible_key(simple_keys_.back());
  move_to_next_line();
  skip_ascii(value.next_line_column);
}

// A line at the mapping's indentation (deeper, for a mapping yet to open) that
// begins with a key: no blank or ":" in it, and a ":" after it that ends it.
// Sets `colon` to the ":".
std::optional<std::string_view> Scanner::plain_key_on_line(std::size_t& colon, AsciiTally& tally,
                                                           KeyColumn key_column) {
  if (!reach_next_token()) return std::nullopt;
  const auto column = static_cast<std::int64_t>(mark_.col);
  const bool at_column =
      key_column == KeyColumn::Deeper ? column_opens_block(column, indent_) : column == indent_;
  if (!simple_key_allowed_ || !at_column || at_end() || at_document_indicator()) {
    return std::nullopt;
  }
  const std::size_t key_start = pos_;
  if (!lane_scalar_starts_at(text(), key_start, ScanContext::Block)) return std::nullopt;
  // The key's run, narrowed: a ":" inside it that does not end it is left to the token path.
  const std::size_t i = plain_run_stop(data_, key_start, size_, ScanContext::Block, tally);
  if (!lane_key_ends_at(text(), i)) return std::nullopt;
  // Counted in bytes, which are never fewer than the key's characters.
  if (implicit_key_too_long(0, i - key_start)) return std::nullopt;
  colon = i;
  return std::string_view(data_ + key_start, i - key_start);
}

// Whether the queue holds just `types`, the first of them (the start of the
// collection) only when the collection opens.
bool Scanner::queue_holds(std::span<const TokenType> types, CollectionStart start) const {
  if (start == CollectionStart::IsOpen) types = types.subspan(1);
  if (tokens_.size() != types.size()) return false;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (tokens_.at(i).type != types[i]) return false;
  }
  return true;
}

// The value on the rest of the line from `from` (just after a key's ":" or an
// item's "-") in the block at `indent`: blanks, a plain scalar with no ":" that
// ends it, no comment and no tab in it, blanks up to the line break, and a next
// line that cannot continue it.
std::optional<Scanner::PlainValueLine> Scanner::plain_value_line(std::size_t from,
                                                                 std::int64_t indent,
                                                                 AsciiTally& tally) const {
  if (from >= size_ || !is_space(byte_at(from))) return std::nullopt;
  std::size_t i = spaces_end(text(), from);
  if (!lane_scalar_starts_at(text(), i, ScanContext::Block)) return std::nullopt;
  const std::size_t value_start = i;
  std::size_t value_end = 0;
  for (;;) {
    i = plain_run_end(data_, i, size_, ScanContext::Block, tally);
    if (i >= size_) return std::nullopt;
    const unsigned char c = byte_at(i);
    // A ":" that ends the value, a tab or a carriage return.
    if (!is_space(c) && c != '\n') return std::nullopt;
    const std::size_t after_blanks = spaces_end(text(), i);
    if (after_blanks >= size_) return std::nullopt;
    const unsigned char next = byte_at(after_blanks);
    if (next == '\n') {
      value_end = i;
      i = after_blanks;
      break;
    }
    if (comment_starts(next, byte_at(after_blanks - 1)) || is_blankz(next)) return std::nullopt;
    i = after_blanks;
  }

  // Returned as made: a copy of it here took the reader 1.03 times the time.
  return line_after(i, indent, std::string_view(data_ + value_start, value_end - value_start));
}

// The value of a key on the rest of its line from `from` (just after the ":")
// in the block at `indent`: plain, as plain_value_line() takes it, or quoted, as
// quoted_value_line() takes it.
std::optional<Scanner::PlainValueLine> Scanner::entry_value_line(std::size_t from,
                                                                 std::int64_t indent,
                                                                 AsciiTally& tally) {
  const std::size_t i = spaces_end(text(), from);
  if (i > from && i < size_ && (byte_at(i) == '\'' || byte_at(i) == '"')) {
    return quoted_value_line(i, indent, tally);
  }
  return plain_value_line(from, indent, tally);
}

// A value in quotes from `quote` that closes on its line, then blanks up to the
// line break and a next line as line_after() takes it. Its text is the bytes
// between the quotes with each "''" of a single-quoted value as one "'" and each
// escape of a double-quoted one decoded (decode_escape). A line break or a tab
// inside, a backslash before a line break, an escape that is a fault, the end
// of the text, or anything but blanks after the closing quote (a comment, a
// ":") are left to the token path.
std::optional<Scanner::PlainValueLine> Scanner::quoted_value_line(std::size_t quote,
                                                                  std::int64_t indent,
                                                                  AsciiTally& tally) {
  const Quotes quotes = byte_at(quote) == '\'' ? Quotes::Single : Quotes::Double;
  std::size_t i = quote + 1;
  std::size_t run_start = i;
  bool copied = false;  // the text is in quoted_value_, not a view of the source
  const auto copy_run = [&](std::size_t run_end) {
    if (!copied) quoted_value_.clear();
    copied = true;
    quoted_value_.append(data_ + run_start, run_end - run_start);
  };
  for (;;) {
    i = quoted_run_end(data_, i, size_, quotes, tally);
    if (i >= size_) return std::nullopt;
    const unsigned char c = byte_at(i);
    if (is_space(c)) {
      ++i;
      continue;
    }
    if (quote_is_doubled(c, byte_or_end(text(), i + 1), quotes)) {
      copy_run(i + 1);  // the run and one quote of the two
      i += 2;
      run_start = i;
      continue;
    }
    if (c == closing_quote(quotes)) break;
    if (escape_starts(c, quotes)) {
      copy_run(i);
      const Escape escape = decode_escape(text(), i, quoted_value_);
      if (escape.fault != Escape::Fault::None) return std::nullopt;
      i += escape.length;  // ASCII bytes: the tally need not see them
      run_start = i;
      continue;
    }
    // A line break, or a tab: between the runs the lane takes spaces alone.
    return std::nullopt;
  }
  const std::size_t value_end = i;
  i = spaces_end(text(), i + 1);  // past the closing quote
  if (i >= size_ || byte_at(i) != '\n') return std::nullopt;
  std::optional<PlainValueLine> line = line_after(i, indent);
  if (!line) return line;
  if (copied) {
    copy_run(value_end);
    line->text = quoted_value_;
  } else {
    line->text = std::string_view(data_ + run_start, value_end - run_start);
  }
  line->style = quotes == Quotes::Single ? ScalarStyle::SingleQuoted : ScalarStyle::DoubleQuoted;
  return line;
}

// The line after the line feed at `line_break`, when it cannot continue the
// value that ends there in the block at `indent`: it is no deeper than a
// continuation must be, or a comment. Blank lines and tabs are left to the
// token path.
std::optional<Scanner::PlainValueLine> Scanner::line_after(std::size_t line_break,
                                                           std::int64_t indent,
                                                           std::string_view text) const {
  const std::size_t line_start = line_break + 1;
  const std::size_t next = spaces_end(this->text(), line_start);
  if (next >= size_ || is_blankz(byte_at(next))) return std::nullopt;
  const auto column = static_cast<std::int64_t>(next - line_start);
  if (!comment_starts(byte_at(next), byte_at(next - 1)) &&
      line_may_continue_plain_scalar(column, indent)) {
    return std::nullopt;
  }
  return PlainValueLine{text, line_start, static_cast<std::size_t>(column)};
}

}  // namespace wexmoor::reading
