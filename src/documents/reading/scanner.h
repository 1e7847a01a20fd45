#pragma once
// The first stage of the reader: YAML text to a queue of tokens. It tracks block
// indentation (emitting block start and end tokens) and possible implicit keys
// (inserting a key token once their ":" shows up). The token path is in
// scanner.cpp; the block-line lane, which reads whole lines of block mappings
// and lists without tokens, in block_line_lane.cpp; the rules both apply in
// scanning_rules.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/reader.h"
#include "documents/reading/block_lines.h"
#include "documents/reading/scanning_rules.h"
#include "documents/reading/tokens.h"
#include "support/ascii.h"
#include "support/passed_input.h"

namespace wexmoor::reading {

// What each way of the block-line lane has taken: lines (a line whose key one
// way takes and whose value another takes counts for both), and the block
// levels and indentless lists it has ended. `lines` counts each line any way
// took from once. Only the lane's tests read the tallies, and only the tests'
// build of the reader counts them (block_line_lane.cpp); the program's scanner
// holds them at zero.
struct LaneTakes {
  std::uint64_t lines = 0;
  std::uint64_t entries = 0;     // take_entry(): keys of an open mapping
  std::uint64_t mappings = 0;    // take_mapping(): a value's mapping opened
  std::uint64_t lists = 0;       // take_list(): a value's list opened
  std::uint64_t flow_lists = 0;  // take_flow_list()
  std::uint64_t items = 0;       // take_item(): items of an open list
  std::uint64_t block_ends = 0;  // take_block_end()
  std::uint64_t list_ends = 0;   // take_list_end()
  // Of the entries and mappings' first entries: values in quotes.
  std::uint64_t quoted_values = 0;
};

class Scanner {
 public:
  // `passed` hears how far the scan is, so that the memory under the text it has
  // passed can go back as it goes.
  explicit Scanner(std::string_view text, PassedInput passed = {});

  // The next token, scanning ahead as far as implicit keys require; nullptr after
  // a fault (see error()). The parser peeks several times at each token.
  // Whether the front token is settled changes only when a token is fetched or
  // popped, so it is worked out once per token, not at every peek; and the
  // peek is inline, in the parser's steps (a call: the reader 1.015 times the
  // instructions on the json shape).
  Token* peek() {
    if (error_) return nullptr;
    if (!front_settled_) {
      // A waiting token with no possible key before it is settled as it
      // stands, without the call (with it, the json shape's reader took
      // 1,521.0 M instructions on 100,000 records against 1,483.5 M).
      if ((tokens_.empty() || possible_keys_ > 0) && !fetch_more_tokens()) return nullptr;
      front_settled_ = true;
    }
    return &tokens_.front();
  }
  // Drops the token that peek() returned.
  void pop() {
    tokens_.pop_front();
    ++tokens_parsed_;
    front_settled_ = false;
  }
  // Where in a block collection the parse stands when it asks the lane for
  // the line at hand, and so what that line may be (block_lines.h):
  //   FirstKey, Key        a mapping's first or a later key: KeyValueLine or
  //                        KeyLine; at a later one also BlockEnd
  //   Value                VALUE waiting, the value to come on a later line or
  //                        after the ":": KeyValueLine or KeyLine (its mapping
  //                        opened), ItemLine or IndentlessItemLine (its list
  //                        opened), FlowListLine
  //   FirstItem, Item      a block list's first or a later item: ItemLine; at a
  //                        later one also BlockEnd
  //   IndentlessItem       an indentless list's later item: IndentlessItemLine
  //                        or IndentlessListEnd
  enum class LinePlace : std::uint8_t { FirstKey, Key, Value, FirstItem, Item, IndentlessItem };
  // The block-line lane (block_line_lane.cpp): the line at hand read whole,
  // without tokens, where its tokens could come out no other way, into `line`
  // (its shape, and its texts as views valid until the scanner's next step),
  // and the scan left where those tokens would leave it. False where it takes
  // nothing; then nothing changed but how far blank lines and comments are
  // passed.
  bool take_line(LinePlace place, BlockLine& line);

  const ReaderError& error() const { return *error_; }

