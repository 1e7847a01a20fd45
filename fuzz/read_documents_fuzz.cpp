// Feeds UTF-8 texts to the reader. A read must end in documents or a reader
// error, never in a crash, a hang or a sanitizer report; the documents it
// returns must copy, compare, hash and echo consistently.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "documents/node.h"
#include "documents/ordered_mapping.h"
#include "documents/reader.h"
#include "support/utf8.h"

namespace {

using wexmoor::Kind;
using wexmoor::Node;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The program reads its source as UTF-8 and never hands the reader anything else.
  if (!wexmoor::is_valid_utf8(text)) return -1;

  const auto documents = wexmoor::read_documents(text);
  if (!documents) {
    require(!documents.error().info.empty());
    require(!documents.error().detail().empty());
    return 0;
  }
  for (const Node& document : *documents) check_document(document);
  return 0;
}
