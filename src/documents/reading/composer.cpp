#include "documents/reading/composer.h"

#include <algorithm>
#include <utility>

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

// Each pass first offers the parse to the plain-line lane, whose entries each
// stand for one production (parser.h) and take nothing unless the parse stands
// in that production's state and the text ahead is what it reads; only then do
// tokens and events go on. The tries come in the order in which a ban list
// needs them most often: a key line of a record, the record's own mapping or
// list of addresses opened, a flow list, the end of a record or list, a list
// item. The states they ask for and the lines they accept rule each other out,
// and a try that takes nothing changes nothing but how far blank lines and
// comments have been passed, which every way on passes alike; so the order
// decides only how many tries a line costs, never what is read.
std::expected<std::vector<Node>, ReaderError> Composer::run() {
  Event event;
  while (!finished_) {
    // Inside brackets every try would come back empty: they are left (tried
    // there too, the reader takes 1.10 times the instructions on the json shape).
    if (take_plain_lines_ && parser_.lane_may_take()) {
      if (const std::optional<PlainEntry> entry = parser_.next_plain_entry()) {
        add_plain_entry(*entry);
        continue;
      }
      if (const std::optional<PlainEntry> entry = parser_.next_plain_mapping()) {
        open_frame(CollectionKind::Mapping);
        add_plain_entry(*entry);
        continue;
      }
      if (const std::optional<PlainListOpening> list = parser_.next_plain_list()) {
        open_frame(CollectionKind::Sequence);
        add_plain_scalar(list->item);
        continue;
      }
      if (const auto items = parser_.next_plain_flow_list()) {
        open_frame(CollectionKind::Sequence);
        for (const std::string_view item : *items) add_plain_scalar(item);
        close_collection();
        continue;
      }
      if (parser_.next_block_end() || parser_.next_list_end()) {
        close_collection();
        continue;
      }
      if (const std::optional<std::string_view> item = parser_.next_plain_item()) {
        add_plain_scalar(*item);
        continue;
      }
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
      open_collection(event, CollectionKind::Sequence);
      return true;
    case EventType::MappingStart:
      open_collection(event, CollectionKind::Mapping);
      return true;
    case EventType::SequenceEnd:
    case EventType::MappingEnd:
      close_collection();
      return true;
  }
  return true;
}

void Composer::open_collection(Event& event, CollectionKind kind) {
  Frame& frame = open_frame(kind);
  frame.has_anchor = event.has_anchor;
  if (event.has_anchor) {
    // Until the collection is complete, an alias to it yields BadValue.
    anchors_[event.anchor] = AnchorTarget{};
    frame.anchor = std::move(event.anchor);
  }
}

// A collection with neither tag nor anchor, as open_collection takes it.
Composer::Frame& Composer::open_frame(CollectionKind kind) {
  ++nodes_read_;
  if (depth_ == stack_.size()) stack_.emplace_back();
  Frame& frame = stack_[depth_++];
  frame.is_mapping = kind == CollectionKind::Mapping;
  frame.weight = {1, 0};
  frame.has_anchor = false;
  return frame;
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

void Composer::add_scalar(Event& event) {
  ++nodes_read_;
  Node node;
  if (!event.empty) {
    ScalarTag tag;
    tag.present = event.has_tag;
    tag.handle = event.tag_handle;
    tag.suffix = event.tag_suffix;
    node = resolve_scalar(event.text, event.style, tag, &text_arena_);
  }
  const SubtreeWeight weight = scalar_weight(node, event.text);
  if (event.has_anchor) remember_anchor(event.anchor, node, weight);
  attach(std::move(node), weight);
}

void Composer::add_plain_entry(const PlainEntry& entry) {
  if (!entry.value) {
    add_plain_scalar(entry.key);
    return;
  }
  // Key and value at once: the mapping's frame holds no pending key here.
  nodes_read_ += 2;
  Node key = resolve_scalar(entry.key, ScalarStyle::Plain, ScalarTag{}, &text_arena_);
  Node value = resolve_scalar(*entry.value, entry.value_style, ScalarTag{}, &text_arena_);
  Frame& parent = stack_[depth_ - 1];
  parent.weight += scalar_weight(key, entry.key);
  parent.weight += scalar_weight(value, *entry.value);
  insert_entry(parent.mapping, std::move(key), std::move(value), std::nullopt);
}

// A plain scalar with neither tag nor anchor, as add_scalar takes it.
void Composer::add_plain_scalar(std::string_view text) {
  ++nodes_read_;
  Node node = resolve_scalar(text, ScalarStyle::Plain, ScalarTag{}, &text_arena_);
  const SubtreeWeight weight = scalar_weight(node, text);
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
