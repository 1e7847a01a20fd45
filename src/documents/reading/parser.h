#pragma once
// The second stage of the reader: tokens to a stream of events (documents,
// collections, scalars, aliases), checked against the YAML grammar. It runs on an
// explicit state stack, so nesting depth never grows the machine stack.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documents/reader.h"
#include "documents/reading/scalar_resolution.h"
#include "documents/reading/scanner.h"

namespace wexmoor::reading {

enum class EventType : std::uint8_t {
  StreamStart,
  StreamEnd,
  DocumentStart,
  DocumentEnd,
  Alias,
  Scalar,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
};

// An event takes over the properties of the token it is made of; its text is a
// scalar's content, or an alias's name.
// A line the block-line lane took and what the parse did with it: went on in
// the collection it stands in, opened the collection that is a block mapping's
// value (and closed it again, for a flow list taken whole), or closed the
// collection it stood in.
struct LaneStep {
  enum class Move : std::uint8_t { GoesOn, OpensValue, OpensAndClosesValue, Closes };
  BlockLine line;
  Move move = Move::GoesOn;
};

struct Event : TokenProperties {
  EventType type = EventType::StreamStart;
  // A node with no content at all (not even an anchor or a tag).
  bool empty = false;
  bool has_anchor = false;
  bool has_tag = false;
  std::string anchor;
  std::string tag_handle;
  std::string tag_suffix;
};

class Parser {
 public:
  explicit Parser(std::string_view text, PassedInput passed = {}) : scanner_(text, passed) {}

  // Fills `event` with the next event; false after a fault (see error()).
  bool next(Event& event);
  // The block-line lane: the line at hand read whole into `step` where the
  // scanner can (Scanner::take_line, block_line_lane.cpp), and the parse moved
  // as the events of the production that line stands for in the current state
  // would move it (kLaneRows below); the events themselves are never made.
  // False, and nothing taken, where the state is no block collection's or the
  // line no shape the lane reads. Inline: it runs before every event and line
  // (out of line in parser.cpp, the reader took 951.3 M instructions against
  // 933.1 M on 100,000 records).
  bool next_line(LaneStep& step) {
    if (error_) return false;
    const std::optional<Scanner::LinePlace> place = kLanePlaces[static_cast<std::size_t>(state_)];
    // Every line taken as a value opens a collection: none is taken at the
    // cap, and the events meet the fault with its mark.
    if (!place || (*place == Scanner::LinePlace::Value && !collection_may_start())) return false;
    if (!scanner_.take_line(*place, step.line)) return false;
    const LaneRow& row = kLaneRows[kLaneRowAt[static_cast<std::size_t>(state_)][step.line.index()]];
    // As the row's events would move the parse: a value's collection opens
    // with the mapping going on at its next key after it; a closed one goes
    // back to where its parent goes on.
    step.move = row.move;
    switch (row.move) {
      case LaneStep::Move::GoesOn:
        break;
      case LaneStep::Move::OpensValue:
        start_collection();
        states_.push_back(State::BlockMappingKey);
        break;
      case LaneStep::Move::OpensAndClosesValue:
        start_collection();
        end_collection();
        break;
      case LaneStep::Move::Closes:
        pop_state();
        end_collection();
        return true;
    }
    state_ = row.next;
    return true;
  }
  const ReaderError& error() const { return error_ ? *error_ : scanner_.error(); }

 private:
  friend struct LaneTakesTesting;  // the lane's tallies, for its tests (lane_takes_testing.h)

  // Where the parse stands in the grammar at the top of parser.cpp; states_ holds
  // where to go on once the node being parsed is done.
  enum class State : std::uint8_t {
    StreamStart,
    ImplicitDocumentStart,
    DocumentStart,
    DocumentContent,
    DocumentEnd,
    BlockNode,
    BlockNodeOrIndentlessSequence,
    FlowNode,
    BlockSequenceFirstEntry,
    BlockSequenceEntry,
    IndentlessSequenceEntry,
    BlockMappingFirstKey,
    BlockMappingKey,
    BlockMappingValue,
    FlowSequenceFirstEntry,
    FlowSequenceEntry,
    FlowSequenceEntryMappingKey,
    FlowSequenceEntryMappingValue,
    FlowSequenceEntryMappingEnd,
    FlowMappingFirstKey,
    FlowMappingKey,
    FlowMappingValue,
    FlowMappingEmptyValue,
    End,
  };

  // A row of the lane's table (kLaneRows).
  struct LaneRow {
    State state;
    std::size_t shape;  // BlockLine::index() of the line
    std::string_view production;
    LaneStep::Move move;
    State next;
  };

