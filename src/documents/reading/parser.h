#pragma once
// The second stage of the reader: tokens to a stream of events (documents,
// collections, scalars, aliases), checked against the YAML grammar. It runs on an
// explicit state stack, so nesting depth never grows the machine stack.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  // The plain-line lane: each entry below stands for the events of one
  // production of the grammar at the top of parser.cpp (the productions shown
  // with the node as the plain scalar the lane takes), reads them whole without
  // events where the scanner can take them as lines of plain scalars
  // (plain_line_lane.cpp), and leaves the parse where those events would. Each
  // takes nothing (nullopt, false) where it cannot.
  //
  //   block_mapping_entry ::= KEY SCALAR (VALUE SCALAR)?
  //                           *** ******  ***** ******
  // In state BlockMappingFirstKey or BlockMappingKey: a plain key, and its value
  // when it stands plain or in quotes on the key's line. Without the value the
  // parse stands before the mapping's value, with it before the next key.
  std::optional<PlainEntry> next_plain_entry() {
    if (error_) return std::nullopt;
    if (state_ != State::BlockMappingKey && state_ != State::BlockMappingFirstKey) {
      return std::nullopt;
    }
    std::optional<PlainEntry> entry = scanner_.take_plain_entry(
        state_ == State::BlockMappingFirstKey ? Scanner::CollectionStart::Opens
                                              : Scanner::CollectionStart::IsOpen);
    if (entry) state_ = entry->value ? State::BlockMappingKey : State::BlockMappingValue;
    return entry;
  }
  //   block_mapping_entry ::= KEY block_node? VALUE block_mapping
  //                                                 *************
  //   block_mapping       ::= BLOCK-MAPPING-START KEY SCALAR (VALUE SCALAR)? ...
  //                           ******************* *** ******  ***** ******
  // In state BlockMappingValue, VALUE waiting: a value that is a block mapping
  // whose first key is plain and begins a later, deeper line, opened with that
  // key (and its value) as next_plain_entry() takes one.
  std::optional<PlainEntry> next_plain_mapping();
  //   block_mapping_entry ::= KEY block_node? VALUE (block_sequence | indentless_sequence)
  //                                                  **************   *******************
  //   block_sequence      ::= BLOCK-SEQUENCE-START BLOCK-ENTRY SCALAR ...
  //                           ******************** *********** ******
  //   indentless_sequence ::= BLOCK-ENTRY SCALAR ...
  //                           *********** ******
  // In state BlockMappingValue, VALUE waiting: a value that is a block list whose
  // first item is plain and begins a later line, opened with that item.
  std::optional<PlainListOpening> next_plain_list();
  //   block_mapping_entry ::= KEY block_node? VALUE flow_sequence
  //                                                 *************
  //   flow_sequence       ::= FLOW-SEQUENCE-START (SCALAR FLOW-ENTRY)* SCALAR?
  //                           FLOW-SEQUENCE-END
  // In state BlockMappingValue, VALUE waiting: a value that is a flow list of
  // plain items on the rest of the key's line, taken whole; the parse then
  // stands before the mapping's next key.
  std::optional<std::span<const std::string_view>> next_plain_flow_list();
  //   indentless_sequence ::= (BLOCK-ENTRY block_node?)+
  //                                                     *
  // In state IndentlessSequenceEntry, no token waiting, the next token no "-":
  // the list ends, as the token after its last item would end it.
  bool next_list_end();
  //   block_mapping       ::= BLOCK-MAPPING-START block_mapping_entry* BLOCK-END
  //                                                                    *********
  //   block_sequence      ::= BLOCK-SEQUENCE-START (BLOCK-ENTRY block_node?)* BLOCK-END
  //                                                                           *********
  // In state BlockMappingKey or BlockSequenceEntry, no token waiting, the next
  // line less indented: the collection closed.
  bool next_block_end();
  //   block_sequence      ::= BLOCK-SEQUENCE-START (BLOCK-ENTRY SCALAR)* BLOCK-END
  //                                                 *********** ******
  //   indentless_sequence ::= (BLOCK-ENTRY SCALAR)+
  //                            *********** ******
  // In state BlockSequenceFirstEntry, BlockSequenceEntry or
  // IndentlessSequenceEntry: a whole line "- item" of a plain scalar.
  std::optional<std::string_view> next_plain_item() {
    if (error_) return std::nullopt;
    if (state_ == State::IndentlessSequenceEntry || state_ == State::BlockSequenceEntry) {
      return scanner_.take_plain_item(Scanner::CollectionStart::IsOpen);
    }
    if (state_ != State::BlockSequenceFirstEntry) return std::nullopt;
    std::optional<std::string_view> item =
        scanner_.take_plain_item(Scanner::CollectionStart::Opens);
    if (item) state_ = State::BlockSequenceEntry;
    return item;
  }
  // Inside brackets the plain-line lane takes nothing: its tries can be left.
  bool lane_may_take() const { return !scanner_.in_flow(); }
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
  void pop_state();
  bool may_open_plain_value() const;
  void open_plain_value(State inner);
  // Nesting depth moves here alone, for the collections that events open and
  // close and for those the lane opens and closes without events: the lane
  // asks collection_may_start() before it takes a line, so that its start
  // needs no check. A collection's start event past the cap is a fault.
  bool collection_may_start() const;
  void start_collection();
  void end_collection();
  bool start_collection(Event& event, EventType type, Marker mark);
  void end_collection(Event& event, EventType type, Marker mark);
  void empty_scalar(Event& event, Marker mark);
  // Drops an indicator token ("-", "?", ":") and peeks at the one after it.
  Token* after_indicator();
  // The node of an entry, or an empty scalar at `empty_mark` when `token` is one
  // of `enders`; either way the parse goes on in state `next`.
  bool node_or_empty(Event& event, const Token& token, std::initializer_list<TokenType> enders,
                     State next, Marker empty_mark, NodeContext context);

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

  Scanner scanner_;
  State state_ = State::StreamStart;
  std::vector<State> states_;
  // Collections open right now, flow and block alike.
  std::size_t depth_ = 0;
  bool explicit_document_end_ = false;
  std::optional<ReaderError> error_;
};

}  // namespace wexmoor::reading
