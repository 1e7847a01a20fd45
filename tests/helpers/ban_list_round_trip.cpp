#include "helpers/ban_list_round_trip.h"

#include <cstddef>
#include <string>

#include "documents/nodes/node.h"
#include "documents/nodes/node_list.h"
#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"
#include "documents/reading/scalar_resolution.h"
#include "helpers/record_maps.h"

namespace wexmoor::test_helpers {
namespace {

// Our reader takes a sign after a radix prefix, or a second sign after "+", as
// part of an integer ("0x-1A" is -26, "++0" is 0). The layout writes such texts
// plain, as a standard reader sees no number in them, so here they read back as
// the integer our reader makes of them.
bool is_reader_only_integer_spelling(std::string_view text) {
  if (text.size() < 2) return false;
  const bool radix = text.starts_with("0x") || text.starts_with("0o");
  const std::size_t sign_at = radix ? 2 : (text[0] == '+' ? 1 : 0);
  return sign_at > 0 && text.size() > sign_at && (text[sign_at] == '+' || text[sign_at] == '-');
}

// Whether a read-back scalar stands for `text`. The writer quotes every other
// text that would read as a number, a truth value or null, so apart from the
// spellings above only texts and reals occur, and they keep the text as written.
bool scalar_matches(const Node& node, std::string_view text) {
  if (node.kind() == Kind::String || node.kind() == Kind::Real) return node.scalar_text() == text;
  return node.kind() == Kind::Integer && is_reader_only_integer_spelling(text) &&
         node == resolve_scalar(std::string(text), ScalarStyle::Plain, ScalarTag{});
}

bool texts_match(const Node& node, const FieldView& field) {
  if (field.shape == FieldShape::OneText) return scalar_matches(node, field.texts.front());
  const auto* items = node.as_list();
  if (items == nullptr || items->size() != field.texts.size()) return false;
  for (std::size_t i = 0; i < items->size(); ++i) {
    if (!scalar_matches((*items)[i], text_at(field.texts, i))) return false;
  }
  return true;
}

bool record_matches(const Node& index, const Node& value, std::size_t position,
                    const ConvertedBanList& bans) {
  if (index.kind() != Kind::Integer || index.integer_value() != static_cast<long>(position)) {
    return false;
  }
  const auto* fields = value.as_mapping();
  if (fields == nullptr || fields->count() != bans.fields(position).size()) return false;
  for (std::size_t f = 0; f < fields->count(); ++f) {
    const auto& entry = fields->entry_at(f);
    const FieldView field = field_at(bans, position, f);
    if (!scalar_matches(entry.key, field.name) || !texts_match(entry.value, field)) return false;
  }
  return true;
}

}  // namespace

bool reads_back(const ConvertedBanList& bans, std::string_view output) {
  const auto documents = read_documents(output);
  if (!documents || documents->size() != 1) return false;
  const auto* records = documents->front().as_mapping();
  if (records == nullptr || records->count() != bans.size()) return false;
  for (std::size_t position = 0; position < bans.size(); ++position) {
    const auto& entry = records->entry_at(position);
    if (!record_matches(entry.key, entry.value, position, bans)) return false;
  }
  return true;
}

}  // namespace wexmoor::test_helpers
