#include "documents/reading/parser.h"

#include <utility>

namespace wexmoor::reading {

namespace {

// Deeper nesting fails the read instead of building trees that every later
// walk would have to survive.
constexpr std::size_t kMaxNestingDepth = 2000;

bool is(const Token* token, TokenType type) {
  return token->type == type;
}

}  // namespace

bool Parser::fail(Marker mark, std::string_view info) {
  if (!error_) error_ = ReaderError{mark, std::string(info)};
  return false;
}

Token* Parser::peek() {
  return scanner_.peek();
}

void Parser::pop_state() {
  state_ = states_.back();
  states_.pop_back();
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
      return parse_document_start(event, true);
    case State::DocumentStart:
      return parse_document_start(event, false);
    case State::DocumentContent:
      return parse_document_content(event);
    case State::DocumentEnd:
      return parse_document_end(event);
    case State::BlockNode:
      return parse_node(event, true, false);
    case State::BlockNodeOrIndentlessSequence:
      return parse_node(event, true, true);
    case State::FlowNode:
      return parse_node(event, false, false);
    case State::BlockSequenceFirstEntry:
      return parse_block_sequence_entry(event, true);
    case State::BlockSequenceEntry:
      return parse_block_sequence_entry(event, false);
    case State::IndentlessSequenceEntry:
      return parse_indentless_sequence_entry(event);
    case State::BlockMappingFirstKey:
      return parse_block_mapping_key(event, true);
    case State::BlockMappingKey:
      return parse_block_mapping_key(event, false);
    case State::BlockMappingValue:
      return parse_block_mapping_value(event);
    case State::FlowSequenceFirstEntry:
      return parse_flow_sequence_entry(event, true);
    case State::FlowSequenceEntry:
      return parse_flow_sequence_entry(event, false);
    case State::FlowSequenceEntryMappingKey:
      return parse_flow_sequence_entry_mapping_key(event);
    case State::FlowSequenceEntryMappingValue:
      return parse_flow_sequence_entry_mapping_value(event);
    case State::FlowSequenceEntryMappingEnd:
      parse_flow_sequence_entry_mapping_end(event);
      return true;
    case State::FlowMappingFirstKey:
      return parse_flow_mapping_key(event, true);
    case State::FlowMappingKey:
      return parse_flow_mapping_key(event, false);
    case State::FlowMappingValue:
      return parse_flow_mapping_value(event, false);
    case State::FlowMappingEmptyValue:
      return parse_flow_mapping_value(event, true);
    case State::End:
      event.type = EventType::StreamEnd;
      return true;
  }
  return false;
}

bool Parser::start_collection(Event& event, EventType type, Marker mark) {
  if (depth_ >= kMaxNestingDepth) return fail(mark, "recursion limit exceeded");
  ++depth_;
  event.type = type;
  event.start = mark;
  return true;
}

void Parser::end_collection(Event& event, EventType type, Marker mark) {
  --depth_;
  event.type = type;
  event.start = mark;
}

Token* Parser::after_indicator() {
  scanner_.pop();
  return peek();
}

bool Parser::node_or_empty(Event& event, const Token& token,
                           std::initializer_list<TokenType> enders, State next, Marker empty_mark,
                           bool block, bool indentless_sequence) {
  for (const TokenType ender : enders) {
    if (token.type == ender) {
      state_ = next;
      empty_scalar(event, empty_mark);
      return true;
    }
  }
  states_.push_back(next);
  return parse_node(event, block, indentless_sequence);
}

void Parser::empty_scalar(Event& event, Marker mark) {
  event.type = EventType::Scalar;
  event.empty = true;
  event.start = mark;
}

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

bool Parser::parse_document_start(Event& event, bool implicit) {
  Token* token = peek();
  if (!token) return false;
  // Any number of "..." lines may stand between documents.
  while (is(token, TokenType::DocumentEnd)) {
    explicit_document_end_ = true;
    scanner_.pop();
    token = peek();
    if (!token) return false;
  }
  const bool directive =
      is(token, TokenType::VersionDirective) || is(token, TokenType::TagDirective);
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
  while (is(token, TokenType::VersionDirective) || is(token, TokenType::TagDirective)) {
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

bool Parser::parse_document_content(Event& event) {
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::VersionDirective) || is(token, TokenType::TagDirective) ||
      is(token, TokenType::DocumentStart) || is(token, TokenType::DocumentEnd) ||
      is(token, TokenType::StreamEnd)) {
    pop_state();
    empty_scalar(event, token->start);
    return true;
  }
  return parse_node(event, true, false);
}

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

