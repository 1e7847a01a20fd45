#include "helpers/libyaml_differential.h"

#include <yaml.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diagnostics/text_forms.h"
#include "documents/nodes/node.h"
#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"
#include "documents/reading/composer.h"
#include "documents/reading/scalar_resolution.h"

// How the comparison works
// ========================
//
// Our reader's own tests compare it with itself (the block-line lane against
// tokens and events) and with the YAML test suite's few hundred chosen cases.
// Neither finds a fault where our rules say nothing and a reader written by
// someone else reads the text otherwise. This one does: it reads the same
// text with libyaml's parser and with read_documents, and every way the two
// part is either named in the table of intended differences
// (libyaml_differences.cpp) or a fault.
//
// libyaml's side
// --------------
// libyaml's parser gives events; read_through_libyaml() builds them into
// trees as our composer builds its own events, so that only the reading of
// the text differs, never the building: a mapping's entries go in with the
// ordered mapping's insert, an empty node is Null, an alias is a deep copy of
// the complete node its anchor last named in the document (BadValue while
// that node is still open, a fault when no node carries the name), and each
// scalar becomes a node through our resolve_scalar(). Resolution needs the
// scalar's style, its tag as written (handle and suffix) and its text. The
// event carries the style and the text, but the tag only expanded: "!!int"
// arrives as "tag:yaml.org,2002:int", as "!<tag:yaml.org,2002:int>" does, and
// a "%TAG" line changes what "!!" expands to. So the handle is read from the
// text itself, among the node's properties at the event's start mark (which
// libyaml counts in characters, from after a byte order mark), and the suffix
// is the expanded tag less the prefix the document gives that handle. Tags
// as written thus need no row of the table, and neither does the alias
// budget, which both sides apply alike.
//
// The building is bounded as our reader's is, so that a text made to blow up
// stops both readers, not the test: before an alias is copied its weight (the
// nodes and text bytes of the anchored subtree, as our composer counts them)
// is charged against our reader's own budgets, and past one the reading ends
// as ours does, with "alias expansion limit exceeded". libyaml's parser keeps
// its states on a heap stack, the building keeps its open collections on an
// explicit stack, and the node model copies and destroys without recursion,
// so a deep "[[[[..." costs memory in proportion to the text, never stack.
//
// The comparison
// --------------
// Compared are the outcomes alone: accepted or rejected, and the trees when
// both accept. Messages and marks are not: libyaml words its faults its own
// way and counts lines from 0. Where the outcomes part, a row of the table
// covers the parting when its predicate holds for the text and it allows that
// parting, with the problem each side gave where it names them. Predicates
// take only a rough look at the text (libyaml_differences.cpp), so a row says
// as much of the outcome as it can: most name libyaml's problem, and two name
// the text that libyaml must read to give our tree. libyaml drops the line
// break a text lacks at the end of a block scalar, so our tree must be its
// tree of the text with a final line break; and libyaml wants a key where a
// node stands at its parent's column after an empty one ("key:\nvalue"), so
// our tree must be its tree once that node is moved one column on. Each such
// step mends one place, and the comparison goes on from the mended text in a
// loop, never deeper than the text has lines.
//
// The sweep (tests/documents/libyaml_differential_test.cpp) and the fuzz
// target (fuzz/libyaml_differential_fuzz.cpp) both compare through
// compare_with_libyaml(); a parting no row covers fails the one and ends the
// other.

namespace wexmoor::test_helpers {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// The characters of an anchor name and a tag handle's word, for libyaml.
bool is_word_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '_';
}

// Past the blanks, line breaks and comments that may stand between two
// properties of a node.
std::size_t past_separation(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++at;
    } else if (c == '#') {
      while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
    } else if (text.substr(at).starts_with("\xC2\x85")) {
      at += 2;  // libyaml takes U+0085 for a line break
    } else if (text.substr(at).starts_with("\xE2\x80\xA8") ||
               text.substr(at).starts_with("\xE2\x80\xA9")) {
      at += 3;  // and U+2028 and U+2029
    } else {
      break;
    }
  }
  return at;
}

// The handle of the tag among the properties that begin at byte `at`: "!!",
// "!name!" or "!" as written, empty for a verbatim tag; none without a tag.
std::optional<std::string_view> written_tag_handle(std::string_view text, std::size_t at) {
  for (int property = 0; property < 2 && at < text.size(); ++property) {
    if (text[at] == '!') {
      if (text.substr(at).starts_with("!<")) return std::string_view();
      std::size_t end = at + 1;
      while (end < text.size() && is_word_byte(text[end])) ++end;
      if (end < text.size() && text[end] == '!') return text.substr(at, end + 1 - at);
      return text.substr(at, 1);
    }
    if (text[at] != '&') return std::nullopt;
    ++at;
    while (at < text.size() && is_word_byte(text[at])) ++at;
    at = past_separation(text, at);
  }
  return std::nullopt;
}

