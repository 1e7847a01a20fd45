#pragma once
// The third stage of the reader: events to document trees. Mappings are built
// with the ordered mapping's insert, anchors are remembered per document and
// aliases become deep copies, within a budget against expansion bombs.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "documents/nodes/node.h"
#include "documents/nodes/node_list.h"
#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"
#include "documents/reading/parser.h"
#include "support/chunk_arena.h"
#include "support/passed_input.h"
#include "support/stage_memory.h"

namespace wexmoor::reading {

// What alias copies may add to the trees of one read: nodes, and bytes of the
// texts they hold, each at least a floor and growing with what the text itself
// gives (the nodes read so far, the size of the text). Past either, the text is
// an expansion bomb and the read ends with "alias expansion limit exceeded".
inline constexpr std::uint64_t kMinAliasNodeBudget = 1'000'000;
inline constexpr std::uint64_t kAliasNodesPerNodeRead = 10;
inline constexpr std::uint64_t kMinAliasByteBudget = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kAliasBytesPerSourceByte = 10;

// What a subtree costs to copy: its nodes and the bytes of its texts.
struct SubtreeWeight {
  std::uint64_t nodes = 0;
  std::uint64_t bytes = 0;
  SubtreeWeight& operator+=(const SubtreeWeight& other) {
    nodes += other.nodes;
    bytes += other.bytes;
    return *this;
  }
};

// What an anchor name stands for at a given moment of the document.
struct AnchorTarget {
  enum class State : std::uint8_t { Open, Scalar, Sequence, Mapping } state = State::Open;
  // A finished scalar is kept as a copy; a finished collection is found through its
  // payload, which stays in place when the node that owns it moves.
  Node scalar;
  const NodeList* sequence = nullptr;
  const OrderedMapping* mapping = nullptr;
  SubtreeWeight weight;  // of the anchored subtree
};

// Builds one tree per document from the event stream, on an explicit stack.
class Composer {
 public:
  // Lines of block mappings and lists ("key: value", "- item", "key: [a, b]")
  // are taken whole, without tokens and events, where the scanner can (the
  // block-line lane, block_line_lane.cpp); with BlockLines::ThroughEvents every
  // line goes through tokens and events, which tests and fuzzing compare with.
  enum class BlockLines : bool { Taken, ThroughEvents };

  // The trees are built in `memory`; `passed` hears how far the read is (see
  // read_documents).
  explicit Composer(std::string_view text, BlockLines block_lines = BlockLines::Taken,
                    StageMemory memory = {}, PassedInput passed = {})
      : text_arena_(memory),
        collection_arena_(memory),
        parser_(text, passed),
        source_bytes_(text.size()),
        take_block_lines_(block_lines == BlockLines::Taken) {}

  std::expected<std::vector<Node>, ReaderError> run();

 private:
  friend struct LaneTakesTesting;  // the lane's tallies, for its tests (lane_takes_testing.h)

  // Frames outlive the collections they build: the next collection at the same
  // depth reuses their room, so a small collection costs one allocation.
  struct Frame {
    bool is_mapping = false;
    NodeList elements;
    OrderedMapping mapping;
    std::optional<Node> pending_key;
    std::optional<std::uint64_t> pending_hash;  // from prefetch_slot
    std::string anchor;
    bool has_anchor = false;
    SubtreeWeight weight{1, 0};
  };

  enum class CollectionKind : bool { Sequence, Mapping };

  bool handle(Event& event);
  void add_line(const LaneStep& step);
  void open_collection(CollectionKind kind, std::string* anchor);
  void close_collection();
  bool add_alias(const Event& event);
  void add_scalar(Event& event);
  void add_scalar(Node node, std::string_view text, const std::string* anchor);
  void add_entry(const KeyValueLine& entry);
  void forget_anchors();
  void remember_anchor(const std::string& name, const Node& node, SubtreeWeight weight);
  void attach(Node node, SubtreeWeight weight);
  void insert_entry(OrderedMapping& mapping, Node key, Node value,
                    std::optional<std::uint64_t> known_hash);
  bool fail(Marker mark, std::string_view info);

  // Declared first, so that they go last: they hold the trees' long texts and
  // their lists and mappings. Blocks outlive the arenas, and the trees handed
  // out release theirs. Two arenas, because texts need no alignment and lists
  // and mappings need eight bytes: side by side in one, the padding between
  // them cost 4 MiB of the peak on 1,000,000 records.
  ChunkArena text_arena_;
  ChunkArena collection_arena_;
  Parser parser_;
  std::vector<Node> documents_;
  std::vector<Frame> stack_;
  std::size_t depth_ = 0;  // frames of open collections; those above are spare
  std::optional<Node> root_;
  std::unordered_map<std::string, AnchorTarget> anchors_;
  // Nodes that left the tree (replaced values, discarded keys) while an anchor
  // may still point into them; dropped at the end of the document.
  std::vector<Node> retired_;
  std::uint64_t source_bytes_;
  std::uint64_t nodes_read_ = 0;
  SubtreeWeight copied_;
  std::optional<ReaderError> error_;
  bool finished_ = false;
  bool take_block_lines_;
};

}  // namespace wexmoor::reading
