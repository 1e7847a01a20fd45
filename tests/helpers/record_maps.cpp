/*
 * Builds records as maps of named values, packs them into a ConvertedBanList and unpacks them
 * again. Packing hands the list views into the map's own strings, while unpacking copies each text
 * into new strings. Both directions meet in put(), which keeps the fields sorted by name, so a
 * record's fields are packed in name order however they were given.
 */
#include "helpers/record_maps.h"

#include <algorithm>

namespace wexmoor::test_helpers {

void RecordMap::put(std::string name, Value value) {
  auto position = std::lower_bound(
      fields_.begin(), fields_.end(), name,
      [](const Field& field, const std::string& key) { return field.first < key; });
  // lower_bound gives the first name not less than the new one: with "a" and "c" held, "b" goes in
  // before "c", while a second "c" replaces the first one's value.
  if (position != fields_.end() && position->first == name) {
    position->second = std::move(value);
  } else {
    fields_.emplace(position, std::move(name), std::move(value));
  }
}

RecordMap record_of(std::vector<std::pair<std::string, Value>> fields) {
  RecordMap record;
  for (auto& [name, value] : fields) record.put(std::move(name), std::move(value));
  return record;
}

void push_record(ConvertedBanList& bans, const RecordMap& record) {
  // Views of every field's texts, kept until the record is packed.
  std::vector<std::vector<std::string_view>> texts;
  std::vector<FieldSource> fields;
  // Reserved for one entry per field, so that adding a field's views never moves the earlier ones
  // that `fields` was built from.
  texts.reserve(record.fields().size());
  for (const auto& [name, value] : record.fields()) {
    std::vector<std::string_view>& views = texts.emplace_back();
    if (const auto* list = std::get_if<List>(&value)) {
      views.assign(list->items.begin(), list->items.end());
      fields.push_back({name, FieldShape::TextList, views});
    } else {
      views.push_back(std::get<Text>(value).text);
      fields.push_back({name, FieldShape::OneText, views});
    }
  }
  bans.push_back(fields);
}

ConvertedBanList ban_list_of(std::initializer_list<RecordMap> records) {
  ConvertedBanList bans;
  for (const RecordMap& record : records) push_record(bans, record);
  return bans;
}

RecordMap record_map(const ConvertedBanList& bans, std::size_t index) {
  RecordMap record;
  for (const FieldView field : bans.fields(index)) {
    if (field.shape == FieldShape::TextList) {
      record.put(std::string(field.name), List{{field.texts.begin(), field.texts.end()}});
    } else {
      record.put(std::string(field.name), Text{std::string(field.texts.front())});
    }
  }
  return record;
}

// Steps forward from the first field, so `position` counts from 0 and must be below the record's
// number of fields.
FieldView field_at(const ConvertedBanList& bans, std::size_t index, std::size_t position) {
  auto field = bans.fields(index).begin();
  for (; position > 0; --position) ++field;
  return *field;
}

std::string_view text_at(const PackedTexts& texts, std::size_t position) {
  auto text = texts.begin();
  for (; position > 0; --position) ++text;
  return *text;
}

}  // namespace wexmoor::test_helpers
