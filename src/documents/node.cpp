#include "documents/node.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>

#include "diagnostics/text_forms.h"

namespace wexmoor {

namespace {

constexpr std::size_t kShortTextCapacity = 14;
constexpr std::size_t kLongTextSizeBytes = 6;
constexpr std::uint64_t kMaxLongText = (std::uint64_t{1} << (8 * kLongTextSizeBytes)) - 1;
// The key of an entry that moved to the end of its mapping. It never leaves the
// mapping: positional access and iteration squeeze vacant places out first, and
// the walks below skip them.
constexpr Kind kVacant = static_cast<Kind>(0xFF);

// Entry positions are stored in 32 bits of an index slot, plus one so that zero
// can mean an empty slot.
constexpr std::size_t kMaxPhysicalEntries = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kPositionMask = 0xFFFF'FFFFu;
constexpr std::uint8_t kFirstSlotBits = 2;
constexpr std::size_t kFirstEntryCapacity = 4;
// Up to this many places a mapping has no index: scanning a few keys costs less
// than hashing one, and a list of millions of records holds millions of such
// small mappings, so the index memory would count too.
constexpr std::size_t kMaxUnindexedCapacity = 8;
constexpr std::size_t kFitLimit = 16;

std::uint64_t absorb(std::uint64_t state, std::uint64_t word) {
  state = (state ^ word) * 0xBF58'476D'1CE4'E5B9u;
  return state ^ (state >> 31);
}

std::uint64_t finish(std::uint64_t state) {
  state = (state ^ (state >> 30)) * 0xBF58'476D'1CE4'E5B9u;
  state = (state ^ (state >> 27)) * 0x94D0'49BB'1331'11EBu;
  return state ^ (state >> 31);
}

// A per-process secret key for hashing, so that a crafted file cannot pile its
// keys onto one place of a mapping's index and make reading quadratic. Order
// never depends on hashes, so runs stay reproducible.
struct HashKey {
  std::uint64_t first;
  std::uint64_t second;
};

HashKey make_hash_key() {
  try {
    std::random_device device;
    const auto word = [&device] {
      return (std::uint64_t{device()} << 32) | std::uint64_t{device()};
    };
    return {word(), word()};
  } catch (...) {
    // Without an entropy source the hash is still correct, only predictable.
    return {0x0706'0504'0302'0100u, 0x0F0E'0D0C'0B0A'0908u};
  }
}

const HashKey& hash_key() {
  static const HashKey key = make_hash_key();
  return key;
}

// SipHash-1-3 of the bytes under the process key.
std::uint64_t keyed_text_hash(std::string_view bytes) {
  const HashKey& key = hash_key();
  std::uint64_t v0 = key.first ^ 0x736F'6D65'7073'6575u;
  std::uint64_t v1 = key.second ^ 0x646F'7261'6E64'6F6Du;
  std::uint64_t v2 = key.first ^ 0x6C79'6765'6E65'7261u;
  std::uint64_t v3 = key.second ^ 0x7465'6462'7974'6573u;
  const auto round = [&] {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  };
  const auto absorb_word = [&](std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  };
  std::size_t offset = 0;
  for (; offset + 8 <= bytes.size(); offset += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + offset, 8);
    absorb_word(word);
  }
  std::uint64_t last = std::uint64_t{bytes.size()} << 56;
  for (std::size_t i = 0; offset + i < bytes.size(); ++i) {
    last |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
  }
  absorb_word(last);
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint32_t fragment_of(const Node& key) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(key.hash()) >> 32);
}

}  // namespace

// The one place that touches the private layout of nodes and mappings.
class NodeAccess {
 public:
  using Entry = OrderedMapping::Entry;

  template <typename T>
  static T payload(const Node& node) {
    T value;
    std::memcpy(&value, node.storage_ + Node::kPayloadOffset, sizeof value);
    return value;
  }

  template <typename T>
  static void set_payload(Node& node, Kind kind, T value) {
    node.kind_ = kind;
    std::memcpy(node.storage_ + Node::kPayloadOffset, &value, sizeof value);
  }

