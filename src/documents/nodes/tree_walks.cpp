// The walks over a node's tree: destruction, deep copy, equality, hashing and
// the echo form. None recurses on the machine stack, so trees of any depth are
// safe: each walk keeps its pending work in a vector instead.
//
// The per-node helpers are marked inline as a hint: each runs once per node,
// and folded into its walk it costs no call.

#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/text_forms.h"
#include "documents/nodes/node_access.h"

namespace wexmoor {

namespace {

using Entry = OrderedMapping::Entry;

// ---- destruction ----

// The first child at or after `index` that owns nodes, with `index` moved to
// it; nullptr (and `index` at the end) when there is none. A mapping's
// children are its keys and values, alternately.
inline Node* nested_child(Node& container, std::size_t& index) {
  if (container.kind() == Kind::Array) {
    NodeList& elements = *NodeAccess::list(container);
    for (; index < elements.size(); ++index) {
      if (NodeAccess::owns_nodes(elements[index])) return &elements[index];
    }
  } else if (container.kind() == Kind::Hash) {
    const std::span<Entry> all = NodeAccess::entries(*NodeAccess::mapping(container));
    for (; index < 2 * all.size(); ++index) {
      Node& child = index % 2 == 0 ? all[index / 2].key : all[index / 2].value;
      if (NodeAccess::owns_nodes(child)) return &child;
    }
  }
  return nullptr;
}

inline void delete_container(Node& node) noexcept {
  if (node.kind() == Kind::Array) {
    NodeAccess::delete_held(NodeAccess::list(node));
  } else {
    NodeAccess::delete_held(NodeAccess::mapping(node));
  }
}

// Takes the tree apart from the top: nested children are moved out, one path
// at a time, before their parent is deleted, so no deletion goes more than one
// level deep. A parent is let go as soon as its last nested child is out, so
// chains and wide lists need no more than a few frames.
void release_container(Node& root) noexcept {
  std::size_t first = 0;
  // The common shape (a record holding a list of texts) goes without the walk
  // and its frames: a child holding no containers is released at once, one
  // level deep (through the walk: 11 % more instructions in the conversion).
  for (Node* child = nested_child(root, first); child != nullptr;
       child = nested_child(root, ++first)) {
    std::size_t inner = 0;
    if (nested_child(*child, inner) != nullptr) break;
    delete_container(*child);
    NodeAccess::set_payload(*child, Kind::Null, std::uint64_t{0});
  }
  if (nested_child(root, first) == nullptr) {
    delete_container(root);
    return;
  }
  struct Frame {
    Node node;
    std::size_t next = 0;
  };
  std::vector<Frame> frames;
  frames.push_back({std::move(root), first});
  while (!frames.empty()) {
    Frame& top = frames.back();
    Node* child = nested_child(top.node, top.next);
    if (child == nullptr) {
      frames.pop_back();  // nothing nested left in it
      continue;
    }
    Node taken = std::move(*child);
    ++top.next;
    if (nested_child(top.node, top.next) == nullptr) frames.pop_back();
    frames.push_back({std::move(taken), 0});
  }
}

}  // namespace

// Here rather than in node.cpp: the nodes of a tree release each other through
// it, so the walk and its entry belong in one unit.
void Node::release() noexcept {
  switch (kind_) {
    case Kind::Real:
    case Kind::String:
      NodeAccess::free_text(*this);
      break;
    case Kind::Array:
    case Kind::Hash:
      release_container(*this);
      break;
    default:
      break;
  }
  kind_ = Kind::Null;
}

// ---- copying ----

namespace {

inline void copy_child(const Node& source, Node& target, std::vector<NodeAccess::CopyJob>& jobs) {
  if (NodeAccess::is_container(source)) {
    jobs.push_back({&source, &target});
  } else {
    NodeAccess::copy_shell(source, target, jobs);
  }
}

}  // namespace

void NodeAccess::copy_shell(const Node& source, Node& target, std::vector<CopyJob>& jobs) {
  switch (source.kind_) {
    case Kind::Real:
    case Kind::String:
      set_text(target, source.kind_, text(source));
      return;
    case Kind::Array: {
      const NodeList& elements = *list(source);
      set_payload(target, Kind::Array, new_held_list(elements.size()));
      NodeList& copies = *list(target);
      for (std::size_t i = 0; i < elements.size(); ++i) {
        append_to_held(copies, Node());
        copy_child(elements[i], copies[i], jobs);
      }
      return;
    }
    case Kind::Hash:
      set_payload(target, Kind::Hash, new_held_mapping(0));
      copy_mapping_shell(*mapping(source), *mapping(target), jobs);
      return;
    default:
      std::memcpy(target.storage_, source.storage_, Node::kStorageSize);
      target.kind_ = source.kind_;
      return;
  }
}

void NodeAccess::copy_mapping_shell(const OrderedMapping& source, OrderedMapping& target,
                                    std::vector<CopyJob>& jobs) {
  const std::size_t live = source.count();
  if (live == 0) return;
  // The copy gets room for exactly its entries, without vacant places.
  target.rebuild(live);
  Entry* copies = target.entries();
  const std::span<const Entry> from = entries(source);
  const bool indexed = target.slot_bits() != 0;
  for (const Entry& entry : from) {
    if (is_vacant(entry.key)) continue;
    const std::size_t position = target.size_;
    new (&copies[position]) Entry();
    ++target.size_;
    copy_child(entry.key, copies[position].key, jobs);
    copy_child(entry.value, copies[position].value, jobs);
    // A key that is a container is copied later: its source gives the hash.
    if (indexed) target.place_entry(position, hash(entry.key));
  }
}

// ---- equality ----

namespace {

struct ComparePair {
  const Node* left;
  const Node* right;
};

inline bool compare_child(const Node& left, const Node& right, std::vector<ComparePair>& pending) {
  if (left.kind() != right.kind()) return false;
  if (NodeAccess::is_container(left)) {
    pending.push_back({&left, &right});
    return true;
  }
  return NodeAccess::scalars_equal(left, right);
}

// Compares what can be compared now and queues the nested pairs.
bool compare_shell(const Node& left, const Node& right, std::vector<ComparePair>& pending) {
  if (left.kind() != right.kind()) return false;
  if (left.kind() == Kind::Array) {
    const NodeList& lefts = *NodeAccess::list(left);
    const NodeList& rights = *NodeAccess::list(right);
    if (lefts.size() != rights.size()) return false;
    for (std::size_t i = 0; i < lefts.size(); ++i) {
      if (!compare_child(lefts[i], rights[i], pending)) return false;
    }
    return true;
  }
  if (left.kind() == Kind::Hash) {
    const OrderedMapping& lefts = *NodeAccess::mapping(left);
    const OrderedMapping& rights = *NodeAccess::mapping(right);
    if (lefts.count() != rights.count()) return false;
    const std::span<const Entry> left_entries = NodeAccess::entries(lefts);
    const std::span<const Entry> right_entries = NodeAccess::entries(rights);
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
      while (i < left_entries.size() && NodeAccess::is_vacant(left_entries[i].key)) ++i;
      while (j < right_entries.size() && NodeAccess::is_vacant(right_entries[j].key)) ++j;
      if (i == left_entries.size() || j == right_entries.size()) return true;
      if (!compare_child(left_entries[i].key, right_entries[j].key, pending) ||
          !compare_child(left_entries[i].value, right_entries[j].value, pending)) {
        return false;
      }
      ++i;
      ++j;
    }
  }
  return NodeAccess::scalars_equal(left, right);
}

}  // namespace

