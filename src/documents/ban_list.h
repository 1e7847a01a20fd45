#pragma once
// The converted ban list: what the conversion builds and the writer lays out.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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
// ("ips", "reason", "users", "uuids"). Used to build a record; the list stores
// records packed.
class RecordMap {
 public:
  using Field = std::pair<std::string, Value>;

  // Inserts or replaces a field, keeping byte order of the names.
  void put(std::string name, Value value);
  void clear() { fields_.clear(); }
  const std::vector<Field>& fields() const { return fields_; }
  friend bool operator==(const RecordMap&, const RecordMap&) = default;

 private:
  std::vector<Field> fields_;
};

// One field of a stored record: its name and its texts. A `Text` value has
// exactly one text; a `List` value any number.
struct FieldView {
  std::string_view name;
  bool is_list = false;
  std::span<const std::string_view> texts;
};

// Record index to record map. Indexes run from 0 without gaps, so the index of a
// record is its position. Records are packed: every text lives in a shared
// arena of blocks, so a list of millions of records costs little more
// than its texts and never moves them as it grows.
class ConvertedBanList {
 public:
  ConvertedBanList() = default;
  ConvertedBanList(std::initializer_list<RecordMap> records);
  ConvertedBanList(ConvertedBanList&&) noexcept = default;
  ConvertedBanList& operator=(ConvertedBanList&&) noexcept = default;

  void push_back(const RecordMap& record);
  std::size_t size() const { return record_starts_.size(); }
  // Totals over all records, from which the writer sizes its output.
  std::size_t text_bytes() const { return text_bytes_; }
  std::size_t text_count() const { return text_count_; }
  std::size_t field_count() const { return fields_.size(); }
  bool empty() const { return record_starts_.empty(); }

  // The fields of record `index` in name order.
  std::vector<FieldView> fields_of(std::size_t index) const;
  std::size_t field_count(std::size_t index) const {
    return field_end(index) - record_starts_[index];
  }
  // Field `position` of record `index`, counting in name order.
  FieldView field(std::size_t index, std::size_t position) const {
    return view(fields_[record_starts_[index] + position]);
  }
  // The record unpacked, for comparisons.
  RecordMap record_map(std::size_t index) const;

 private:
  struct PackedField {
    std::uint32_t name;  // position in names_
    bool is_list;
    const std::string_view* texts;  // in the arena
    std::size_t text_count;
  };

  // Hands out memory from blocks that never move; a request larger than a block
  // gets a block of its own.
  void* allocate(std::size_t bytes, std::size_t alignment);
  std::uint32_t name_id(std::string_view name);
  FieldView view(const PackedField& field) const {
    return {names_[field.name], field.is_list, {field.texts, field.text_count}};
  }
  std::size_t field_end(std::size_t index) const {
    return index + 1 < record_starts_.size() ? record_starts_[index + 1] : fields_.size();
  }

  static constexpr std::size_t kFirstBlockSize = std::size_t{1} << 20;
  static constexpr std::size_t kLargestBlockSize = std::size_t{64} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_bytes_ = 0;  // all blocks so far
  char* block_next_ = nullptr;
  std::size_t block_left_ = 0;
  std::vector<std::string> names_;  // the few distinct field names
  // Deques grow without moving what they hold, so no growth step needs twice the room.
  std::deque<PackedField> fields_;
  std::deque<std::size_t> record_starts_;
  std::size_t text_bytes_ = 0;
  std::size_t text_count_ = 0;
};

}  // namespace wexmoor