  // A long text keeps its length in the node (the six bytes before the pointer),
  // so its heap block holds the bytes alone.
  static void set_text(Node& node, Kind kind, std::string_view text) {
    if (text.size() <= kShortTextCapacity) {
      node.kind_ = kind;
      node.storage_[0] = static_cast<unsigned char>(text.size());
      if (!text.empty()) std::memcpy(node.storage_ + 1, text.data(), text.size());
      return;
    }
    if (text.size() > kMaxLongText) throw std::length_error("text too long");
    char* block = static_cast<char*>(::operator new(text.size()));
    std::memcpy(block, text.data(), text.size());
    set_payload(node, kind, block);
    node.storage_[0] = Node::kLongTextMark;
    std::uint64_t size = text.size();
    for (std::size_t i = 1; i <= kLongTextSizeBytes; ++i, size >>= 8) {
      node.storage_[i] = static_cast<unsigned char>(size & 0xFF);
    }
  }

  static std::string_view text(const Node& node) {
    if (node.storage_[0] != Node::kLongTextMark) {
      return {reinterpret_cast<const char*>(node.storage_ + 1), node.storage_[0]};
    }
    std::uint64_t size = 0;
    for (std::size_t i = kLongTextSizeBytes; i >= 1; --i) size = (size << 8) | node.storage_[i];
    return {payload<const char*>(node), static_cast<std::size_t>(size)};
  }

  static void free_text(Node& node) {
    if (node.storage_[0] == Node::kLongTextMark) ::operator delete(payload<char*>(node));
  }

  static bool has_text(const Node& node) {
    return node.kind_ == Kind::Real || node.kind_ == Kind::String;
  }

  static std::vector<Node>* list(const Node& node) { return payload<std::vector<Node>*>(node); }
  static OrderedMapping* mapping(const Node& node) { return payload<OrderedMapping*>(node); }
  static std::span<Entry> entries(const OrderedMapping& mapping) {
    return {mapping.entries(), mapping.size_};
  }

  static void squeeze(const OrderedMapping& mapping) { mapping.squeeze(); }

  // A finished small container gives back the spare room of its growth: a list
  // of millions of records holds millions of them.
  static void fit_small(std::vector<Node>& elements) {
    if (elements.size() <= kFitLimit && elements.capacity() > elements.size()) {
      elements.shrink_to_fit();
    }
  }

  static bool is_vacant(const Node& node) { return node.kind_ == kVacant; }
  static void mark_vacant(Node& node) { node.kind_ = kVacant; }

  // Whether destroying the node would destroy further nodes.
  static bool owns_nodes(const Node& node) {
    if (node.kind_ == Kind::Array) return !list(node)->empty();
    if (node.kind_ == Kind::Hash) return mapping(node)->size_ != 0;
    return false;
  }

  static bool is_container(const Node& node) {
    return node.kind_ == Kind::Array || node.kind_ == Kind::Hash;
  }

  // The first child at or after `index` that owns nodes, with `index` moved to
  // it; nullptr (and `index` at the end) when there is none. A mapping's
  // children are its keys and values, alternately.
  static Node* nested_child(Node& container, std::size_t& index) {
    if (container.kind_ == Kind::Array) {
      std::vector<Node>& elements = *list(container);
      for (; index < elements.size(); ++index) {
        if (owns_nodes(elements[index])) return &elements[index];
      }
    } else if (container.kind_ == Kind::Hash) {
      const std::span<Entry> all = entries(*mapping(container));
      for (; index < 2 * all.size(); ++index) {
        Node& child = index % 2 == 0 ? all[index / 2].key : all[index / 2].value;
        if (owns_nodes(child)) return &child;
      }
    }
    return nullptr;
  }

  static void delete_container(Node& node) noexcept {
    if (node.kind_ == Kind::Array) {
      delete list(node);
    } else {
      delete_held_mapping(mapping(node));
    }
  }

  // The mapping of a Hash node lives in an allocation of its own, which for a
  // small mapping holds its block too: one allocation per record instead of two.
  static OrderedMapping* new_held_mapping(std::size_t block_bytes) {
    void* raw = ::operator new(sizeof(OrderedMapping) + block_bytes);
    auto* held = new (raw) OrderedMapping();
    if (block_bytes != 0) {
      held->block_ = static_cast<std::byte*>(raw) + sizeof(OrderedMapping);
      held->block_inline_ = true;
    }
    return held;
  }

