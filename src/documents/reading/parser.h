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

struct Event {
  EventType type = EventType::StreamStart;
  ScalarStyle style = ScalarStyle::Plain;
  // A node with no content at all (not even an anchor or a tag).
  bool empty = false;
  bool has_anchor = false;
  bool has_tag = false;
  Marker start;
  std::string text;  // scalar content, or the alias name
  std::string anchor;
  std::string tag_handle;
  std::string tag_suffix;
};

class Parser {
 public:
  explicit Parser(std::string_view text, char* discardable = nullptr)
      : scanner_(text, discardable) {}

  // Fills `event` with the next event; false after a fault (see error()).
  bool next(Event& event);
  // Before a key of a block mapping: a plain key, and its value when that
  // stands plain on the key's line, taken without events. As events they would
  // be plain scalars after which the parse stands before the mapping's value,
  // or with the value before its next key. nullopt takes nothing.
  std::optional<PlainEntry> next_plain_entry() {
    if (error_) return std::nullopt;
    if (state_ != State::BlockMappingKey && state_ != State::BlockMappingFirstKey) {
      return std::nullopt;
    }
    std::optional<PlainEntry> entry =
        scanner_.take_plain_entry(state_ == State::BlockMappingFirstKey);
    if (entry) state_ = entry->value ? State::BlockMappingKey : State::BlockMappingValue;
    return entry;
  }
  // Before a block mapping's value, VALUE waiting: a block mapping whose first
  // key is plain and begins a later, deeper line, opened without events, with
  // that key (and its value when plain on the line) as next_plain_entry()
  // takes one.
  std::optional<PlainEntry> next_plain_mapping();
  // Before a block mapping's value, VALUE waiting: a block list whose first
  // item is plain and begins a later line, opened without events, with that
  // item as next_plain_item() takes one.
  std::optional<PlainListOpening> next_plain_list();
  // Before a block mapping's value, VALUE waiting: a flow list of plain items
  // on the rest of the key's line, taken whole without events. As events it
  // would be the list's start, its items and its end, after which the parse
  // stands before the mapping's next key.
  std::optional<std::span<const std::string_view>> next_plain_flow_list();
  // In a list at its mapping's indentation, no token waiting, when the next
  // token is no "-": the list closed without its event.
  bool next_list_end();
  // Before a key of a block mapping or an item of a block list whose lines have
  // ended (the next line is less indented, no token waiting): the collection
  // closed without its event.
  bool next_block_end();
  // Before an item of a block list: a whole line "- item" of a plain scalar,
  // taken without events the same way.
  std::optional<std::string_view> next_plain_item() {
    if (error_) return std::nullopt;
    if (state_ == State::IndentlessSequenceEntry || state_ == State::BlockSequenceEntry) {
      return scanner_.take_plain_item(false);
    }
    if (state_ != State::BlockSequenceFirstEntry) return std::nullopt;
    std::optional<std::string_view> item = scanner_.take_plain_item(true);
    if (item) state_ = State::BlockSequenceEntry;
    return item;
  }
  const ReaderError& error() const { return error_ ? *error_ : scanner_.error(); }

 private:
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

  bool fail(Marker mark, std::string_view info);
  Token* peek();
  void pop_state();
  bool may_open_plain_value() const;
  void open_plain_value(State inner);
  bool start_collection(Event& event, EventType type, Marker mark);
  void end_collection(Event& event, EventType type, Marker mark);
  void empty_scalar(Event& event, Marker mark);
  // Drops an indicator token ("-", "?", ":") and peeks at the one after it.
  Token* after_indicator();
  // The node of an entry, or an empty scalar at `empty_mark` when `token` is one
  // of `enders`; either way the parse goes on in state `next`.
  bool node_or_empty(Event& event, const Token& token, std::initializer_list<TokenType> enders,
                     State next, Marker empty_mark, bool block, bool indentless_sequence);

  bool parse_stream_start(Event& event);
  bool parse_document_start(Event& event, bool implicit);
  bool parse_document_content(Event& event);
  bool parse_document_end(Event& event);
  bool parse_node(Event& event, bool block, bool indentless_sequence);
  bool parse_block_sequence_entry(Event& event, bool first);
  bool parse_indentless_sequence_entry(Event& event);
  bool parse_block_mapping_key(Event& event, bool first);
  bool parse_block_mapping_value(Event& event);
  bool parse_flow_sequence_entry(Event& event, bool first);
  bool parse_flow_sequence_entry_mapping_key(Event& event);
  bool parse_flow_sequence_entry_mapping_value(Event& event);
  void parse_flow_sequence_entry_mapping_end(Event& event);
  bool parse_flow_mapping_key(Event& event, bool first);
  bool parse_flow_mapping_value(Event& event, bool empty);

  Scanner scanner_;
  State state_ = State::StreamStart;
  std::vector<State> states_;
  // Collections open right now, flow and block alike.
  std::size_t depth_ = 0;
  bool explicit_document_end_ = false;
  std::optional<ReaderError> error_;
};

}  // namespace wexmoor::reading