bool Parser::parse_node(Event& event, bool block, bool indentless_sequence) {
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::Alias)) {
    pop_state();
    event.type = EventType::Alias;
    event.start = token->start;
    event.text = std::move(token->text);
    scanner_.pop();
    return true;
  }
  const Marker node_start = token->start;
  bool properties_at_block_indent = false;
  for (int properties = 0; properties < 2; ++properties) {
    properties_at_block_indent = properties_at_block_indent || token->at_block_indent;
    if (is(token, TokenType::Anchor) && !event.has_anchor) {
      event.has_anchor = true;
      event.anchor = std::move(token->text);
    } else if (is(token, TokenType::Tag) && !event.has_tag) {
      event.has_tag = true;
      event.tag_handle = std::move(token->handle);
      event.tag_suffix = std::move(token->text);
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
      event.style = token->style;
      event.start = token->start;
      event.text = std::move(token->text);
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

bool Parser::parse_block_sequence_entry(Event& event, bool first) {
  if (first) scanner_.pop();
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::BlockEntry)) {
    const Marker mark = token->start;
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::BlockEntry, TokenType::BlockEnd},
                         State::BlockSequenceEntry, mark, true, false);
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
        State::IndentlessSequenceEntry, mark, true, false);
  }
  pop_state();
  end_collection(event, EventType::SequenceEnd, token->start);
  return true;
}

bool Parser::parse_block_mapping_key(Event& event, bool first) {
  if (first) scanner_.pop();
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::Key)) {
    const Marker mark = token->start;
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::Key, TokenType::Value, TokenType::BlockEnd},
                         State::BlockMappingValue, mark, true, true);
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

bool Parser::parse_block_mapping_value(Event& event) {
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::Value)) {
    const Marker mark = token->start;
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::Key, TokenType::Value, TokenType::BlockEnd},
                         State::BlockMappingKey, mark, true, true);
  }
  state_ = State::BlockMappingKey;
  empty_scalar(event, token->start);
  return true;
}

bool Parser::parse_flow_sequence_entry(Event& event, bool first) {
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
      states_.push_back(State::FlowSequenceEntry);
      return parse_node(event, false, false);
    }
  }
  pop_state();
  end_collection(event, EventType::SequenceEnd, token->start);
  scanner_.pop();
  return true;
}

bool Parser::parse_flow_sequence_entry_mapping_key(Event& event) {
  Token* token = peek();
  if (!token) return false;
  return node_or_empty(event, *token,
                       {TokenType::Value, TokenType::FlowEntry, TokenType::FlowSequenceEnd},
                       State::FlowSequenceEntryMappingValue, token->start, false, false);
}

bool Parser::parse_flow_sequence_entry_mapping_value(Event& event) {
  Token* token = peek();
  if (!token) return false;
  if (is(token, TokenType::Value)) {
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::FlowEntry, TokenType::FlowSequenceEnd},
                         State::FlowSequenceEntryMappingEnd, token->start, false, false);
  }
  state_ = State::FlowSequenceEntryMappingEnd;
  empty_scalar(event, token->start);
  return true;
}

void Parser::parse_flow_sequence_entry_mapping_end(Event& event) {
  state_ = State::FlowSequenceEntry;
  end_collection(event, EventType::MappingEnd, Marker{});
}

bool Parser::parse_flow_mapping_key(Event& event, bool first) {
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
                           State::FlowMappingValue, token->start, false, false);
    }
    if (is(token, TokenType::Value)) {
      // ": value" without a key: the key is empty.
      state_ = State::FlowMappingValue;
      empty_scalar(event, token->start);
      return true;
    }
    if (!is(token, TokenType::FlowMappingEnd)) {
      states_.push_back(State::FlowMappingEmptyValue);
      return parse_node(event, false, false);
    }
  }
  pop_state();
  end_collection(event, EventType::MappingEnd, token->start);
  scanner_.pop();
  return true;
}

bool Parser::parse_flow_mapping_value(Event& event, bool empty) {
  Token* token = peek();
  if (!token) return false;
  if (empty) {
    state_ = State::FlowMappingKey;
    empty_scalar(event, token->start);
    return true;
  }
  if (is(token, TokenType::Value)) {
    token = after_indicator();
    if (!token) return false;
    return node_or_empty(event, *token, {TokenType::FlowEntry, TokenType::FlowMappingEnd},
                         State::FlowMappingKey, token->start, false, false);
  }
  state_ = State::FlowMappingKey;
  empty_scalar(event, token->start);
  return true;
}

}  // namespace wexmoor::reading
