#include "documents/reading/parser.h"

#include <utility>

// The grammar the parser accepts, over the scanner's token names ("?" marks an
// optional part, "*" any number, "+" one or more, "|" a choice):
//
//   stream              ::= STREAM-START DOCUMENT-END* implicit_document?
//                           explicit_document* STREAM-END
//   implicit_document   ::= block_node DOCUMENT-END*
//   explicit_document   ::= directive* DOCUMENT-START block_node? DOCUMENT-END*
//   directive           ::= VERSION-DIRECTIVE | TAG-DIRECTIVE
//
//   block_node          ::= ALIAS | properties block_content? | block_content
//   block_node_or_indentless_sequence
//                       ::= ALIAS | properties (block_content | indentless_sequence)?
//                         | block_content | indentless_sequence
//   flow_node           ::= ALIAS | properties flow_content? | flow_content
//   properties          ::= ANCHOR TAG? | TAG ANCHOR?
//   block_content       ::= block_sequence | block_mapping | flow_content
//   flow_content        ::= flow_sequence | flow_mapping | SCALAR
//
//   block_sequence      ::= BLOCK-SEQUENCE-START (BLOCK-ENTRY block_node?)* BLOCK-END
//   indentless_sequence ::= (BLOCK-ENTRY block_node?)+
//   block_mapping       ::= BLOCK-MAPPING-START block_mapping_entry* BLOCK-END
//   block_mapping_entry ::= KEY block_node_or_indentless_sequence?
//                               (VALUE block_node_or_indentless_sequence?)?
//                         | VALUE block_node_or_indentless_sequence?
//
//   flow_sequence       ::= FLOW-SEQUENCE-START (flow_sequence_entry FLOW-ENTRY)*
//                           flow_sequence_entry? FLOW-SEQUENCE-END
//   flow_sequence_entry ::= flow_node | flow_sequence_entry_mapping
//   flow_sequence_entry_mapping
//                       ::= KEY flow_node? (VALUE flow_node?)? | VALUE flow_node?
//   flow_mapping        ::= FLOW-MAPPING-START (flow_mapping_entry FLOW-ENTRY)*
//                           flow_mapping_entry? FLOW-MAPPING-END
//   flow_mapping_entry  ::= KEY flow_node? (VALUE flow_node?)? | VALUE flow_node?
//                         | flow_node
//
// Beyond the productions: directives stand only at the start of the stream or after
// a DOCUMENT-END; properties first on their line and no further right than the
// enclosing block (Token::at_block_indent) need their content on that same line; and
// at most kMaxNestingDepth collections are open at once. A node left out where the
// grammar allows it becomes an empty scalar; properties with no content make a plain
// scalar with the empty text. An indentless sequence is one written at the column of
// the mapping around it ("key:\n- a"): the scanner opens no block for it, so no
// token starts or ends it.
//
// Above each state function stand the productions it works on, with stars under
// what it handles: a row of stars under a token it takes; one star where it begins a
// node that later states go on with, or puts an empty scalar in its place; one star
// just past a part that it closes without a token.