// The byte at which the character `index` characters after byte `from` begins.
std::size_t byte_of_character(std::string_view text, std::size_t from, std::size_t index) {
  std::size_t at = from;
  for (; index > 0 && at < text.size(); --index) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

std::string_view view_of(const yaml_char_t* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

ScalarStyle style_of(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
      return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE:
      return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE:
      return ScalarStyle::Folded;
    default:
      return ScalarStyle::Plain;
  }
}

class LibyamlEvent {
 public:
  LibyamlEvent() = default;
  LibyamlEvent(const LibyamlEvent&) = delete;
  LibyamlEvent& operator=(const LibyamlEvent&) = delete;
  ~LibyamlEvent() { yaml_event_delete(&event_); }
  yaml_event_t* get() { return &event_; }
  const yaml_event_t& operator*() const { return event_; }

 private:
  yaml_event_t event_{};
};

class LibyamlParser {
 public:
  explicit LibyamlParser(std::string_view text) {
    yaml_parser_initialize(&parser_);
    // libyaml asks for storage even for an empty text.
    const char* bytes = text.data() != nullptr ? text.data() : "";
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(bytes),
                                 text.size());
  }
  LibyamlParser(const LibyamlParser&) = delete;
  LibyamlParser& operator=(const LibyamlParser&) = delete;
  ~LibyamlParser() { yaml_parser_delete(&parser_); }

  // The next event into `event`; false after a fault.
  bool next(LibyamlEvent& event) {
    yaml_event_delete(event.get());
    return yaml_parser_parse(&parser_, event.get()) != 0;
  }
  std::string problem() const { return parser_.problem == nullptr ? "" : parser_.problem; }
  // Characters from after a byte order mark.
  std::optional<std::size_t> context_character() const {
    if (parser_.context == nullptr) return std::nullopt;
    return parser_.context_mark.index;
  }
  std::string detail() const {
    std::string out;
    if (parser_.context != nullptr) out += std::string(parser_.context) + ", ";
    out += problem();
    out += " (character " + std::to_string(parser_.problem_mark.index) + ")";
    return out;
  }

 private:
  yaml_parser_t parser_{};
};

// Events to trees, as reading::Composer builds its own.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text)
      : text_(text),
        marks_from_(text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0),
        source_bytes_(text.size()) {}

  Reading run();

 private:
  struct Frame {
    bool is_mapping = false;
    std::vector<Node> elements;
    OrderedMapping mapping;
    std::optional<Node> pending_key;
    std::string anchor;
    reading::SubtreeWeight weight{1, 0};
  };
  struct Anchored {
    bool complete = false;
    Node node;
    reading::SubtreeWeight weight;
  };

  void start_document(const yaml_event_t& event);
  void add_scalar(const yaml_event_t& event);
  bool add_alias(const yaml_event_t& event);
  void open_collection(const yaml_event_t& event, bool is_mapping);
  void close_collection();
  void attach(Node node, reading::SubtreeWeight weight);
  void remember(std::string_view anchor, const Node& node, reading::SubtreeWeight weight);
  ScalarTag tag_of(const yaml_event_t& event) const;

  std::string_view text_;
  std::size_t marks_from_;
  std::uint64_t source_bytes_;
  std::vector<Node> documents_;
  std::optional<Node> root_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchored> anchors_;
  // The prefixes the document's "%TAG" lines give their handles.
  std::vector<std::pair<std::string, std::string>> tag_prefixes_;
  std::uint64_t nodes_read_ = 0;
  reading::SubtreeWeight copied_;
  std::string failure_;
};

Reading TreeBuilder::run() {
  LibyamlParser parser(text_);
  LibyamlEvent event;
  for (;;) {
    if (!parser.next(event)) {
      std::optional<std::size_t> context_start;
      if (const auto character = parser.context_character()) {
        context_start = byte_of_character(text_, marks_from_, *character);
      }
      return {std::nullopt, parser.problem(), parser.detail(), context_start};
    }
    const yaml_event_t& current = *event;
    switch (current.type) {
      case YAML_DOCUMENT_START_EVENT:
        start_document(current);
        break;
      case YAML_DOCUMENT_END_EVENT:
        documents_.push_back(root_ ? std::move(*root_) : Node());
        root_.reset();
        break;
      case YAML_SCALAR_EVENT:
        add_scalar(current);
        break;
      case YAML_ALIAS_EVENT:
        if (!add_alias(current)) return {std::nullopt, failure_, failure_, std::nullopt};
        break;
      case YAML_SEQUENCE_START_EVENT:
        open_collection(current, false);
        break;
      case YAML_MAPPING_START_EVENT:
        open_collection(current, true);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        close_collection();
        break;
      case YAML_STREAM_END_EVENT:
        return {std::move(documents_), {}, {}, std::nullopt};
      default:
        break;
    }
  }
}