  static void delete_held_mapping(OrderedMapping* held) noexcept {
    held->~OrderedMapping();
    ::operator delete(held);
  }

  // Moves the entries of `builder` into a new held mapping. A small builder is
  // left empty with its room, ready for the next mapping; a large one is handed
  // over whole.
  static OrderedMapping* held_mapping_from(OrderedMapping& builder) {
    builder.squeeze();
    const std::size_t size = builder.size_;
    if (size > kFitLimit && !builder.block_inline_) {
      OrderedMapping* held = new_held_mapping(0);
      held->swap(builder);
      return held;
    }
    OrderedMapping* held = new_held_mapping(size == 0 ? 0 : OrderedMapping::block_bytes(size));
    if (size != 0) {
      builder.move_entries_into(*held, size);
      builder.clear_entries();
    }
    // A builder that grew an index does not keep it for the small mappings after.
    if (builder.capacity_ > kMaxUnindexedCapacity) {
      OrderedMapping dropped;
      builder.swap(dropped);
    }
    return held;
  }

  // Takes the tree apart from the top: nested children are moved out, one path
  // at a time, before their parent is deleted, so no deletion goes more than one
  // level deep. A parent is let go as soon as its last nested child is out, so
  // chains and wide lists need no more than a few frames.
  static void release_container(Node& root) noexcept {
    std::size_t first = 0;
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

  // ---- copying ----

  struct CopyJob {
    const Node* source;
    Node* target;
  };

  // Gives `target` (a Null node) the shape of `source`: scalars completely,
  // containers with Null placeholders whose filling is queued in `jobs`.
  static void copy_shell(const Node& source, Node& target, std::vector<CopyJob>& jobs) {
    switch (source.kind_) {
      case Kind::Real:
      case Kind::String:
        set_text(target, source.kind_, text(source));
        return;
      case Kind::Array: {
        const std::vector<Node>& elements = *list(source);
        set_payload(target, Kind::Array, new std::vector<Node>(elements.size()));
        std::vector<Node>& copies = *list(target);
        for (std::size_t i = 0; i < elements.size(); ++i) {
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

  static void copy_child(const Node& source, Node& target, std::vector<CopyJob>& jobs) {
    if (is_container(source)) {
      jobs.push_back({&source, &target});
    } else {
      copy_shell(source, target, jobs);
    }
  }

  static void copy_mapping_shell(const OrderedMapping& source, OrderedMapping& target,
                                 std::vector<CopyJob>& jobs) {
    const std::size_t live = source.count();
    if (live == 0) return;
    // The copy gets room for exactly its entries, without vacant places, so
    // positions shift down by the vacancies before them.
    target.rebuild(live);
    Entry* copies = target.entries();
    std::vector<std::uint32_t> new_position;
    if (source.vacant_ != 0) new_position.resize(source.size_);
    const std::span<const Entry> from = entries(source);
    std::size_t next = 0;
    for (std::size_t position = 0; position < from.size(); ++position) {
      if (is_vacant(from[position].key)) continue;
      if (!new_position.empty()) new_position[position] = static_cast<std::uint32_t>(next);
      new (&copies[next]) Entry();
      target.size_ = static_cast<std::uint32_t>(next + 1);
      copy_child(from[position].key, copies[next].key, jobs);
      copy_child(from[position].value, copies[next].value, jobs);
      ++next;
    }
    // A copy small enough to go without an index came from a source that may
    // have one; a copy that needs one came from a source that has one.
    if (target.slot_bits_ == 0) return;
    const std::size_t slot_count = source.slot_count();
    for (std::size_t i = 0; i < slot_count; ++i) {
      const OrderedMapping::Slot slot = source.slots()[i];
      if (slot == 0) continue;
      place_slot(target, new_position.empty() ? slot : renumbered(slot, new_position));
    }
  }

  // Puts a slot at the first free place of its probe sequence.
  static void place_slot(const OrderedMapping& mapping, OrderedMapping::Slot slot) {
    const std::size_t mask = (std::size_t{1} << mapping.slot_bits_) - 1;
    OrderedMapping::Slot* slots = mapping.slots();
    std::size_t place = (slot >> 32) & mask;
    while (slots[place] != 0) place = (place + 1) & mask;
    slots[place] = slot;
  }

  static OrderedMapping::Slot renumbered(OrderedMapping::Slot slot,
                                         const std::vector<std::uint32_t>& new_position) {
    if (slot == 0) return 0;
    const std::size_t position = (slot & kPositionMask) - 1;
    return (slot & ~kPositionMask) | (std::uint64_t{new_position[position]} + 1);
  }

  static void run_copy_jobs(std::vector<CopyJob>& jobs) {
    while (!jobs.empty()) {
      const CopyJob job = jobs.back();
      jobs.pop_back();
      copy_shell(*job.source, *job.target, jobs);
    }
  }

  static void copy_node(const Node& source, Node& target) {
    std::vector<CopyJob> jobs;
    copy_shell(source, target, jobs);
    run_copy_jobs(jobs);
  }

  static void copy_mapping(const OrderedMapping& source, OrderedMapping& target) {
    std::vector<CopyJob> jobs;
    copy_mapping_shell(source, target, jobs);
    run_copy_jobs(jobs);
  }

  // ---- equality ----

  struct ComparePair {
    const Node* left;
    const Node* right;
  };

  static bool scalars_equal(const Node& left, const Node& right) {
    switch (left.kind_) {
      case Kind::Real:
      case Kind::String:
        return text(left) == text(right);
      case Kind::Integer:
        return payload<std::int64_t>(left) == payload<std::int64_t>(right);
      case Kind::Alias:
        return payload<std::uint64_t>(left) == payload<std::uint64_t>(right);
      case Kind::Boolean:
        return payload<std::uint64_t>(left) == payload<std::uint64_t>(right);
      default:
        return true;  // Null, BadValue
    }
  }

  // Compares what can be compared now and queues the nested pairs.
  static bool compare_shell(const Node& left, const Node& right,
                            std::vector<ComparePair>& pending) {
    if (left.kind_ != right.kind_) return false;
    if (left.kind_ == Kind::Array) {
      const std::vector<Node>& lefts = *list(left);
      const std::vector<Node>& rights = *list(right);
      if (lefts.size() != rights.size()) return false;
      for (std::size_t i = 0; i < lefts.size(); ++i) {
        if (!compare_child(lefts[i], rights[i], pending)) return false;
      }
      return true;
    }
    if (left.kind_ == Kind::Hash) {
      const OrderedMapping& lefts = *mapping(left);
      const OrderedMapping& rights = *mapping(right);
      if (lefts.count() != rights.count()) return false;
      const std::span<const Entry> left_entries = entries(lefts);
      const std::span<const Entry> right_entries = entries(rights);
      std::size_t i = 0;
      std::size_t j = 0;
      while (true) {
        while (i < left_entries.size() && is_vacant(left_entries[i].key)) ++i;
        while (j < right_entries.size() && is_vacant(right_entries[j].key)) ++j;
        if (i == left_entries.size() || j == right_entries.size()) return true;
        if (!compare_child(left_entries[i].key, right_entries[j].key, pending) ||
            !compare_child(left_entries[i].value, right_entries[j].value, pending)) {
          return false;
        }
        ++i;
        ++j;
      }
    }
    return scalars_equal(left, right);
  }

  static bool compare_child(const Node& left, const Node& right,
                            std::vector<ComparePair>& pending) {
    if (left.kind_ != right.kind_) return false;
    if (is_container(left)) {
      pending.push_back({&left, &right});
      return true;
    }
    return scalars_equal(left, right);
  }

  static bool equal(const Node& left, const Node& right) {
    std::vector<ComparePair> pending;
    if (!compare_shell(left, right, pending)) return false;
    while (!pending.empty()) {
      const ComparePair pair = pending.back();
      pending.pop_back();
      if (!compare_shell(*pair.left, *pair.right, pending)) return false;
    }
    return true;
  }

  // Equality with the common case, two scalar keys, decided without the walk.
  static bool keys_equal(const Node& stored, const Node& key) {
    if (stored.kind_ != key.kind_) return false;
    if (is_container(key)) return equal(stored, key);
    return scalars_equal(stored, key);
  }

  // ---- hashing ----

  // Feeds the node's kind and payload; containers give their size and queue
  // their children so that they are fed in order.
  static std::uint64_t absorb_shell(std::uint64_t state, const Node& node,
                                    std::vector<const Node*>& pending) {
    state = absorb(state, static_cast<std::uint64_t>(node.kind_));
    switch (node.kind_) {
      case Kind::Real:
      case Kind::String:
        return absorb(state, keyed_text_hash(text(node)));
      case Kind::Integer:
      case Kind::Boolean:
      case Kind::Alias:
        return absorb(state, payload<std::uint64_t>(node));
      case Kind::Array: {
        const std::vector<Node>& elements = *list(node);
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

  static std::uint64_t hash(const Node& node) {
    std::vector<const Node*> pending;
    std::uint64_t state = absorb_shell(hash_key().first ^ hash_key().second, node, pending);
    while (!pending.empty()) {
      const Node* next = pending.back();
      pending.pop_back();
      state = absorb_shell(state, *next, pending);
    }
    return finish(state);
  }

  // ---- echo ----

  // Either a node to echo or a piece of punctuation to write.
  struct EchoTask {
    const Node* node;
    std::string_view literal;
  };

  static void echo_shell(std::string& out, const Node& node, std::vector<EchoTask>& pending) {
    switch (node.kind_) {
      case Kind::Real:
      case Kind::String:
        out += node.kind_ == Kind::Real ? "Real(" : "String(";
        append_quoted(out, text(node));
        out += ')';
        return;
      case Kind::Integer:
        out += "Integer(";
        append_decimal(out, payload<std::int64_t>(node));
        out += ')';
        return;
      case Kind::Boolean:
        out += payload<std::uint64_t>(node) != 0 ? "Boolean(true)" : "Boolean(false)";
        return;
      case Kind::Alias:
        out += "Alias(";
        append_decimal(out, payload<std::uint64_t>(node));
        out += ')';
        return;
      case Kind::Array: {
        out += "Array([";
        const std::vector<Node>& elements = *list(node);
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
        const std::span<const Entry> all = entries(*mapping(node));
        pending.push_back({nullptr, "})"});
        const std::size_t before = pending.size();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
          if (is_vacant(it->key)) continue;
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

  static std::string echo(const Node& root) {
    std::string out;
    std::vector<EchoTask> pending;
    echo_shell(out, root, pending);
    while (!pending.empty()) {
      const EchoTask task = pending.back();
      pending.pop_back();
      if (task.node == nullptr) {
        out += task.literal;
      } else {
        echo_shell(out, *task.node, pending);
      }
    }
    return out;
  }
};

// ---- Node ----

Node Node::real(std::string_view text) {
  Node node;
  NodeAccess::set_text(node, Kind::Real, text);
  return node;
}

Node Node::integer(std::int64_t value) {
  Node node;
  NodeAccess::set_payload(node, Kind::Integer, value);
  return node;
}

Node Node::string(std::string_view text) {
  Node node;
  NodeAccess::set_text(node, Kind::String, text);
  return node;
}

Node Node::boolean(bool value) {
  Node node;
  NodeAccess::set_payload(node, Kind::Boolean, std::uint64_t{value ? 1u : 0u});
  return node;
}

Node Node::array(std::vector<Node> elements) {
  NodeAccess::fit_small(elements);
  Node node;
  NodeAccess::set_payload(node, Kind::Array, new std::vector<Node>(std::move(elements)));
  return node;
}

Node Node::hash(OrderedMapping mapping) {
  return hash_from(mapping);
}

Node Node::hash_from(OrderedMapping& builder) {
  Node node;
  NodeAccess::set_payload(node, Kind::Hash, NodeAccess::held_mapping_from(builder));
  return node;
}

Node Node::alias(std::uint64_t number) {
  Node node;
  NodeAccess::set_payload(node, Kind::Alias, number);
  return node;
}

Node Node::null() {
  return Node();
}

Node Node::bad_value() {
  Node node;
  node.kind_ = Kind::BadValue;
  return node;
}

Node::Node(const Node& other) : Node() {
  try {
    NodeAccess::copy_node(other, *this);
  } catch (...) {
    release();
    throw;
  }
}

Node& Node::operator=(const Node& other) {
  if (this != &other) {
    Node copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void Node::release() noexcept {
  switch (kind_) {
    case Kind::Real:
    case Kind::String:
      NodeAccess::free_text(*this);
      break;
    case Kind::Array:
    case Kind::Hash:
      NodeAccess::release_container(*this);
      break;
    default:
      break;
  }
  kind_ = Kind::Null;
}

const OrderedMapping* Node::as_mapping() const {
  return kind_ == Kind::Hash ? NodeAccess::mapping(*this) : nullptr;
}

OrderedMapping* Node::as_mapping() {
  return kind_ == Kind::Hash ? NodeAccess::mapping(*this) : nullptr;
}

const std::vector<Node>* Node::as_list() const {
  return kind_ == Kind::Array ? NodeAccess::list(*this) : nullptr;
}

std::vector<Node>* Node::as_list() {
  return kind_ == Kind::Array ? NodeAccess::list(*this) : nullptr;
}

std::optional<std::string_view> Node::into_text() const {
  if (kind_ != Kind::String) return std::nullopt;
  return NodeAccess::text(*this);
}

std::int64_t Node::integer_value() const {
  return kind_ == Kind::Integer ? NodeAccess::payload<std::int64_t>(*this) : 0;
}

bool Node::boolean_value() const {
  return kind_ == Kind::Boolean && NodeAccess::payload<std::uint64_t>(*this) != 0;
}

std::uint64_t Node::alias_value() const {
  return kind_ == Kind::Alias ? NodeAccess::payload<std::uint64_t>(*this) : 0;
}

std::string_view Node::scalar_text() const {
  return NodeAccess::has_text(*this) ? NodeAccess::text(*this) : std::string_view();
}

bool operator==(const Node& left, const Node& right) {
  return NodeAccess::equal(left, right);
}

std::size_t Node::hash() const {
  return NodeAccess::hash(*this);
}

std::string echo_form(const Node& node) {
  return NodeAccess::echo(node);
}

// ---- OrderedMapping ----

OrderedMapping::OrderedMapping() = default;

OrderedMapping::OrderedMapping(const OrderedMapping& other) {
  NodeAccess::copy_mapping(other, *this);
}

OrderedMapping::OrderedMapping(OrderedMapping&& other) noexcept {
  if (!other.block_inline_) {
    swap(other);
    return;
  }
  // The block belongs to the allocation of `other`, so the entries move out. An
  // allocation failure here ends the program, as it would for a node's own move.
  if (other.size_ != 0) {
    other.squeeze();
    OrderedMapping moved = other.moved_into(other.size_);
    other.clear_entries();
    swap(moved);
  }
}

OrderedMapping& OrderedMapping::operator=(const OrderedMapping& other) {
  if (this != &other) {
    OrderedMapping copy(other);
    swap(copy);
  }
  return *this;
}

OrderedMapping& OrderedMapping::operator=(OrderedMapping&& other) noexcept {
  if (this != &other) {
    // `other` may live inside one of this mapping's values: take it out first,
    // and let the old contents go with `taken`.
    OrderedMapping taken(std::move(other));
    swap(taken);
  }
  return *this;
}

OrderedMapping::~OrderedMapping() {
  Entry* all = entries();
  for (std::size_t i = 0; i < size_; ++i) all[i].~Entry();
  if (!block_inline_) ::operator delete(block_);
}

void OrderedMapping::swap(OrderedMapping& other) noexcept {
  std::swap(block_, other.block_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(vacant_, other.vacant_);
  std::swap(slot_bits_, other.slot_bits_);
  std::swap(block_inline_, other.block_inline_);
}

OrderedMapping::Slot* OrderedMapping::slots() const {
  return reinterpret_cast<Slot*>(block_);
}

OrderedMapping::Entry* OrderedMapping::entries() const {
  if (block_ == nullptr) return nullptr;
  return reinterpret_cast<Entry*>(block_ + slot_count() * sizeof(Slot));
}

std::size_t OrderedMapping::slot_count() const {
  return slot_bits_ == 0 ? 0 : std::size_t{1} << slot_bits_;
}

std::size_t OrderedMapping::scan_position(const Node& key) const {
  const Entry* stored = entries();
  for (std::size_t position = 0; position < size_; ++position) {
    // Vacant keys have a kind of their own, so they never match.
    if (NodeAccess::keys_equal(stored[position].key, key)) return position;
  }
  return size_;
}

std::size_t OrderedMapping::find_slot(const Node& key, std::uint32_t fragment) const {
  const std::size_t mask = (std::size_t{1} << slot_bits_) - 1;
  const Slot* all = slots();
  const Entry* stored = entries();
  std::size_t i = fragment & mask;
  while (true) {
    const Slot slot = all[i];
    if (slot == 0) return i;
    if ((slot >> 32) == fragment &&
        NodeAccess::keys_equal(stored[(slot & kPositionMask) - 1].key, key)) {
      return i;
    }
    i = (i + 1) & mask;
  }
}

// Moves the entries into a new block with room for `capacity` entries (at least
// as many as there are) and an index sized for them.
void OrderedMapping::rebuild(std::size_t capacity) {
  OrderedMapping grown = moved_into(capacity);
  swap(grown);  // the old block, holding moved-from entries, goes with `grown`
}

void OrderedMapping::clear_entries() {
  Entry* all = entries();
  for (std::size_t i = 0; i < size_; ++i) all[i].~Entry();
  size_ = 0;
  vacant_ = 0;
  std::uninitialized_value_construct_n(slots(), slot_count());
}

std::uint8_t OrderedMapping::slot_bits_for(std::size_t capacity) {
  if (capacity <= kMaxUnindexedCapacity) return 0;
  std::uint8_t bits = kFirstSlotBits;
  while ((std::size_t{3} << bits) < capacity * 4) ++bits;  // at most three quarters full
  return bits;
}

std::size_t OrderedMapping::block_bytes(std::size_t capacity) {
  const std::uint8_t bits = slot_bits_for(capacity);
  return (bits == 0 ? 0 : std::size_t{1} << bits) * sizeof(Slot) + capacity * sizeof(Entry);
}

// A mapping with room for `capacity` entries (at least as many as there are)
// and an index sized for them, holding this mapping's entries; this mapping is
// left with moved-from entries.
OrderedMapping OrderedMapping::moved_into(std::size_t capacity) {
  auto* block = static_cast<std::byte*>(::operator new(block_bytes(capacity)));
  OrderedMapping grown;
  grown.block_ = block;
  move_entries_into(grown, capacity);
  return grown;
}

// Moves the entries into `target`, whose block is set but holds nothing yet.
void OrderedMapping::move_entries_into(OrderedMapping& grown, std::size_t capacity) {
  const std::uint8_t bits = slot_bits_for(capacity);
  grown.capacity_ = static_cast<std::uint32_t>(capacity);
  grown.slot_bits_ = bits;
  std::uninitialized_value_construct_n(grown.slots(), grown.slot_count());
  Entry* from = entries();
  Entry* to = grown.entries();
  for (std::size_t i = 0; i < size_; ++i) {
    new (&to[i]) Entry(std::move(from[i]));
    grown.size_ = static_cast<std::uint32_t>(i + 1);
  }
  grown.vacant_ = vacant_;
  if (bits != 0 && slot_bits_ != 0) {
    // The slots keep their hash fragments: nothing is hashed again.
    for (std::size_t i = 0; i < slot_count(); ++i) {
      if (slots()[i] != 0) NodeAccess::place_slot(grown, slots()[i]);
    }
  } else if (bits != 0) {
    for (std::size_t position = 0; position < size_; ++position) {
      const Node& key = to[position].key;
      if (NodeAccess::is_vacant(key)) continue;
      NodeAccess::place_slot(grown, (std::uint64_t{fragment_of(key)} << 32) | (position + 1));
    }
  }
}

void OrderedMapping::squeeze() const {
  if (vacant_ == 0) return;
  Entry* all = entries();
  std::vector<std::uint32_t> new_position(size_);
  std::size_t next = 0;
  for (std::size_t position = 0; position < size_; ++position) {
    if (NodeAccess::is_vacant(all[position].key)) continue;
    new_position[position] = static_cast<std::uint32_t>(next);
    if (position != next) all[next] = std::move(all[position]);
    ++next;
  }
  for (std::size_t i = next; i < size_; ++i) all[i].~Entry();
  size_ = static_cast<std::uint32_t>(next);
  vacant_ = 0;
  for (std::size_t i = 0; i < slot_count(); ++i) {
    slots()[i] = NodeAccess::renumbered(slots()[i], new_position);
  }
}

// Makes room for one more entry: squeezing pays off when at least a quarter of
// the places are vacant, otherwise the room doubles.
void OrderedMapping::make_room() {
  if (vacant_ != 0 && std::size_t{vacant_} * 4 >= size_) {
    squeeze();
    return;
  }
  if (capacity_ >= kMaxPhysicalEntries) throw std::length_error("mapping too large");
  rebuild(capacity_ == 0 ? kFirstEntryCapacity
                         : std::min(std::size_t{capacity_} * 2, kMaxPhysicalEntries));
}

std::optional<Node> OrderedMapping::insert_unindexed(Node key, Node value) {
  const std::size_t position = scan_position(key);
  if (position + 1 == size_) return std::exchange(entries()[position].value, std::move(value));
  if (size_ == capacity_) {
    // The room may come with an index; either way the key is looked for again.
    make_room();
    return insert(std::move(key), std::move(value));
  }
  if (position == size_) {
    new (&entries()[size_]) Entry{std::move(key), std::move(value)};
    ++size_;
    return std::nullopt;
  }
  Entry& moved = entries()[position];
  Node previous = std::move(moved.value);
  new (&entries()[size_]) Entry{std::move(moved.key), std::move(value)};
  NodeAccess::mark_vacant(moved.key);
  ++size_;
  ++vacant_;
  return previous;
}

std::optional<Node> OrderedMapping::insert(Node key, Node value) {
  if (slot_bits_ == 0) return insert_unindexed(std::move(key), std::move(value));
  const std::uint32_t fragment = fragment_of(key);
  if (block_ != nullptr) {
    std::size_t i = find_slot(key, fragment);
    if (slots()[i] != 0) {
      std::size_t position = (slots()[i] & kPositionMask) - 1;
      if (position + 1 == size_) {
        return std::exchange(entries()[position].value, std::move(value));
      }
      if (size_ == capacity_) {
        make_room();
        i = find_slot(key, fragment);
        position = (slots()[i] & kPositionMask) - 1;
      }
      Entry& moved = entries()[position];
      Node previous = std::move(moved.value);
      new (&entries()[size_]) Entry{std::move(moved.key), std::move(value)};
      NodeAccess::mark_vacant(moved.key);
      ++size_;
      ++vacant_;
      slots()[i] = (std::uint64_t{fragment} << 32) | size_;
      return previous;
    }
  }
  if (size_ == capacity_) make_room();
  const std::size_t i = find_slot(key, fragment);
  new (&entries()[size_]) Entry{std::move(key), std::move(value)};
  ++size_;
  slots()[i] = (std::uint64_t{fragment} << 32) | size_;
  return std::nullopt;
}

const Node* OrderedMapping::lookup(const Node& key) const {
  if (block_ == nullptr) return nullptr;
  if (slot_bits_ == 0) {
    const std::size_t position = scan_position(key);
    return position == size_ ? nullptr : &entries()[position].value;
  }
  const Slot slot = slots()[find_slot(key, fragment_of(key))];
  return slot == 0 ? nullptr : &entries()[(slot & kPositionMask) - 1].value;
}

Node* OrderedMapping::lookup(const Node& key) {
  return const_cast<Node*>(std::as_const(*this).lookup(key));
}

bool OrderedMapping::has_key(const Node& key) const {
  return lookup(key) != nullptr;
}

std::size_t OrderedMapping::count() const {
  return size_ - vacant_;
}

const Node& OrderedMapping::key_at(std::size_t i) const {
  return entry_at(i).key;
}

const OrderedMapping::Entry& OrderedMapping::entry_at(std::size_t i) const {
  squeeze();
  if (i >= size_) throw std::out_of_range("mapping position out of range");
  return entries()[i];
}

OrderedMapping::Iterator OrderedMapping::begin() const {
  squeeze();
  return Iterator(entries());
}

OrderedMapping::Iterator OrderedMapping::end() const {
  squeeze();
  return Iterator(entries() + size_);
}

}  // namespace wexmoor