namespace wexmoor::reading {

namespace {

bool is(const Token* token, TokenType type) {
  return token->type == type;
}

bool is_directive(const Token* token) {
  return is(token, TokenType::VersionDirective) || is(token, TokenType::TagDirective) ||
         is(token, TokenType::ReservedDirective);
}

}  // namespace

bool Parser::fail(Marker mark, std::string_view info) {
  if (!error_) error_ = ReaderError{mark, std::string(info)};
  return false;
}

Token* Parser::peek() {
  return scanner_.peek();
}

bool Parser::next(Event& event) {
  event.style = ScalarStyle::Plain;
  event.empty = false;
  event.has_anchor = false;
  event.has_tag = false;
  event.text.clear();
  event.anchor.clear();
  event.tag_handle.clear();
  event.tag_suffix.clear();
  switch (state_) {
    case State::StreamStart:
      return parse_stream_start(event);
    case State::ImplicitDocumentStart:
      return parse_document_start(event, DocumentOpening::Implicit);
    case State::DocumentStart:
      return parse_document_start(event, DocumentOpening::Explicit);
    case State::DocumentContent:
      return parse_document_content(event);
    case State::DocumentEnd:
      return parse_document_end(event);
    case State::BlockNode:
      return parse_node(event, NodeContext::Block);
    case State::BlockNodeOrIndentlessSequence:
      return parse_node(event, NodeContext::BlockOrIndentlessSequence);
    case State::FlowNode:
      return parse_node(event, NodeContext::Flow);
    case State::BlockSequenceFirstEntry:
      return parse_block_sequence_entry(event, EntryPosition::First);
    case State::BlockSequenceEntry:
      return parse_block_sequence_entry(event, EntryPosition::Later);
    case State::IndentlessSequenceEntry:
      return parse_indentless_sequence_entry(event);
    case State::BlockMappingFirstKey:
      return parse_block_mapping_key(event, EntryPosition::First);
    case State::BlockMappingKey:
      return parse_block_mapping_key(event, EntryPosition::Later);
    case State::BlockMappingValue:
      return parse_block_mapping_value(event);
    case State::FlowSequenceFirstEntry:
      return parse_flow_sequence_entry(event, EntryPosition::First);
    case State::FlowSequenceEntry:
      return parse_flow_sequence_entry(event, EntryPosition::Later);
    case State::FlowSequenceEntryMappingKey:
      return parse_flow_sequence_entry_mapping_key(event);
    case State::FlowSequenceEntryMappingValue:
      return parse_flow_sequence_entry_mapping_value(event);
    case State::FlowSequenceEntryMappingEnd:
      parse_flow_sequence_entry_mapping_end(event);
      return true;
    case State::FlowMappingFirstKey:
      return parse_flow_mapping_key(event, EntryPosition::First);
    case State::FlowMappingKey:
      return parse_flow_mapping_key(event, EntryPosition::Later);
    case State::FlowMappingValue:
      return parse_flow_mapping_value(event, FlowMappingValue::MayFollow);
    case State::FlowMappingEmptyValue:
      return parse_flow_mapping_value(event, FlowMappingValue::Empty);
    case State::End:
      event.type = EventType::StreamEnd;
      return true;
  }
  return false;
}

bool Parser::start_collection(Event& event, EventType type, Marker mark) {
  if (!collection_may_start()) return fail(mark, "recursion limit exceeded");
  start_collection();
  event.type = type;
  event.start = mark;
  return true;
}

void Parser::end_collection(Event& event, EventType type, Marker mark) {
  end_collection();
  event.type = type;
  event.start = mark;
}

Token* Parser::after_indicator() {
  scanner_.pop();
  return peek();
}

bool Parser::node_or_empty(Event& event, Token& token, std::initializer_list<TokenType> enders,
                           State next, Marker empty_mark, NodeContext context) {
  for (const TokenType ender : enders) {
    if (token.type == ender) {
      state_ = next;
      empty_scalar(event, empty_mark);
      return true;
    }
  }
  return node(event, token, next, context);
}

// A scalar without properties, the node of most entries, taken as parse_node()
// takes it, without the state pushed only to be popped again (through
// parse_node(), the json shape's reader took 1,642.2 M instructions on 100,000
// records against 1,546.9 M).
bool Parser::node(Event& event, Token& token, State next, NodeContext context) {
  if (token.type == TokenType::Scalar) {
    state_ = next;
    event.type = EventType::Scalar;
    event.take_properties_of(token);
    scanner_.pop();
    return true;
  }
  states_.push_back(next);
  return parse_node(event, context);
}

void Parser::empty_scalar(Event& event, Marker mark) {
  event.type = EventType::Scalar;
  event.empty = true;
  event.start = mark;
}

// State::StreamStart.
//   stream ::= STREAM-START DOCUMENT-END* implicit_document? explicit_document* STREAM-END
//              ************
bool Parser::parse_stream_start(Event& event) {
  Token* token = peek();
  if (!token) return false;
  if (!is(token, TokenType::StreamStart)) {
    return fail(token->start, "did not find expected <stream-start>");
  }
  state_ = State::ImplicitDocumentStart;
  event.type = EventType::StreamStart;
  event.start = token->start;
  scanner_.pop();
  return true;
}

// State::ImplicitDocumentStart (`implicit`, right after STREAM-START) and
// State::DocumentStart (after each document): the "..." lines before a document, then
// the start of an implicit document (the first only), the directives and "---" of an
// explicit one, or the end of the stream. Of the "..." lines after a document,
// parse_document_end takes the first.
//   stream ::= STREAM-START DOCUMENT-END* implicit_document? explicit_document* STREAM-END
//                           ************* *                  *                  **********
//   implicit_document ::= block_node DOCUMENT-END*
//                         *
//   explicit_document ::= directive* DOCUMENT-START block_node? DOCUMENT-END*
//                         ********** **************             *************
bool Parser::parse_document_start(Event& event, DocumentOpening opening) {
  const bool implicit = opening == DocumentOpening::Implicit;
  Token* token = peek();
  if (!token) return false;
  // Any number of "..." lines may stand between documents.
  while (is(token, TokenType::DocumentEnd)) {
    explicit_document_end_ = true;
    scanner_.pop();
    token = peek();
    if (!token) return false;
  }
  const bool directive = is_directive(token);
  if (implicit && !directive && !is(token, TokenType::DocumentStart) &&
      !is(token, TokenType::StreamEnd)) {
    states_.push_back(State::DocumentEnd);
    state_ = State::BlockNode;
    event.type = EventType::DocumentStart;
    event.start = token->start;
    return true;
  }
  if (is(token, TokenType::StreamEnd)) {
    state_ = State::End;
    event.type = EventType::StreamEnd;
    event.start = token->start;
    scanner_.pop();
    return true;
  }
  if (directive && !implicit && !explicit_document_end_) {
    // Directives stand only before the first document or after a "..." line.
    return fail(token->start, "did not find expected <document start>");
  }
  // Directives are read and change nothing.
  while (is_directive(token)) {
    scanner_.pop();
    token = peek();
    if (!token) return false;
  }
  if (!is(token, TokenType::DocumentStart)) {
    return fail(token->start, "did not find expected <document start>");
  }
  states_.push_back(State::DocumentEnd);
  state_ = State::DocumentContent;
  event.type = EventType::DocumentStart;
  event.start = token->start;
  scanner_.pop();
  return true;
}

// State::DocumentContent: the node of an explicit document, or an empty scalar when the
// next token already belongs to what follows the document.
//   explicit_document ::= directive* DOCUMENT-START block_node? DOCUMENT-END*
//                                                   *
bool Parser::parse_document_content(Event& event) {
  Token* token = peek();
  if (!token) return false;
  if (is_directive(token) || is(token, TokenType::DocumentStart) ||
      is(token, TokenType::DocumentEnd) || is(token, TokenType::StreamEnd)) {
    pop_state();
    empty_scalar(event, token->start);
    return true;
  }
  return parse_node(event, NodeContext::Block);
}

// State::DocumentEnd: at most one "..." line; parse_document_start takes any more.
//   implicit_document ::= block_node DOCUMENT-END*
//                                    *************
//   explicit_document ::= directive* DOCUMENT-START block_node? DOCUMENT-END*
//                                                               *************
bool Parser::parse_document_end(Event& event) {
  Token* token = peek();
  if (!token) return false;
  event.type = EventType::DocumentEnd;
  event.start = token->start;
  explicit_document_end_ = is(token, TokenType::DocumentEnd);
  if (explicit_document_end_) scanner_.pop();
  state_ = State::DocumentStart;
  return true;
}

// State::BlockNode, State::BlockNodeOrIndentlessSequence and State::FlowNode, told apart
// by `context`; the entry states also call it for a node they
// begin. It takes an alias, properties and a scalar itself; a collection it only opens,
// and the collection's first state takes the start token.
//   block_node ::= ALIAS | properties block_content? | block_content
//                  *****   ********** *                *
//   block_node_or_indentless_sequence
//       ::= ALIAS | properties (block_content | indentless_sequence)?
//           *****   **********  *               *
//         | block_content | indentless_sequence
//           *               *
//   flow_node ::= ALIAS | properties flow_content? | flow_content
//                 *****   ********** *               *
//   properties ::= ANCHOR TAG? | TAG ANCHOR?
//                  ***********   ***********
//   block_content ::= block_sequence | block_mapping | flow_content
//                     *                *               *
//   flow_content ::= flow_sequence | flow_mapping | SCALAR
//                    *               *              ******
//   indentless_sequence ::= (BLOCK-ENTRY block_node?)+
//                           *
bool Parser::parse_node(Event& event, NodeContext context) {
  const bool block = context != NodeContext::Flow;
  const bool indentless_sequence = context == NodeContext::BlockOrIndentlessSequence;
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::Alias)) {
    pop_state();
    event.type = EventType::Alias;
    event.take_properties_of(*token);
    scanner_.pop();
    return true;
  }
  const Marker node_start = token->start;
  bool properties_at_block_indent = false;
  for (int properties = 0; properties < 2; ++properties) {
    properties_at_block_indent = properties_at_block_indent || token->at_block_indent;
    if (is(token, TokenType::Anchor) && !event.has_anchor) {
      event.has_anchor = true;
      event.anchor.swap(token->text);
    } else if (is(token, TokenType::Tag) && !event.has_tag) {
      event.has_tag = true;
      event.tag_handle.swap(token->handle);
      event.tag_suffix.swap(token->text);
    } else {
      break;
    }
    scanner_.pop();
    token = peek();
    if (!token) return false;
  }

  if (properties_at_block_indent && token->start.line > node_start.line) {
    // Properties on a line of their own must be indented like their content.
    return fail(token->start, "while parsing a node, did not find expected node content");
  }
  if (indentless_sequence && is(token, TokenType::BlockEntry)) {
    state_ = State::IndentlessSequenceEntry;
    return start_collection(event, EventType::SequenceStart, token->start);
  }
  switch (token->type) {
    case TokenType::Scalar:
      pop_state();
      event.type = EventType::Scalar;
      event.take_properties_of(*token);
      scanner_.pop();
      return true;
    case TokenType::FlowSequenceStart:
      state_ = State::FlowSequenceFirstEntry;
      return start_collection(event, EventType::SequenceStart, token->start);
    case TokenType::FlowMappingStart:
      state_ = State::FlowMappingFirstKey;
      return start_collection(event, EventType::MappingStart, token->start);
    case TokenType::BlockSequenceStart:
      if (!block) break;
      state_ = State::BlockSequenceFirstEntry;
      return start_collection(event, EventType::SequenceStart, token->start);
    case TokenType::BlockMappingStart:
      if (!block) break;
      state_ = State::BlockMappingFirstKey;
      return start_collection(event, EventType::MappingStart, token->start);
    default:
      break;
  }
  if (event.has_anchor || event.has_tag) {
    // An anchor or tag without content: a plain scalar with the empty text.
    pop_state();
    event.type = EventType::Scalar;
    event.start = node_start;
    return true;
  }
  return fail(token->start, "while parsing a node, did not find expected node content");
}