void TreeBuilder::start_document(const yaml_event_t& event) {
  anchors_.clear();
  root_.reset();
  tag_prefixes_.clear();
  const auto& directives = event.data.document_start.tag_directives;
  for (const yaml_tag_directive_t* directive = directives.start; directive != directives.end;
       ++directive) {
    tag_prefixes_.emplace_back(view_of(directive->handle), view_of(directive->prefix));
  }
}

ScalarTag TreeBuilder::tag_of(const yaml_event_t& event) const {
  const std::string_view expanded = view_of(event.data.scalar.tag);
  if (event.data.scalar.tag == nullptr) return {};
  const std::optional<std::string_view> handle =
      written_tag_handle(text_, byte_of_character(text_, marks_from_, event.start_mark.index));
  if (!handle || handle->empty()) return {true, {}, expanded};
  std::string_view prefix = *handle == "!!" ? kCoreTagPrefix : std::string_view("!");
  for (const auto& [declared, declared_prefix] : tag_prefixes_) {
    if (declared == *handle) prefix = declared_prefix;
  }
  return {true, *handle, expanded.starts_with(prefix) ? expanded.substr(prefix.size()) : expanded};
}

void TreeBuilder::add_scalar(const yaml_event_t& event) {
  ++nodes_read_;
  const auto& scalar = event.data.scalar;
  const std::string_view text(reinterpret_cast<const char*>(scalar.value), scalar.length);
  const bool empty_node = scalar.style == YAML_PLAIN_SCALAR_STYLE && text.empty() &&
                          scalar.tag == nullptr && scalar.anchor == nullptr;
  Node node = empty_node ? Node() : resolve_scalar(text, style_of(scalar.style), tag_of(event));
  const bool has_text = node.kind() == Kind::String || node.kind() == Kind::Real;
  const reading::SubtreeWeight weight{1, has_text ? text.size() : 0};
  if (scalar.anchor != nullptr) remember(view_of(scalar.anchor), node, weight);
  attach(std::move(node), weight);
}

bool TreeBuilder::add_alias(const yaml_event_t& event) {
  const auto found = anchors_.find(std::string(view_of(event.data.alias.anchor)));
  if (found == anchors_.end()) {
    failure_ = "found undefined alias";
    return false;
  }
  const Anchored& anchored = found->second;
  if (!anchored.complete) {
    attach(Node::bad_value(), {1, 0});
    return true;
  }
  const std::uint64_t node_budget =
      std::max(reading::kMinAliasNodeBudget, reading::kAliasNodesPerNodeRead * nodes_read_);
  const std::uint64_t byte_budget =
      std::max(reading::kMinAliasByteBudget, reading::kAliasBytesPerSourceByte * source_bytes_);
  copied_ += anchored.weight;
  if (copied_.nodes > node_budget || copied_.bytes > byte_budget) {
    failure_ = "alias expansion limit exceeded";
    return false;
  }
  attach(anchored.node, anchored.weight);
  return true;
}

void TreeBuilder::open_collection(const yaml_event_t& event, bool is_mapping) {
  ++nodes_read_;
  // Sequence and mapping starts keep their anchors in the same place.
  const yaml_char_t* anchor =
      is_mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
  Frame& frame = stack_.emplace_back();
  frame.is_mapping = is_mapping;
  if (anchor != nullptr) {
    frame.anchor = view_of(anchor);
    anchors_[frame.anchor] = Anchored{};
  }
}

void TreeBuilder::close_collection() {
  Frame frame = std::move(stack_.back());
  stack_.pop_back();
  if (frame.pending_key) frame.mapping.insert(std::move(*frame.pending_key), Node());
  Node node = frame.is_mapping ? Node::hash(std::move(frame.mapping))
                               : Node::array(std::move(frame.elements));
  if (!frame.anchor.empty()) remember(frame.anchor, node, frame.weight);
  attach(std::move(node), frame.weight);
}