  // Where a node stands: in a flow collection, in block context, or where an
  // indentless sequence may stand in its place (a block mapping's key or value).
  enum class NodeContext : std::uint8_t { Flow, Block, BlockOrIndentlessSequence };
  // Whether an entry state takes its collection's first entry (and the start
  // token before it) or a later one.
  enum class EntryPosition : bool { First, Later };
  // Whether a document starts with no "---" (the first may) or with one.
  enum class DocumentOpening : bool { Implicit, Explicit };
  // Whether a flow mapping's value may still follow, or is known to be empty.
  enum class FlowMappingValue : bool { MayFollow, Empty };

  bool fail(Marker mark, std::string_view info);
  Token* peek();
  void pop_state() {
    state_ = states_.back();
    states_.pop_back();
  }
  // Nesting depth moves here alone, for the collections that events open and
  // close and for those the lane opens and closes without events: the lane
  // asks collection_may_start() before it takes a line, so that its start
  // needs no check. A collection's start event past the cap is a fault.
  bool collection_may_start() const { return depth_ < kMaxNestingDepth; }
  void start_collection() { ++depth_; }
  void end_collection() { --depth_; }
  bool start_collection(Event& event, EventType type, Marker mark);
  void end_collection(Event& event, EventType type, Marker mark);
  void empty_scalar(Event& event, Marker mark);
  // Drops an indicator token ("-", "?", ":") and peeks at the one after it.
  Token* after_indicator();
  // The node of an entry, or an empty scalar at `empty_mark` when `token` is one
  // of `enders`; either way the parse goes on in state `next`.
  bool node_or_empty(Event& event, Token& token, std::initializer_list<TokenType> enders,
                     State next, Marker empty_mark, NodeContext context);
  // The node an entry begins with `token`; the parse then goes on in state `next`.
  bool node(Event& event, Token& token, State next, NodeContext context);

  bool parse_stream_start(Event& event);
  bool parse_document_start(Event& event, DocumentOpening opening);
  bool parse_document_content(Event& event);
  bool parse_document_end(Event& event);
  bool parse_node(Event& event, NodeContext context);
  bool parse_block_sequence_entry(Event& event, EntryPosition position);
  bool parse_indentless_sequence_entry(Event& event);
  bool parse_block_mapping_key(Event& event, EntryPosition position);
  bool parse_block_mapping_value(Event& event);
  bool parse_flow_sequence_entry(Event& event, EntryPosition position);
  bool parse_flow_sequence_entry_mapping_key(Event& event);
  bool parse_flow_sequence_entry_mapping_value(Event& event);
  void parse_flow_sequence_entry_mapping_end(Event& event);
  bool parse_flow_mapping_key(Event& event, EntryPosition position);
  bool parse_flow_mapping_value(Event& event, FlowMappingValue value);

  // Deeper nesting fails the read instead of building trees that every later
  // walk would have to survive.
  static constexpr std::size_t kMaxNestingDepth = 2000;
  static constexpr std::size_t kStates = static_cast<std::size_t>(State::End) + 1;

  // The states in which the lane may take the line, and what the scanner is
  // asked for in each (Scanner::LinePlace).
  static constexpr auto kLanePlaces = [] {
    std::array<std::optional<Scanner::LinePlace>, kStates> places{};
    const auto ask = [&places](State state, Scanner::LinePlace place) {
      places[static_cast<std::size_t>(state)] = place;
    };
    ask(State::BlockMappingFirstKey, Scanner::LinePlace::FirstKey);
    ask(State::BlockMappingKey, Scanner::LinePlace::Key);
    ask(State::BlockMappingValue, Scanner::LinePlace::Value);
    ask(State::BlockSequenceFirstEntry, Scanner::LinePlace::FirstItem);
    ask(State::BlockSequenceEntry, Scanner::LinePlace::Item);
    ask(State::IndentlessSequenceEntry, Scanner::LinePlace::IndentlessItem);
    return places;
  }();

