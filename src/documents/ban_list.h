#pragma once
// The converted ban list: what the conversion builds and the writer lays out.

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace wexmoor {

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

// The converted fields of one record, ordered by the bytes of the field name
// ("ips", "reason", "users", "uuids").
class RecordMap {
 public:
  using Field = std::pair<std::string, Value>;

  // Inserts or replaces a field, keeping byte order of the names.
  void put(std::string name, Value value) {
    if (fields_.empty()) fields_.reserve(kMaxFields);
    auto position = fields_.begin();
    while (position != fields_.end() && position->first < name) ++position;
    if (position != fields_.end() && position->first == name) {
      position->second = std::move(value);
    } else {
      fields_.emplace(position, std::move(name), std::move(value));
    }
  }
  const std::vector<Field>& fields() const { return fields_; }
  friend bool operator==(const RecordMap&, const RecordMap&) = default;

 private:
  static constexpr std::size_t kMaxFields = 4;  // "ips", "reason", "users", "uuids"
  std::vector<Field> fields_;
};

// Record index to record map. Indexes run from 0 without gaps, so the index of a
// record is its position in this vector.
using ConvertedBanList = std::vector<RecordMap>;

}  // namespace wexmoor
