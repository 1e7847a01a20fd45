// Feeds UTF-8 texts to the reader. A read must end in documents or a reader
// error, never in a crash, a hang or a sanitizer report; the documents it
// returns must copy, compare, hash and echo consistently, and stay within the
// bounds the reader sets on what aliases may add. Lines the reader takes
// without events must read as they do through tokens and events.
//
// Inputs are short, so large texts come from repetition: an input that begins
// with "#x" and a count, then a line feed, stands for the rest repeated that
// many times (up to a mebibyte), which builds long lists, deep nesting and
// many aliases out of a few bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "documents/nodes/node.h"
#include "documents/nodes/node_list.h"
#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"
#include "documents/reading/composer.h"
#include "support/utf8.h"

namespace {

using wexmoor::Kind;
using wexmoor::Node;

// Expanded texts stay within a mebibyte, so one run stays within the time limit.
constexpr std::size_t kMaxExpandedBytes = std::size_t{1} << 20;

void require(bool condition) {
  if (!condition) std::abort();
}

// Every mapping must find each of its own keys, with the value stored beside it,
// and count what it iterates. Walks with an explicit stack: trees may be deep.
void check_mappings(const Node& root) {
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (const auto* elements = node->as_list()) {
      for (const Node& element : *elements) pending.push_back(&element);
    } else if (const auto* mapping = node->as_mapping()) {
      std::size_t entries = 0;
      for (const auto& entry : *mapping) {
        const Node* found = mapping->lookup(entry.key);
        require(found != nullptr && *found == entry.value);
        require(mapping->key_at(entries) == entry.key);
        ++entries;
        pending.push_back(&entry.key);
        pending.push_back(&entry.value);
      }
      require(entries == mapping->count());
    }
  }
}

struct TreeWeight {
  std::uint64_t nodes = 0;
  std::uint64_t text_bytes = 0;
};

void add_weight(const Node& root, TreeWeight& weight) {
  std::vector<const Node*> pending{&root};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    ++weight.nodes;
    if (node->kind() == Kind::String || node->kind() == Kind::Real) {
      weight.text_bytes += node->scalar_text().size();
    } else if (const auto* elements = node->as_list()) {
      for (const Node& element : *elements) pending.push_back(&element);
    } else if (const auto* mapping = node->as_mapping()) {
      for (const auto& entry : *mapping) {
        pending.push_back(&entry.key);
        pending.push_back(&entry.value);
      }
    }
  }
}

// What the text itself can give, generously (a one-byte ":" is a mapping of two
// empty nodes; an escape such as "\L" grows from two bytes to three), plus what
// aliases may add on top.
void check_bounds(const std::vector<Node>& documents, std::size_t text_size) {
  namespace reading = wexmoor::reading;
  TreeWeight weight;
  for (const Node& document : documents) add_weight(document, weight);
  const std::uint64_t nodes_read = 4 * std::uint64_t{text_size} + 4;
  const std::uint64_t node_budget =
      std::max(reading::kMinAliasNodeBudget, reading::kAliasNodesPerNodeRead * nodes_read);
  const std::uint64_t byte_budget = std::max(
      reading::kMinAliasByteBudget, reading::kAliasBytesPerSourceByte * std::uint64_t{text_size});
  require(weight.nodes <= nodes_read + node_budget);
  require(weight.text_bytes <= 2 * std::uint64_t{text_size} + byte_budget);
}

// "#x<count>\n<body>" stands for the body repeated; anything else for itself.
std::string expand(std::string_view input) {
  if (!input.starts_with("#x")) return std::string(input);
  std::size_t at = 2;
  std::size_t count = 0;
  while (at < input.size() && input[at] >= '0' && input[at] <= '9' && count <= kMaxExpandedBytes) {
    count = count * 10 + static_cast<std::size_t>(input[at++] - '0');
  }
  if (at >= input.size() || input[at] != '\n') return std::string(input);
  const std::string_view body = input.substr(at + 1);
  if (body.empty()) return {};
  count = std::min(count, kMaxExpandedBytes / body.size());
  std::string text;
  text.reserve(body.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += body;
  return text;
}

void check_document(const Node& document) {
  require(document.kind() != Kind::Alias);  // the reader never makes aliases
  const std::string echo = wexmoor::echo_form(document);
  require(echo.find('\n') == std::string::npos);
  require(wexmoor::is_valid_utf8(echo));

  const Node copy = document;
  require(copy == document);
  require(copy.hash() == document.hash());
  require(wexmoor::echo_form(copy) == echo);
  check_mappings(copy);
}

// Lines the reader takes without events must read exactly as they do through
// tokens and events: the same documents, or the same fault at the same mark.
void require_same_as_through_events(
    std::string_view text, const std::expected<std::vector<Node>, wexmoor::ReaderError>& read) {
  namespace reading = wexmoor::reading;
  reading::Composer composer(text, reading::Composer::BlockLines::ThroughEvents);
  const auto through_events = composer.run();
  require(read.has_value() == through_events.has_value());
  if (!read) {
    require(read.error().info == through_events.error().info);
    require(read.error().mark == through_events.error().mark);
    return;
  }
  require(read->size() == through_events->size());
  for (std::size_t i = 0; i < read->size(); ++i) {
    require((*read)[i] == (*through_events)[i]);
    require(wexmoor::echo_form((*read)[i]) == wexmoor::echo_form((*through_events)[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = expand({reinterpret_cast<const char*>(data), size});
  // The program reads its source as UTF-8 and never hands the reader anything else.
  if (!wexmoor::is_valid_utf8(text)) return -1;

  const auto documents = wexmoor::read_documents(text);
  require_same_as_through_events(text, documents);
  if (!documents) {
    require(!documents.error().info.empty());
    require(!documents.error().detail().empty());
    return 0;
  }
  for (const Node& document : *documents) check_document(document);
  check_bounds(*documents, text.size());
  return 0;
}