 private:
  friend struct LaneTakesTesting;  // the lane's tallies, for its tests (lane_takes_testing.h)

  // Whether the collection whose entry comes next opens with it (its start token
  // may still wait in the queue) or is open already.
  enum class CollectionStart : bool { Opens, IsOpen };

  struct SimpleKey {
    bool possible = false;
    bool required = false;
    std::size_t token_number = 0;
    Marker mark;
  };

  // Input access. The text ends at its first NUL, if any; reaching that end is
  // then a fault.
  unsigned char at(std::size_t ahead) const {
    const std::size_t i = pos_ + ahead;
    return i < size_ ? static_cast<unsigned char>(data_[i]) : 0;
  }
  bool at_end() const { return pos_ >= size_; }
  // The small steps below are inline: the token path and the lane both take
  // them for nearly every line.
  void skip_ascii(std::size_t count) {
    pos_ += count;
    mark_.index += count;
    mark_.col += count;
  }
  std::size_t char_length() const;
  // Moves to byte `end` over a run that holds no line break, whose bytes beyond
  // ASCII `tally` has seen: an ASCII run is counted by its length alone
  // (characters counted instead: the reader 1.06 times the time, AMD EPYC, 1M).
  void skip_run_to(std::size_t end, AsciiTally tally) {
    if (tally.all_ascii()) {
      skip_ascii(end - pos_);
    } else {
      skip_inline_to(end);
    }
  }
  void skip_line_break() {
    if (at(0) == '\r' && at(1) == '\n') {
      pos_ += 2;
      mark_.index += 2;
    } else {
      pos_ += 1;
      mark_.index += 1;
    }
    ++mark_.line;
    mark_.col = 0;
  }
  void skip_inline_to(std::size_t end);
  void append_char(std::string& out);
  void skip_to_line_end();
  bool at_document_indicator() const {
    if (mark_.col != 0) return false;
    const unsigned char c = at(0);
    return (c == '-' || c == '.') && at(1) == c && at(2) == c && is_blankz(at(3));
  }
  // At a blank: whether only blanks, and perhaps a comment, follow on its line.
  bool rest_of_line_is_blank() const;
  // Past a line break between tokens: in block context a key may start on the
  // new line, and a tab there no longer follows a ":".
  void move_to_next_line() {
    skip_line_break();
    after_block_value_ = false;
    if (flow_level_ == 0) simple_key_allowed_ = true;
  }

  unsigned char byte_at(std::size_t i) const { return static_cast<unsigned char>(data_[i]); }
  // The text up to its end (its first NUL, if any).
  std::string_view text() const { return {data_, size_}; }

  // The lane's ways of taking a line, and their steps.
  bool take_entry(CollectionStart start, BlockLine& line);
  // Those that open a key's value take the line of its ":".
  bool take_mapping(std::uint64_t value_line, BlockLine& line);
  bool take_list(std::uint64_t value_line, BlockLine& line);
  bool take_flow_list(std::uint64_t value_line, BlockLine& line);
  template <typename Shape>
  bool take_item(CollectionStart start, BlockLine& line);
  bool take_block_end(BlockLine& line);
  bool take_list_end(BlockLine& line);
  struct PlainValueLine {
    std::string_view text;
    std::size_t next_line_start;
    std::size_t next_line_column;  // where the next line's content starts
    ScalarStyle style = ScalarStyle::Plain;
  };
  // Where a key the lane looks for stands: at the open mapping's column, or
  // deeper, for a mapping the lane opens.
  enum class KeyColumn : bool { AtIndent, Deeper };
  bool reach_next_token();
  std::optional<std::uint64_t> lone_value_line() const;
  void count_lane_take(std::uint64_t& try_takes);
  std::optional<std::string_view> plain_key_on_line(std::size_t& colon, AsciiTally& tally,
                                                    KeyColumn key_column);
  void take_key_on_line(std::string_view key, std::size_t colon, AsciiTally key_tally,
                        const std::optional<PlainValueLine>& value, AsciiTally value_tally,
                        BlockLine& line);
  void key_and_value(std::string_view key, const PlainValueLine& value, BlockLine& line);
  bool queue_holds(std::span<const TokenType> types, CollectionStart start) const;
  bool scanned_plain_key_waits() const;
  std::optional<PlainValueLine> plain_value_line(std::size_t from, std::int64_t indent,
                                                 AsciiTally& tally) const;
  std::optional<PlainValueLine> entry_value_line(std::size_t from, std::int64_t indent,
                                                 AsciiTally& tally);
  std::optional<PlainValueLine> quoted_value_line(std::size_t quote, std::int64_t indent,
                                                  AsciiTally& tally);
  // Its text is `text`, the value's that ends at the line break.
  std::optional<PlainValueLine> line_after(std::size_t line_break, std::int64_t indent,
                                           std::string_view text = {}) const;
  void commit_plain_line(const PlainValueLine& value, AsciiTally line_tally);