void TreeBuilder::attach(Node node, reading::SubtreeWeight weight) {
  if (stack_.empty()) {
    root_ = std::move(node);
    return;
  }
  Frame& parent = stack_.back();
  parent.weight += weight;
  if (!parent.is_mapping) {
    parent.elements.push_back(std::move(node));
  } else if (!parent.pending_key) {
    parent.pending_key = std::move(node);
  } else {
    parent.mapping.insert(std::move(*parent.pending_key), std::move(node));
    parent.pending_key.reset();
  }
}

void TreeBuilder::remember(std::string_view anchor, const Node& node,
                           reading::SubtreeWeight weight) {
  anchors_[std::string(anchor)] = Anchored{true, node, weight};
}

}  // namespace

Reading read_through_libyaml(std::string_view text) {
  return TreeBuilder(text).run();
}

Reading read_through_ours(std::string_view text) {
  auto documents = read_documents(text);
  if (!documents) {
    return {std::nullopt, documents.error().info, documents.error().detail(), std::nullopt};
  }
  return {std::move(*documents), {}, {}, std::nullopt};
}

namespace {

Parting parting_of(const Reading& ours, const Reading& libyaml) {
  if (ours.documents && libyaml.documents) {
    return *ours.documents == *libyaml.documents ? Parting::None : Parting::TreesDiffer;
  }
  if (ours.documents) return Parting::OnlyOursAccepts;
  if (libyaml.documents) return Parting::OnlyLibyamlAccepts;
  return Parting::None;
}

std::string account_of(const Reading& reading) {
  if (!reading.documents) return "rejected: " + reading.detail;
  std::string out = "read " + std::to_string(reading.documents->size()) + " documents";
  for (const Node& document : *reading.documents) out += " | " + echo_form(document);
  return out;
}

// Whether the parting is one the row allows, with the problems it names.
bool parts_as_row_allows(const IntendedDifference& row, Parting parting, const Reading& ours,
                         const Reading& libyaml) {
  const auto gave_one_of = [](const Reading& reading,
                              const std::vector<std::string_view>& problems) {
    return reading.documents || problems.empty() ||
           std::find(problems.begin(), problems.end(), reading.problem) != problems.end();
  };
  return (row.allowed.empty() ||
          std::find(row.allowed.begin(), row.allowed.end(), parting) != row.allowed.end()) &&
         gave_one_of(ours, row.our_problems) && gave_one_of(libyaml, row.libyaml_problems);
}

// The comparison of a text whose readings are given. Where no row covers the
// parting as it is but one names a text for libyaml to read instead, the
// comparison goes on with libyaml's reading of that text, and so on: each
// such step mends one place, so a text needs no more steps than it has lines.
Comparison compared(std::string_view text, const Reading& ours, Reading libyaml) {
  Comparison comparison;
  comparison.parting = parting_of(ours, libyaml);
  if (comparison.parting == Parting::None) return comparison;
  comparison.account = "ours " + account_of(ours) + "; libyaml " + account_of(libyaml);
  const IntendedDifference* first_row = nullptr;
  std::string current(text);
  const std::size_t steps = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) +
                            2;
  for (std::size_t step = 0; step < steps; ++step) {
    const Parting parting = parting_of(ours, libyaml);
    if (parting == Parting::None) break;
    // Both readers pass over a byte order mark at the start; the rows look past it.
    const std::string_view seen = std::string_view(current).starts_with(kByteOrderMark)
                                      ? std::string_view(current).substr(kByteOrderMark.size())
                                      : std::string_view(current);
    const IntendedDifference* rewriting = nullptr;
    for (const IntendedDifference& row : intended_differences()) {
      if (!row.applies(seen) || !parts_as_row_allows(row, parting, ours, libyaml)) continue;
      if (row.libyaml_text == nullptr) {
        comparison.row = first_row != nullptr ? first_row : &row;
        return comparison;
      }
      if (rewriting == nullptr) rewriting = &row;
    }
    const std::optional<std::string> rewritten =
        rewriting != nullptr ? rewriting->libyaml_text(current, libyaml) : std::nullopt;
    if (!rewritten) {
      if (step > 0)
        comparison.account += "; libyaml, on " + quoted(current) + ", " + account_of(libyaml);
      return comparison;
    }
    if (first_row == nullptr) first_row = rewriting;
    current = *rewritten;
    libyaml = read_through_libyaml(current);
  }
  comparison.row = parting_of(ours, libyaml) == Parting::None ? first_row : nullptr;
  return comparison;
}

}  // namespace

Comparison compare_with_libyaml(std::string_view text) {
  return compared(text, read_through_ours(text), read_through_libyaml(text));
}

}  // namespace wexmoor::test_helpers