bool NodeAccess::equal(const Node& left, const Node& right) {
  std::vector<ComparePair> pending;
  if (!compare_shell(left, right, pending)) return false;
  while (!pending.empty()) {
    const ComparePair pair = pending.back();
    pending.pop_back();
    if (!compare_shell(*pair.left, *pair.right, pending)) return false;
  }
  return true;
}

// ---- hashing ----

namespace {

inline std::uint64_t absorb(std::uint64_t state, std::uint64_t word) {
  state = (state ^ word) * 0xBF58'476D'1CE4'E5B9u;
  return state ^ (state >> 31);
}

}  // namespace

std::uint64_t NodeAccess::absorb_shell(std::uint64_t state, const Node& node,
                                       std::vector<const Node*>& pending) {
  state = absorb(state, static_cast<std::uint64_t>(node.kind_));
  switch (node.kind_) {
    case Kind::Real:
    case Kind::String:
      return absorb(state, siphash13(text(node), process_hash_key()));
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Alias:
      return absorb(state, payload<std::uint64_t>(node));
    case Kind::Array: {
      const NodeList& elements = *list(node);
      for (auto it = elements.rbegin(); it != elements.rend(); ++it) pending.push_back(&*it);
      return absorb(state, elements.size());
    }
    case Kind::Hash: {
      const OrderedMapping& held = *mapping(node);
      const std::span<const Entry> all = entries(held);
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (is_vacant(it->key)) continue;
        pending.push_back(&it->value);
        pending.push_back(&it->key);
      }
      return absorb(state, held.count());
    }
    default:
      return state;
  }
}