// State::BlockSequenceFirstEntry (`first`, which also takes BLOCK-SEQUENCE-START) and
// State::BlockSequenceEntry.
//   block_sequence ::= BLOCK-SEQUENCE-START (BLOCK-ENTRY block_node?)* BLOCK-END
//                      ********************  *********** *             *********
bool Parser::parse_block_sequence_entry(Event& event, EntryPosition position) {
  const bool first = position == EntryPosition::First;
  if (first) scanner_.pop();
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::BlockEntry)) {
    const Marker mark = token->start;
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::BlockEntry, TokenType::BlockEnd},
                         State::BlockSequenceEntry, mark, NodeContext::Block);
  }
  if (is(token, TokenType::BlockEnd)) {
    pop_state();
    end_collection(event, EventType::SequenceEnd, token->start);
    scanner_.pop();
    return true;
  }
  return fail(token->start,
              "while parsing a block collection, did not find expected '-' indicator");
}

// State::IndentlessSequenceEntry. The sequence has no end token: it ends before the
// first token that is no BLOCK-ENTRY, which the mapping around it goes on with.
//   indentless_sequence ::= (BLOCK-ENTRY block_node?)+
//                            *********** *            *
bool Parser::parse_indentless_sequence_entry(Event& event) {
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::BlockEntry)) {
    const Marker mark = token->start;
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(
        event, *token,
        {TokenType::BlockEntry, TokenType::Key, TokenType::Value, TokenType::BlockEnd},
        State::IndentlessSequenceEntry, mark, NodeContext::Block);
  }
  pop_state();
  end_collection(event, EventType::SequenceEnd, token->start);
  return true;
}

