/*
 * Stores converted records packed: text bytes and the views onto them go into arena blocks, while
 * fields_ holds the fields of all records one after another. push_back copies a RecordMap in
 * through allocate and name_id; fields_of and record_map read it back by index. A record owns the
 * fields from its entry in record_starts_ up to the next record's entry, so records can be added
 * at the end alone.
 */
#include "documents/ban_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "diagnostics/large_buffers.h"

namespace wexmoor {

// Finds the first name not below the new one: "reason" put into {"ips", "users"} lands before
// "users", while a name already present has its value replaced.
void RecordMap::put(std::string name, Value value) {
  constexpr std::size_t kUsualFields = 4;  // "ips", "reason", "users", "uuids"
  if (fields_.empty()) fields_.reserve(kUsualFields);
  auto position = std::lower_bound(
      fields_.begin(), fields_.end(), name,
      [](const Field& field, const std::string& key) { return field.first < key; });
  if (position != fields_.end() && position->first == name) {
    position->second = std::move(value);
  } else {
    fields_.emplace(position, std::move(name), std::move(value));
  }
}

ConvertedBanList::ConvertedBanList(std::initializer_list<RecordMap> records) {
  for (const RecordMap& record : records) push_back(record);
}

void* ConvertedBanList::allocate(std::size_t bytes, std::size_t alignment) {
  // At 5 past a multiple of 8 this gives 3; the outer modulo turns 8 into 0 for an address already
  // aligned.
  const std::size_t padding =
      (alignment - reinterpret_cast<std::uintptr_t>(block_next_) % alignment) % alignment;
  if (block_next_ == nullptr || padding + bytes > block_left_) {
    if (bytes > kFirstBlockSize / 4) {
      // Keep the current block for the small texts that follow.
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
      return blocks_.back().get();
    }
    // Blocks grow with the list, so a long list takes few, large blocks that
    // can sit on huge pages, and a short one stays small.
    const std::size_t size = std::clamp(block_bytes_, kFirstBlockSize, kLargestBlockSize);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    if (size >= kLargeBufferBytes) advise_huge_pages(blocks_.back().get(), size);
    // Feeding the total back into the next size gives blocks of 1, 1, 2, 4 MiB and so on, up to 64
    // MiB.
    block_bytes_ += size;
    block_next_ = blocks_.back().get();
    block_left_ = size;
    // Recurses once: the request is at most a quarter of the smallest block, so the fresh one has
    // room.
    return allocate(bytes, alignment);
  }
  char* result = block_next_ + padding;
  block_next_ = result + bytes;
  block_left_ -= padding + bytes;
  return result;
}

std::uint32_t ConvertedBanList::name_id(std::string_view name) {
  for (std::size_t id = 0; id < names_.size(); ++id) {
    if (names_[id] == name) return static_cast<std::uint32_t>(id);
  }
  names_.emplace_back(name);
  return static_cast<std::uint32_t>(names_.size() - 1);
}

void ConvertedBanList::push_back(const RecordMap& record) {
  // Noted before the fields are added, so a record without fields still gets an index, with an
  // empty range.
  record_starts_.push_back(fields_.size());
  for (const auto& [name, value] : record.fields()) {
    const auto* list = std::get_if<List>(&value);
    const std::size_t count = list ? list->items.size() : 1;
    auto* texts = static_cast<std::string_view*>(
        allocate(count * sizeof(std::string_view), alignof(std::string_view)));
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& text = list ? list->items[i] : std::get<Text>(value).text;
      char* stored = static_cast<char*>(allocate(text.size(), 1));
      if (!text.empty()) std::memcpy(stored, text.data(), text.size());
      new (&texts[i]) std::string_view(stored, text.size());
      text_bytes_ += text.size();
    }
    text_count_ += count;
    fields_.push_back({name_id(name), list != nullptr, texts, count});
  }
}

// `index` must be below size(); nothing here checks it.
std::vector<FieldView> ConvertedBanList::fields_of(std::size_t index) const {
  std::vector<FieldView> fields;
  for (std::size_t field = record_starts_[index]; field < field_end(index); ++field) {
    fields.push_back(view(fields_[field]));
  }
  return fields;
}

RecordMap ConvertedBanList::record_map(std::size_t index) const {
  RecordMap record;
  for (const FieldView& field : fields_of(index)) {
    if (field.is_list) {
      record.put(std::string(field.name), List{{field.texts.begin(), field.texts.end()}});
    } else {
      record.put(std::string(field.name), Text{std::string(field.texts.front())});
    }
  }
  return record;
}

}  // namespace wexmoor