  bool fail(Marker mark, std::string_view info);
  bool fail_here(std::string_view info) { return fail(mark_, info); }

  // Between tokens nothing before the current position is read again except the
  // character just behind it (a comment needs a blank before it), and every
  // token holds copies of its texts, so the input before that can go.
  void release_passed_input() { passed_input_.passed(pos_ == 0 ? 0 : pos_ - 1); }
  // Token numbers (the essay, Tokens and their queue): a token's place in the
  // queue shifts as the parser pops, its number does not.
  std::size_t front_token_number() const { return tokens_parsed_; }
  std::size_t next_token_number() const { return tokens_parsed_ + tokens_.size(); }
  std::size_t place_of(std::size_t number) const { return number - tokens_parsed_; }

  bool fetch_more_tokens();
  bool fetch_next_token();
  void scan_to_next_token();
  bool tab_is_blank() const;
  bool comment_starts_here() const {
    return at(0) == '#' && comment_starts('#', mark_.col == 0 ? '\n' : byte_at(pos_ - 1));
  }

  // Ends the possible keys that went stale; false when a required one did.
  bool stale_simple_keys() { return possible_keys_ == 0 || stale_possible_keys(); }
  bool stale_possible_keys();
  bool save_simple_key();
  bool remove_simple_key();
  // The slot's key, if possible, is no key now. Every possible key is ended
  // here, so that possible_keys_ counts them.
  void end_possible_key(SimpleKey& key) {
    if (key.possible) {
      key.possible = false;
      --possible_keys_;
    }
  }
  bool increase_flow_level(TokenType start);
  void decrease_flow_level();

  // What becomes of a token that stands for layout or for a line the lane
  // takes: it goes into the queue for the parser, or it is passed, counted as
  // if the parser had taken it.
  enum class Emission : bool { Queued, Passed };
  // A token the lane takes, counted as the parser's pop() counts one; the
  // parser never sees it.
  void pass(TokenType) { ++tokens_parsed_; }
  // Opens a block level at `column` when it lies right of the current one, with
  // its start token at `number` in the queue (at the back without one).
  void roll_indent(std::int64_t column, std::optional<std::size_t> number, TokenType type,
                   Marker mark, Emission emission = Emission::Queued);
  // Closes every block level right of `column`.
  void unroll_indent(std::int64_t column);
  // Closes the innermost block level with its BLOCK-END.
  void close_block_level(Emission emission);

  Token& push_token(TokenType type, Marker mark) {
    Token& token = tokens_.emplace_back();
    token.type = type;
    token.start = mark;
    return token;
  }
  bool fetch_stream_end();
  bool fetch_directive();
  bool fetch_document_indicator(TokenType type);
  bool fetch_flow_collection_start(TokenType type);
  bool fetch_flow_collection_end(TokenType type);
  bool fetch_flow_entry();
  bool fetch_block_entry();
  bool fetch_key();
  bool fetch_value();
  // A token begins at the mark: it is the last on its line so far, and a ":"
  // after it is a flow value only if it is a quoted scalar or a closing bracket.
  void begin_token() {
    last_token_line_ = mark_.line;
    after_json_node_ = false;
  }
  // The ":" at the mark after the possible key of the current level: the key is
  // settled (its KEY in place or passed), no key may start again on the line,
  // and VALUE goes into the queue.
  void settle_key_at_colon() {
    end_possible_key(simple_keys_.back());
    simple_key_allowed_ = false;
    push_value();
  }
  // The ":" at the mark as VALUE; after a block one a tab is blank.
  void push_value() {
    after_block_value_ = flow_level_ == 0;
    const Marker start = mark_;
    skip_ascii(1);
    push_token(TokenType::Value, start);
  }
  bool fetch_anchor(TokenType type);
  bool fetch_tag();
  bool property_at_block_indent() const;
  // Literal or Folded.
  bool fetch_block_scalar(ScalarStyle style);
  // SingleQuoted or DoubleQuoted.
  bool fetch_flow_scalar(ScalarStyle style);
  bool fetch_plain_scalar();