// State::BlockMappingFirstKey (`first`, which also takes BLOCK-MAPPING-START) and
// State::BlockMappingKey. An entry that starts with VALUE gets an empty key here.
//   block_mapping ::= BLOCK-MAPPING-START block_mapping_entry* BLOCK-END
//                     ******************* *                    *********
//   block_mapping_entry ::= KEY block_node_or_indentless_sequence?
//                           *** *
//                               (VALUE block_node_or_indentless_sequence?)?
//                         | VALUE block_node_or_indentless_sequence?
//                           *
bool Parser::parse_block_mapping_key(Event& event, EntryPosition position) {
  const bool first = position == EntryPosition::First;
  if (first) scanner_.pop();
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::Key)) {
    const Marker mark = token->start;
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::Key, TokenType::Value, TokenType::BlockEnd},
                         State::BlockMappingValue, mark, NodeContext::BlockOrIndentlessSequence);
  }
  if (is(token, TokenType::Value)) {
    // ": value" without a key: the key is empty.
    state_ = State::BlockMappingValue;
    empty_scalar(event, token->start);
    return true;
  }
  if (is(token, TokenType::BlockEnd)) {
    pop_state();
    end_collection(event, EventType::MappingEnd, token->start);
    scanner_.pop();
    return true;
  }
  return fail(token->start, "while parsing a block mapping, did not find expected key");
}

