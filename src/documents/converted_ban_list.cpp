#include "documents/converted_ban_list.h"

#include <cstring>
#include <span>

namespace wexmoor {

namespace {

// Lengths and counts are stored in seven-bit groups, low group first; the high
// bit of a byte says another follows.
std::size_t varint_size(std::size_t value) {
  // Even zero takes one byte. 300 takes two, since 300 >> 7 is 2, which is below 0x80.
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Writes exactly varint_size(value) bytes and returns the place after them: 300 becomes 0xAC,
// 0x02.
char* put_varint(char* out, std::size_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>(0x80 | (value & 0x7F));
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

// Leaves `in` after the number: 0xAC, 0x02 gives 44 | (2 << 7) = 300. There is no end check, so
// `in` must stand at the start of a number from put_varint.
std::size_t get_varint(const char*& in) {
  std::size_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*in++);
    value |= std::size_t{byte & 0x7Fu} << shift;
    if (byte < 0x80) return value;
  }
}

struct FieldHeader {
  std::size_t name_id;
  FieldShape shape;
  std::size_t count;
  std::size_t text_bytes;  // the packed texts, lengths included
};

FieldHeader get_field_header(const char*& in) {
  FieldHeader header{};
  header.name_id = get_varint(in);
  header.shape = *in++ != 0 ? FieldShape::TextList : FieldShape::OneText;
  header.count = get_varint(in);
  header.text_bytes = get_varint(in);
  return header;
}

}  // namespace

void PackedTexts::Iterator::read_length(const char* packed) {
  if (left_ == 0) return;
  length_ = get_varint(packed);
  text_ = packed;
}

PackedTexts::Iterator& PackedTexts::Iterator::operator++() {
  --left_;
  read_length(text_ + length_);
  return *this;
}

void ConvertedBanList::Fields::Iterator::read_field(const char* packed) {
  if (left_ == 0) return;
  const FieldHeader header = get_field_header(packed);
  current_ = {list_->names_[header.name_id], header.shape, PackedTexts(packed, header.count),
              header.name_id};
  next_ = packed + header.text_bytes;
}

ConvertedBanList::Fields::Iterator& ConvertedBanList::Fields::Iterator::operator++() {
  --left_;
  read_field(next_);
  return *this;
}

char* ConvertedBanList::allocate(std::size_t bytes) {
  if (block_next_ == nullptr || bytes > block_left_) {
    if (bytes > kBlockSize / 4) {
      // Keep the current block for the small records that follow.
      blocks_.emplace_back(bytes);
      return blocks_.back().data();
    }
    // Blocks of one chunk each, apart from the heap: as the conversion
    // releases the tree record by record, in order, the tree's chunks go back
    // and come out again as these.
    chunks_.emplace_back(memory_);
    chunk_first_records_.push_back(size());
    block_next_ = chunks_.back().data();
    block_left_ = kBlockSize;
  }
  char* result = block_next_;
  block_next_ += bytes;
  block_left_ -= bytes;
  return result;
}

std::size_t ConvertedBanList::name_id(std::string_view name) {
  for (std::size_t id = 0; id < names_.size(); ++id) {
    if (names_[id] == name) return id;
  }
  names_.emplace_back(name);
  return names_.size() - 1;
}

namespace {

// Counts by visiting, because a field given as nodes may hold some that are not strings. The texts
// "a" and "" give count 2 and 3 packed bytes: two lengths of one byte each and one character.
ConvertedBanList::FieldPlan plan_of(const FieldSource& field, std::size_t name_id) {
  ConvertedBanList::FieldPlan plan{name_id, 0, 0};
  field.for_each_text([&](std::string_view text) {
    ++plan.count;
    plan.packed_bytes += varint_size(text.size()) + text.size();
  });
  return plan;
}

}  // namespace

void ConvertedBanList::push_back(std::span<const FieldSource> fields) {
  // Sized first, so that the record is packed in one allocation; the plans
  // keep the sizes and name ids for the packing.
  plans_.clear();
  std::size_t bytes = varint_size(fields.size());
  for (const FieldSource& field : fields) {
    const std::size_t id =
        field.name_id != FieldSource::kNameNotLookedUp ? field.name_id : name_id(field.name);
    const FieldPlan& plan = plans_.emplace_back(plan_of(field, id));
    bytes += varint_size(plan.name_id) + 1 + varint_size(plan.count) +
             varint_size(plan.packed_bytes) + plan.packed_bytes;
  }
  char* out = allocate(bytes);
  record_starts_.append(std::string_view(reinterpret_cast<const char*>(&out), sizeof out));
  out = put_varint(out, fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldSource& field = fields[i];
    const FieldPlan& plan = plans_[i];
    out = put_varint(out, plan.name_id);
    *out++ = field.shape == FieldShape::TextList ? 1 : 0;
    out = put_varint(out, plan.count);
    out = put_varint(out, plan.packed_bytes);
    field.for_each_text([&](std::string_view text) {
      out = put_varint(out, text.size());
      if (!text.empty()) std::memcpy(out, text.data(), text.size());
      out += text.size();
    });
  }
}

std::size_t ConvertedBanList::tell_passed(void* list, std::size_t index) noexcept {
  auto& bans = *static_cast<ConvertedBanList*>(list);
  while (bans.next_passed_mark() <= index) {
    const StageChunk passed = std::move(bans.chunks_[bans.chunks_given_back_++]);
  }
  bans.record_starts_.give_back_before(index * sizeof(const char*));
  return bans.next_passed_mark();
}

// `index` must be below size(). The result keeps a pointer to this list for looking up names, so
// the list must stay in place while it is used.
ConvertedBanList::Fields ConvertedBanList::fields(std::size_t index) const {
  const char* in = record_start(index);
  const std::size_t count = get_varint(in);
  return {this, in, count};
}

}  // namespace wexmoor
