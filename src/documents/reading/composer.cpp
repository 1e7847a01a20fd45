#include "documents/reading/composer.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "documents/nodes/ordered_mapping.h"
#include "documents/reading/scalar_resolution.h"

// Anchors and aliases. A tree owns each of its nodes once, which lets later stages
// move and release them record by record, so an alias becomes a deep copy of its
// anchor's node. The copy is made at the alias, not at the anchor: the table keeps a
// finished scalar by value but a finished collection only by a pointer to its
// payload, with the node count of its subtree, so that an alias knows its cost
// without walking it. An anchor whose collection is still open is marked so, and an
// alias to it, which would make the node hold itself, becomes BadValue. A name
// anchored again stands for its latest node, and the table starts afresh with each
// document. Because the table points into the tree being built, nodes that leave it
// before the document ends (a replaced value, a discarded key) are retired rather
// than destroyed.
//
// Each copy is charged against a budget, because a copy may itself be made of
// copies: a few lines of aliases nested level by level ask for a number of nodes
// that grows exponentially with the levels. And a copy costs its texts too: one
// long text anchored once and aliased many times is few nodes but many bytes. The
// budgets grow with the nodes read and the size of the text, so a large list that
// uses aliases honestly has room, while a small text cannot blow up into a huge
// tree.