// State::BlockMappingValue. An entry with no VALUE gets an empty value here.
//   block_mapping_entry ::= KEY block_node_or_indentless_sequence?
//                               (VALUE block_node_or_indentless_sequence?)?
//                                ***** *
//                         | VALUE block_node_or_indentless_sequence?
//                           ***** *
bool Parser::parse_block_mapping_value(Event& event) {
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::Value)) {
    const Marker mark = token->start;
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::Key, TokenType::Value, TokenType::BlockEnd},
                         State::BlockMappingKey, mark, NodeContext::BlockOrIndentlessSequence);
  }
  state_ = State::BlockMappingKey;
  empty_scalar(event, token->start);
  return true;
}

// State::FlowSequenceFirstEntry (`first`, which also takes FLOW-SEQUENCE-START) and
// State::FlowSequenceEntry. A KEY or VALUE opens a mapping of a single pair, whose
// states follow.
//   flow_sequence ::= FLOW-SEQUENCE-START (flow_sequence_entry FLOW-ENTRY)*
//                     *******************  *                   **********
//                     flow_sequence_entry? FLOW-SEQUENCE-END
//                     *                    *****************
//   flow_sequence_entry ::= flow_node | flow_sequence_entry_mapping
//                           *           *
//   flow_sequence_entry_mapping ::= KEY flow_node? (VALUE flow_node?)? | VALUE flow_node?
//                                   ***                                  *
bool Parser::parse_flow_sequence_entry(Event& event, EntryPosition position) {
  const bool first = position == EntryPosition::First;
  if (first) scanner_.pop();
  Token* token = peek();
  if (!token) return false;
  if (!is(token, TokenType::FlowSequenceEnd)) {
    if (!first) {
      if (!is(token, TokenType::FlowEntry)) {
        return fail(token->start, "while parsing a flow sequence, expected ',' or ']'");
      }
      scanner_.pop();
      token = peek();
      if (!token) return false;
    }
    if (is(token, TokenType::Key) || is(token, TokenType::Value)) {
      // A single pair "[a: b]" (or "[: b]") is a one-entry mapping.
      state_ = State::FlowSequenceEntryMappingKey;
      const Marker mark = token->start;
      if (is(token, TokenType::Key)) scanner_.pop();
      return start_collection(event, EventType::MappingStart, mark);
    }
    if (!is(token, TokenType::FlowSequenceEnd)) {
      return node(event, *token, State::FlowSequenceEntry, NodeContext::Flow);
    }
  }
  pop_state();
  end_collection(event, EventType::SequenceEnd, token->start);
  scanner_.pop();
  return true;
}

// State::FlowSequenceEntryMappingKey: the key of a single pair, or an empty one when
// VALUE, "," or "]" comes first.
//   flow_sequence_entry_mapping ::= KEY flow_node? (VALUE flow_node?)? | VALUE flow_node?
//                                       *                                *
bool Parser::parse_flow_sequence_entry_mapping_key(Event& event) {
  Token* token = peek();
  if (!token) return false;
  return node_or_empty(event, *token,
                       {TokenType::Value, TokenType::FlowEntry, TokenType::FlowSequenceEnd},
                       State::FlowSequenceEntryMappingValue, token->start, NodeContext::Flow);
}