  bool scan_directive(Token& token);
  bool scan_directive_name(Marker start, std::string& name);
  bool scan_version_directive_value(Marker start);
  bool scan_version_directive_number(Marker start);
  bool scan_tag_directive_value(Marker start, Token& token);
  bool scan_anchor(Token& token);
  bool scan_tag(Token& token);
  // Where a tag handle stands: on a node, or in a "%TAG" directive.
  enum class TagPlace : bool { Node, Directive };
  // The characters a tag's text may hold: a node's tag suffix stops at the flow
  // indicators, a verbatim tag or a directive's prefix takes them.
  enum class UriCharacters : bool { Suffix, WithFlowIndicators };
  bool scan_tag_handle(TagPlace place, Marker start, std::string& handle);
  bool scan_tag_uri(UriCharacters characters, std::string_view head, Marker start,
                    std::string& uri);
  bool scan_uri_escapes(std::string& out);
  bool scan_block_scalar(Token& token, ScalarStyle style);
  bool scan_block_scalar_breaks(std::int64_t& indent, bool& indent_known, std::string& breaks);
  bool scan_flow_scalar(Token& token, ScalarStyle style);
  bool scan_escape(std::string& out);
  bool scan_plain_scalar(Token& token);

  const char* data_;
  std::size_t size_;
  PassedInput passed_input_;
  std::optional<std::size_t> nul_position_;
  std::size_t pos_ = 0;
  Marker mark_;

  TokenQueue tokens_;
  // The front token is known to need no more scanning before the parser takes it.
  bool front_settled_ = false;
  std::size_t tokens_parsed_ = 0;
  bool stream_start_produced_ = false;
  bool stream_end_produced_ = false;

  std::int64_t indent_ = -1;
  std::vector<std::int64_t> indents_;
  bool simple_key_allowed_ = false;
  // A ":" stood last on this line in block context: a tab after it is blank.
  bool after_block_value_ = false;
  // Whether the token being fetched is the first on its line.
  bool first_on_line_ = true;
  std::uint64_t last_token_line_ = 0;
  std::vector<SimpleKey> simple_keys_;
  // The levels whose slot holds a possible key. With none, which is most of
  // the time (a key's ":" follows it at once), no key can go stale and none
  // holds the front token back, so neither is looked for (looked for at every
  // token: the reader 1.08 times the instructions on the json shape, 1.025 on
  // the block shape).
  std::size_t possible_keys_ = 0;
  std::size_t flow_level_ = 0;
  // Per level of simple_keys_: whether it is a flow mapping.
  std::vector<std::uint8_t> flow_is_mapping_;
  // The last token was a quoted scalar or a flow collection end inside a flow
  // collection: a ":" after it is a value indicator even without a blank.
  bool after_json_node_ = false;

  // Reused buffers for folding scalar content.
  std::string whitespaces_;
  std::string leading_break_;
  std::string trailing_breaks_;
  // The items take_flow_list() hands out; reused.
  std::vector<std::string_view> flow_items_;
  // The text of a quoted value the lane took, where it differs from the
  // source's bytes between the quotes; reused.
  std::string quoted_value_;
  LaneTakes lane_takes_;
  std::uint64_t last_lane_line_ = 0;  // lines count from 1

  std::optional<ReaderError> error_;
};

}  // namespace wexmoor::reading
