#pragma once
// Converted ban lists as tests write and compare them: a record map holds its
// fields by name, in byte order of the names ("ips", "reason", "users",
// "uuids"), each value a `Text` or a `List` of texts. The converted list keeps
// its records packed and takes them as views (FieldSource); these helpers pack
// record maps into it and unpack them again. Shared with the writer's fuzz
// target and benchmark, so they must not need GoogleTest.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "documents/converted_ban_list.h"

namespace wexmoor::test_helpers {

// A converted field value, written without any mark of its variant.
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct List {
  std::vector<std::string> items;
  friend bool operator==(const List&, const List&) = default;
};
using Value = std::variant<Text, List>;

// The converted fields of one record, ordered by the bytes of the field name.
class RecordMap {
 public:
  using Field = std::pair<std::string, Value>;

  // Inserts or replaces a field, keeping byte order of the names.
  void put(std::string name, Value value);
  const std::vector<Field>& fields() const { return fields_; }
  friend bool operator==(const RecordMap&, const RecordMap&) = default;

 private:
  std::vector<Field> fields_;
};

// Fields may come in any order: the record map sorts them by name.
RecordMap record_of(std::vector<std::pair<std::string, Value>> fields);

// Packs `record` at the end of `bans`.
void push_record(ConvertedBanList& bans, const RecordMap& record);
// A list of `records`, in order.
ConvertedBanList ban_list_of(std::initializer_list<RecordMap> records);

// Record `index` unpacked, for comparisons.
RecordMap record_map(const ConvertedBanList& bans, std::size_t index);
// Field `position` of record `index`, counting in name order.
FieldView field_at(const ConvertedBanList& bans, std::size_t index, std::size_t position);
// Text `position` of a field's texts.
std::string_view text_at(const PackedTexts& texts, std::size_t position);

}  // namespace wexmoor::test_helpers