namespace wexmoor::reading {
namespace {

// The weight of a scalar node: itself, and the bytes of its text. A node
// resolved to a text keeps the scalar's text as it was read.
SubtreeWeight scalar_weight(const Node& node, std::string_view text) {
  const bool has_text = node.kind() == Kind::String || node.kind() == Kind::Real;
  return {1, has_text ? text.size() : 0};
}
}  // namespace

// A line the lane took, built with the steps its events would have taken:
// the collection it opens, its scalars (plain, or quoted values, with neither
// tag nor anchor), the collection it closes.
// Inline in run(): it runs for nearly every line (out of it, the reader took
// 890.6 M instructions against 870.3 M on 100,000 records).
[[gnu::always_inline]] inline void Composer::add_line(const LaneStep& step) {
  using Move = LaneStep::Move;
  if (step.move == Move::OpensValue || step.move == Move::OpensAndClosesValue) {
    const bool mapping = std::holds_alternative<KeyValueLine>(step.line) ||
                         std::holds_alternative<KeyLine>(step.line);
    open_collection(mapping ? CollectionKind::Mapping : CollectionKind::Sequence, nullptr);
  }
  const auto add = [this](std::string_view text, ScalarStyle style) {
    add_scalar(resolve_scalar(text, style, ScalarTag{}, &text_arena_), text, nullptr);
  };
  if (const auto* entry = std::get_if<KeyValueLine>(&step.line)) {
    add_entry(*entry);
  } else if (const auto* key = std::get_if<KeyLine>(&step.line)) {
    add(key->key, ScalarStyle::Plain);
  } else if (const auto* item = std::get_if<ItemLine>(&step.line)) {
    add(item->item, ScalarStyle::Plain);
  } else if (const auto* indentless = std::get_if<IndentlessItemLine>(&step.line)) {
    add(indentless->item, ScalarStyle::Plain);
  } else if (const auto* list = std::get_if<FlowListLine>(&step.line)) {
    for (const std::string_view list_item : list->items) add(list_item, ScalarStyle::Plain);
  }
  if (step.move == Move::OpensAndClosesValue || step.move == Move::Closes) close_collection();
}

// Each pass first offers the parse to the block-line lane (parser.h), which
// takes the line at hand where the parse stands in a block collection and the
// text ahead is a line it reads whole; only then do tokens and events go on.
// A pass that takes nothing changes nothing but how far blank lines and
// comments have been passed, which every way on passes alike.
std::expected<std::vector<Node>, ReaderError> Composer::run() {
  Event event;
  LaneStep step;
  while (!finished_) {
    if (take_block_lines_ && parser_.next_line(step)) {
      add_line(step);
      continue;
    }
    if (!parser_.next(event)) return std::unexpected(parser_.error());
    if (!handle(event)) return std::unexpected(*error_);
  }
  return std::move(documents_);
}

bool Composer::fail(Marker mark, std::string_view info) {
  error_ = ReaderError{mark, std::string(info)};
  return false;
}

bool Composer::handle(Event& event) {
  switch (event.type) {
    case EventType::StreamStart:
      return true;
    case EventType::StreamEnd:
      finished_ = true;
      return true;
    case EventType::DocumentStart:
      forget_anchors();
      root_.reset();
      return true;
    case EventType::DocumentEnd:
      documents_.push_back(root_ ? std::move(*root_) : Node());
      root_.reset();
      forget_anchors();
      return true;
    case EventType::Alias:
      return add_alias(event);
    case EventType::Scalar:
      add_scalar(event);
      return true;
    case EventType::SequenceStart:
      open_collection(CollectionKind::Sequence, event.has_anchor ? &event.anchor : nullptr);
      return true;
    case EventType::MappingStart:
      open_collection(CollectionKind::Mapping, event.has_anchor ? &event.anchor : nullptr);
      return true;
    case EventType::SequenceEnd:
    case EventType::MappingEnd:
      close_collection();
      return true;
  }
  return true;
}

// A collection opens, anchored under `anchor` (moved from) when it has one.
void Composer::open_collection(CollectionKind kind, std::string* anchor) {
  ++nodes_read_;
  if (depth_ == stack_.size()) stack_.emplace_back();
  Frame& frame = stack_[depth_++];
  frame.is_mapping = kind == CollectionKind::Mapping;
  frame.weight = {1, 0};
  frame.has_anchor = anchor != nullptr;
  if (anchor) {
    // Until the collection is complete, an alias to it yields BadValue.
    anchors_[*anchor] = AnchorTarget{};
    frame.anchor = std::move(*anchor);
  }
}

void Composer::close_collection() {
  // The parent frame stays in place while this one is taken apart.
  Frame& frame = stack_[--depth_];
  Node node;
  if (frame.is_mapping) {
    if (frame.pending_key) {
      insert_entry(frame.mapping, std::move(*frame.pending_key), Node(), frame.pending_hash);
      frame.pending_key.reset();
    }
    node = Node::hash_from(frame.mapping, &collection_arena_);
  } else {
    node = Node::array_from(frame.elements, &collection_arena_);
  }
  if (frame.has_anchor) remember_anchor(frame.anchor, node, frame.weight);
  attach(std::move(node), frame.weight);
}

// The node made where add_scalar() takes it (made as Null, then assigned: the
// json shape's reader took 1,546.8 M instructions on 100,000 records against
// 1,521.0 M).
void Composer::add_scalar(Event& event) {
  const ScalarTag tag{
      .present = event.has_tag, .handle = event.tag_handle, .suffix = event.tag_suffix};
  add_scalar(event.empty ? Node() : resolve_scalar(event.text, event.style, tag, &text_arena_),
             event.text, event.has_anchor ? &event.anchor : nullptr);
}

// A key and its value at once, as add_scalar() would attach the one and then
// the other, without the pending key between: the mapping's frame holds none
// here, since a line of both follows a complete entry or opens the mapping.
void Composer::add_entry(const KeyValueLine& entry) {
  nodes_read_ += 2;
  Node key = resolve_scalar(entry.key, ScalarStyle::Plain, ScalarTag{}, &text_arena_);
  Node value = resolve_scalar(entry.value, entry.value_style, ScalarTag{}, &text_arena_);
  Frame& parent = stack_[depth_ - 1];
  parent.weight += scalar_weight(key, entry.key);
  parent.weight += scalar_weight(value, entry.value);
  insert_entry(parent.mapping, std::move(key), std::move(value), std::nullopt);
}

// The node of a scalar read as `text`, anchored under `anchor` when it has one.
void Composer::add_scalar(Node node, std::string_view text, const std::string* anchor) {
  ++nodes_read_;
  const SubtreeWeight weight = scalar_weight(node, text);
  if (anchor) remember_anchor(*anchor, node, weight);
  attach(std::move(node), weight);
}

void Composer::forget_anchors() {
  // A fresh table, not clear(): clearing costs as much as the largest table
  // ever held, once per document.
  if (!anchors_.empty()) anchors_ = {};
  retired_.clear();
}

bool Composer::add_alias(const Event& event) {
  const auto found = anchors_.find(event.text);
  if (found == anchors_.end()) return fail(event.start, "while parsing node, found unknown anchor");
  const AnchorTarget& target = found->second;
  if (target.state == AnchorTarget::State::Open) {
    attach(Node::bad_value(), {1, 0});
    return true;
  }
  const std::uint64_t node_budget =
      std::max(kMinAliasNodeBudget, kAliasNodesPerNodeRead * nodes_read_);
  const std::uint64_t byte_budget =
      std::max(kMinAliasByteBudget, kAliasBytesPerSourceByte * source_bytes_);
  copied_ += target.weight;
  if (copied_.nodes > node_budget || copied_.bytes > byte_budget) {
    return fail(event.start, "alias expansion limit exceeded");
  }
  switch (target.state) {
    case AnchorTarget::State::Scalar:
      attach(target.scalar, target.weight);
      break;
    case AnchorTarget::State::Sequence:
      attach(Node::array(std::vector<Node>(target.sequence->begin(), target.sequence->end())),
             target.weight);
      break;
    case AnchorTarget::State::Mapping:
      attach(Node::hash(*target.mapping), target.weight);
      break;
    case AnchorTarget::State::Open:
      break;
  }
  return true;
}

void Composer::remember_anchor(const std::string& name, const Node& node, SubtreeWeight weight) {
  AnchorTarget target;
  target.weight = weight;
  if (const NodeList* list = node.as_list()) {
    target.state = AnchorTarget::State::Sequence;
    target.sequence = list;
  } else if (const OrderedMapping* mapping = node.as_mapping()) {
    target.state = AnchorTarget::State::Mapping;
    target.mapping = mapping;
  } else {
    target.state = AnchorTarget::State::Scalar;
    target.scalar = node;
  }
  anchors_[name] = std::move(target);
}

void Composer::attach(Node node, SubtreeWeight weight) {
  if (depth_ == 0) {
    root_ = std::move(node);
    return;
  }
  Frame& parent = stack_[depth_ - 1];
  parent.weight += weight;
  if (!parent.is_mapping) {
    parent.elements.push_back(std::move(node));
  } else if (!parent.pending_key) {
    parent.pending_key = std::move(node);
    parent.pending_hash = parent.mapping.prefetch_slot(*parent.pending_key);
  } else {
    insert_entry(parent.mapping, std::move(*parent.pending_key), std::move(node),
                 parent.pending_hash);
    parent.pending_key.reset();
  }
}

void Composer::insert_entry(OrderedMapping& mapping, Node key, Node value,
                            std::optional<std::uint64_t> known_hash) {
  if (anchors_.empty()) {
    mapping.insert(std::move(key), std::move(value), known_hash);
    return;
  }
  // An anchor may point into the key that insert would discard or the value it
  // would replace: keep those alive until the document ends.
  if (key.kind() == Kind::Array || key.kind() == Kind::Hash) {
    if (mapping.has_key(key)) {
      Node stand_in = key;
      retired_.push_back(std::move(key));
      key = std::move(stand_in);
    }
  }
  if (std::optional<Node> previous = mapping.insert(std::move(key), std::move(value), known_hash)) {
    if (previous->kind() == Kind::Array || previous->kind() == Kind::Hash) {
      retired_.push_back(std::move(*previous));
    }
  }
}

}  // namespace wexmoor::reading
