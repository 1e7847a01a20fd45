#pragma once
// Whether a written ban list reads back, through our own reader, into the same
// records: every index, field name and text, with scalars compared as texts.
// Shared by the round-trip test and the writer's fuzz target.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "documents/ban_list.h"
#include "documents/node.h"
#include "documents/reader.h"

namespace wexmoor::round_trip {

// The text a read-back scalar stands for; the writer quotes every text that
// would read as a number, a truth value or null, so only texts and reals occur.
inline std::optional<std::string_view> scalar_text(const Node& node) {
  if (node.kind() == Kind::String || node.kind() == Kind::Real) return node.scalar_text();
  return std::nullopt;
}

inline bool texts_match(const Node& node, const FieldView& field) {
  if (!field.is_list) return scalar_text(node) == field.texts.front();
  const auto* items = node.as_list();
  if (items == nullptr || items->size() != field.texts.size()) return false;
  for (std::size_t i = 0; i < items->size(); ++i) {
    if (scalar_text((*items)[i]) != field.texts[i]) return false;
  }
  return true;
}

inline bool record_matches(const Node& index, const Node& value, std::size_t position,
                           const ConvertedBanList& bans) {
  if (index.kind() != Kind::Integer || index.integer_value() != static_cast<long>(position)) {
    return false;
  }
  const auto* fields = value.as_mapping();
  if (fields == nullptr || fields->count() != bans.field_count(position)) return false;
  for (std::size_t f = 0; f < fields->count(); ++f) {
    const auto& entry = fields->entry_at(f);
    const FieldView field = bans.field(position, f);
    if (scalar_text(entry.key) != field.name || !texts_match(entry.value, field)) return false;
  }
  return true;
}

inline bool reads_back(const ConvertedBanList& bans, std::string_view output) {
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

}  // namespace wexmoor::round_trip
