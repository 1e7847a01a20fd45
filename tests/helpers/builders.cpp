#include "helpers/builders.h"

namespace wexmoor::test_helpers {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

Node text(std::string_view value) {
  return Node::string(value);
}

Node number(std::int64_t value) {
  return Node::integer(value);
}

Node list_of(std::vector<Node> elements) {
  return Node::array(std::move(elements));
}

OrderedMapping mapping_of(std::vector<std::pair<Node, Node>> entries) {
  OrderedMapping mapping;
  for (auto& [key, value] : entries) mapping.insert(std::move(key), std::move(value));
  return mapping;
}

Node hash_of(std::vector<std::pair<Node, Node>> entries) {
  return Node::hash(mapping_of(std::move(entries)));
}

RecordMap record_of(std::vector<std::pair<std::string, Value>> fields) {
  RecordMap record;
  for (auto& [name, value] : fields) record.put(std::move(name), std::move(value));
  return record;
}

std::string echo_documents(const std::vector<Node>& documents) {
  std::string out;
  for (const Node& document : documents) {
    if (!out.empty()) out += " | ";
    out += echo_form(document);
  }
  return out;
}

std::string describe_read(const std::expected<std::vector<Node>, ReaderError>& result) {
  if (!result) return "error: " + result.error().detail();
  return echo_documents(*result);
}

}  // namespace wexmoor::test_helpers