  // The lane's table. Each row stands for one production of the grammar at
  // the top of parser.cpp, shown with the node as the plain scalar the lane
  // takes: in `state`, a line of shape `shape` (block_lines.h) is that
  // production's tokens, and the parse moves as their events would: `move`,
  // then on in `next` (for Closes, back where the collection's parent goes
  // on). One row at most for each state and shape, and collections open only
  // as values, where next_line() checks the cap: kLaneRowAt checks both.
  static constexpr LaneRow kLaneRows[] = {
      {State::BlockMappingFirstKey, shape_index<KeyValueLine>(),
       "block_mapping ::= BLOCK-MAPPING-START KEY SCALAR VALUE SCALAR ...", LaneStep::Move::GoesOn,
       State::BlockMappingKey},
      {State::BlockMappingFirstKey, shape_index<KeyLine>(),
       "block_mapping ::= BLOCK-MAPPING-START KEY SCALAR ...", LaneStep::Move::GoesOn,
       State::BlockMappingValue},
      {State::BlockMappingKey, shape_index<KeyValueLine>(),
       "block_mapping_entry ::= KEY SCALAR VALUE SCALAR", LaneStep::Move::GoesOn,
       State::BlockMappingKey},
      {State::BlockMappingKey, shape_index<KeyLine>(), "block_mapping_entry ::= KEY SCALAR ...",
       LaneStep::Move::GoesOn, State::BlockMappingValue},
      {State::BlockMappingKey, shape_index<BlockEnd>(), "block_mapping ::= ... BLOCK-END",
       LaneStep::Move::Closes, State::BlockMappingKey},
      {State::BlockMappingValue, shape_index<KeyValueLine>(),
       "block_mapping_entry ::= ... VALUE block_mapping; "
       "block_mapping ::= BLOCK-MAPPING-START KEY SCALAR VALUE SCALAR ...",
       LaneStep::Move::OpensValue, State::BlockMappingKey},
      {State::BlockMappingValue, shape_index<KeyLine>(),
       "block_mapping_entry ::= ... VALUE block_mapping; "
       "block_mapping ::= BLOCK-MAPPING-START KEY SCALAR ...",
       LaneStep::Move::OpensValue, State::BlockMappingValue},
      {State::BlockMappingValue, shape_index<ItemLine>(),
       "block_mapping_entry ::= ... VALUE block_sequence; "
       "block_sequence ::= BLOCK-SEQUENCE-START BLOCK-ENTRY SCALAR ...",
       LaneStep::Move::OpensValue, State::BlockSequenceEntry},
      {State::BlockMappingValue, shape_index<IndentlessItemLine>(),
       "block_mapping_entry ::= ... VALUE indentless_sequence; "
       "indentless_sequence ::= BLOCK-ENTRY SCALAR ...",
       LaneStep::Move::OpensValue, State::IndentlessSequenceEntry},
      {State::BlockMappingValue, shape_index<FlowListLine>(),
       "block_mapping_entry ::= ... VALUE flow_sequence; flow_sequence ::= "
       "FLOW-SEQUENCE-START (SCALAR FLOW-ENTRY)* SCALAR? FLOW-SEQUENCE-END",
       LaneStep::Move::OpensAndClosesValue, State::BlockMappingKey},
      {State::BlockSequenceFirstEntry, shape_index<ItemLine>(),
       "block_sequence ::= BLOCK-SEQUENCE-START BLOCK-ENTRY SCALAR ...", LaneStep::Move::GoesOn,
       State::BlockSequenceEntry},
      {State::BlockSequenceEntry, shape_index<ItemLine>(),
       "block_sequence ::= ... BLOCK-ENTRY SCALAR ...", LaneStep::Move::GoesOn,
       State::BlockSequenceEntry},
      {State::BlockSequenceEntry, shape_index<BlockEnd>(), "block_sequence ::= ... BLOCK-END",
       LaneStep::Move::Closes, State::BlockSequenceEntry},
      {State::IndentlessSequenceEntry, shape_index<IndentlessItemLine>(),
       "indentless_sequence ::= ... BLOCK-ENTRY SCALAR ...", LaneStep::Move::GoesOn,
       State::IndentlessSequenceEntry},
      {State::IndentlessSequenceEntry, shape_index<IndentlessListEnd>(),
       "indentless_sequence ::= (BLOCK-ENTRY block_node?)+, before a token that is no "
       "BLOCK-ENTRY",
       LaneStep::Move::Closes, State::IndentlessSequenceEntry},
  };
  // Each state's row for each shape.
  static constexpr auto kLaneRowAt = [] {
    constexpr std::uint8_t kNone = 0xFF;
    std::array<std::array<std::uint8_t, std::variant_size_v<BlockLine>>, kStates> at{};
    for (auto& shapes : at) shapes.fill(kNone);
    for (std::size_t row = 0; row < std::size(kLaneRows); ++row) {
      const LaneRow& lane_row = kLaneRows[row];
      std::uint8_t& place = at[static_cast<std::size_t>(lane_row.state)][lane_row.shape];
      if (place != kNone) throw "two rows for one state and shape";
      if (!kLanePlaces[static_cast<std::size_t>(lane_row.state)])
        throw "a state the lane is not asked in";
      const bool opens = lane_row.move == LaneStep::Move::OpensValue ||
                         lane_row.move == LaneStep::Move::OpensAndClosesValue;
      if (opens &&
          kLanePlaces[static_cast<std::size_t>(lane_row.state)] != Scanner::LinePlace::Value) {
        throw "a collection opened where the cap is not checked";
      }
      place = static_cast<std::uint8_t>(row);
    }
    return at;
  }();

  Scanner scanner_;
  State state_ = State::StreamStart;
  std::vector<State> states_;
  // Collections open right now, flow and block alike.
  std::size_t depth_ = 0;
  bool explicit_document_end_ = false;
  std::optional<ReaderError> error_;
};

}  // namespace wexmoor::reading