// ---- echo ----

namespace {

// Either a node to echo or a piece of punctuation to write.
struct EchoTask {
  const Node* node;
  std::string_view literal;
};

inline void echo_shell(std::string& out, const Node& node, std::vector<EchoTask>& pending) {
  switch (node.kind()) {
    case Kind::Real:
    case Kind::String:
      out += node.kind() == Kind::Real ? "Real(" : "String(";
      append_quoted(out, NodeAccess::text(node));
      out += ')';
      return;
    case Kind::Integer:
      out += "Integer(";
      append_decimal(out, NodeAccess::payload<std::int64_t>(node));
      out += ')';
      return;
    case Kind::Boolean:
      out += NodeAccess::payload<std::uint64_t>(node) != 0 ? "Boolean(true)" : "Boolean(false)";
      return;
    case Kind::Alias:
      out += "Alias(";
      append_decimal(out, NodeAccess::payload<std::uint64_t>(node));
      out += ')';
      return;
    case Kind::Array: {
      out += "Array([";
      const NodeList& elements = *NodeAccess::list(node);
      pending.push_back({nullptr, "])"});
      const std::size_t before = pending.size();
      for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        pending.push_back({&*it, {}});
        pending.push_back({nullptr, ", "});
      }
      if (pending.size() != before) pending.pop_back();  // no separator before the first
      return;
    }
    case Kind::Hash: {
      out += "Hash({";
      const std::span<const Entry> all = NodeAccess::entries(*NodeAccess::mapping(node));
      pending.push_back({nullptr, "})"});
      const std::size_t before = pending.size();
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (NodeAccess::is_vacant(it->key)) continue;
        pending.push_back({&it->value, {}});
        pending.push_back({nullptr, ": "});
        pending.push_back({&it->key, {}});
        pending.push_back({nullptr, ", "});
      }
      if (pending.size() != before) pending.pop_back();
      return;
    }
    case Kind::Null:
      out += "Null";
      return;
    default:
      out += "BadValue";
      return;
  }
}

}  // namespace

std::string echo_form(const Node& node) {
  std::string out;
  append_echo_form(out, node);
  return out;
}

void append_echo_form(std::string& out, const Node& node) {
  std::vector<EchoTask> pending;
  echo_shell(out, node, pending);
  while (!pending.empty()) {
    const EchoTask task = pending.back();
    pending.pop_back();
    if (task.node == nullptr) {
      out += task.literal;
    } else {
      echo_shell(out, *task.node, pending);
    }
  }
}

}  // namespace wexmoor