// State::FlowSequenceEntryMappingValue: the value of a single pair, empty when there is
// no VALUE or nothing after it.
//   flow_sequence_entry_mapping ::= KEY flow_node? (VALUE flow_node?)? | VALUE flow_node?
//                                                   ***** *              ***** *
bool Parser::parse_flow_sequence_entry_mapping_value(Event& event) {
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::Value)) {
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::FlowEntry, TokenType::FlowSequenceEnd},
                         State::FlowSequenceEntryMappingEnd, token->start, NodeContext::Flow);
  }
  state_ = State::FlowSequenceEntryMappingEnd;
  empty_scalar(event, token->start);
  return true;
}

// State::FlowSequenceEntryMappingEnd: closes the single pair, which no token ends.
//   flow_sequence_entry_mapping ::= KEY flow_node? (VALUE flow_node?)? | VALUE flow_node?
//                                                                     *                  *
void Parser::parse_flow_sequence_entry_mapping_end(Event& event) {
  state_ = State::FlowSequenceEntry;
  end_collection(event, EventType::MappingEnd, Marker{});
}

// State::FlowMappingFirstKey (`first`, which also takes FLOW-MAPPING-START) and
// State::FlowMappingKey. An entry that starts with VALUE gets an empty key here.
//   flow_mapping ::= FLOW-MAPPING-START (flow_mapping_entry FLOW-ENTRY)*
//                    ******************  *                  **********
//                    flow_mapping_entry? FLOW-MAPPING-END
//                    *                   ****************
//   flow_mapping_entry ::= KEY flow_node? (VALUE flow_node?)? | VALUE flow_node? | flow_node
//                          *** *                                *                  *
bool Parser::parse_flow_mapping_key(Event& event, EntryPosition position) {
  const bool first = position == EntryPosition::First;
  if (first) scanner_.pop();
  Token* token = peek();
  if (!token) return false;
  if (!is(token, TokenType::FlowMappingEnd)) {
    if (!first) {
      if (!is(token, TokenType::FlowEntry)) {
        return fail(token->start, "while parsing a flow mapping, did not find expected ',' or '}'");
      }
      scanner_.pop();
      token = peek();
      if (!token) return false;
    }
    if (is(token, TokenType::Key)) {
      token = after_indicator();
      if (!token) return false;
      return node_or_empty(event, *token,
                           {TokenType::Value, TokenType::FlowEntry, TokenType::FlowMappingEnd},
                           State::FlowMappingValue, token->start, NodeContext::Flow);
    }
    if (is(token, TokenType::Value)) {
      // ": value" without a key: the key is empty.
      state_ = State::FlowMappingValue;
      empty_scalar(event, token->start);
      return true;
    }
    if (!is(token, TokenType::FlowMappingEnd)) {
      return node(event, *token, State::FlowMappingEmptyValue, NodeContext::Flow);
    }
  }
  pop_state();
  end_collection(event, EventType::MappingEnd, token->start);
  scanner_.pop();
  return true;
}

// State::FlowMappingValue and State::FlowMappingEmptyValue (`empty`): the value of an
// entry, empty when there is no VALUE or nothing after it, and always empty for a lone
// node.
//   flow_mapping_entry ::= KEY flow_node? (VALUE flow_node?)? | VALUE flow_node? | flow_node
//                                          ***** *              ***** *                     *
bool Parser::parse_flow_mapping_value(Event& event, FlowMappingValue value) {
  Token* token = peek();
  if (!token) return false;
  if (value == FlowMappingValue::Empty) {
    state_ = State::FlowMappingKey;
    empty_scalar(event, token->start);
    return true;
  }
  if (is(token, TokenType::Value)) {
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::FlowEntry, TokenType::FlowMappingEnd},
                         State::FlowMappingKey, token->start, NodeContext::Flow);
  }
  state_ = State::FlowMappingKey;
  empty_scalar(event, token->start);
  return true;
}

}  // namespace wexmoor::reading
