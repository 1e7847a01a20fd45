#pragma once
// The converted ban list: what the conversion builds and the writer lays out.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/nodes/node.h"
#include "documents/nodes/node_list.h"
#include "support/chunked_text.h"
#include "support/memory.h"
#include "support/passed_input.h"
#include "support/stage_memory.h"

namespace wexmoor {

// The texts of one stored field, in order, read from their packed form.
class PackedTexts {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    Iterator() = default;
    std::string_view operator*() const { return {text_, length_}; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& left, const Iterator& right) {
      return left.left_ == right.left_;
    }

   private:
    Iterator(const char* next, std::size_t left) : left_(left) { read_length(next); }
    // Reads the length of the text at `packed`, where one is left.
    void read_length(const char* packed);
    const char* text_ = nullptr;  // the current text, its length read once
    std::size_t length_ = 0;
    std::size_t left_ = 0;
    friend class PackedTexts;
  };

  PackedTexts() = default;
  PackedTexts(const char* first, std::size_t count) : first_(first), count_(count) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view front() const { return *begin(); }
  Iterator begin() const { return {first_, count_}; }
  Iterator end() const { return {nullptr, 0}; }

 private:
  const char* first_ = nullptr;
  std::size_t count_ = 0;
};

// Whether a field's value is a `Text`, one text, or a `List` of any number.
enum class FieldShape : bool { OneText, TextList };

// One field of a record to store, by views of its texts: a `Text` value is one
// text of shape OneText. A list taken from a document may be given as its
// nodes instead, of which the String ones are the texts, so that a list of
// millions of items is packed without gathering views of them first.
struct FieldSource {
  static constexpr std::size_t kNameNotLookedUp = static_cast<std::size_t>(-1);

  std::string_view name;
  FieldShape shape = FieldShape::OneText;
  std::span<const std::string_view> texts;
  const NodeList* string_nodes = nullptr;
  // The name's id from `name_id` of the list the field goes to, for a caller
  // that stores the same few names record after record; else looked up by
  // the name (the conversion of 100,000 records 1.12 times the instructions).
  std::size_t name_id = kNameNotLookedUp;

  template <typename Visit>
  void for_each_text(Visit&& visit) const {
    if (string_nodes == nullptr) {
      for (const std::string_view text : texts) visit(text);
      return;
    }
    for (const Node& node : *string_nodes) {
      if (const auto text = node.into_text()) visit(*text);
    }
  }
};

// One field of a stored record: its name and its texts. A `Text` value has
// exactly one text; a `List` value any number. The name's id is the list's
// (`name_id`): the same for the same name in every record.
struct FieldView {
  std::string_view name;
  FieldShape shape = FieldShape::OneText;
  PackedTexts texts;
  std::size_t name_id = 0;
};

// Record index to record map. Indexes run from 0 without gaps, so the index of a
// record is its position. Records are packed one after the other into blocks
// that never move, each text behind its length, so a list of millions of
// records costs little more than its texts. The blocks and the table of where
// each record starts are chunks of the conversion's memory, which in a run takes
// the chunks the tree gives back while the list grows.
class ConvertedBanList {
 public:
  // Builds in chunks fresh from the system.
  ConvertedBanList() = default;
  // Builds in `memory`'s chunks, and gives them back to it when the list goes.
  explicit ConvertedBanList(StageMemory memory) : memory_(memory), record_starts_(memory) {}

  // Packs a record from views of its texts: no copy is made but the packed one.
  // `fields` must be in byte order of their names.
  void push_back(std::span<const FieldSource> fields);

  // The id the list stores a field name by, the name kept from then on.
  std::size_t name_id(std::string_view name);
  std::size_t size() const { return record_starts_.size() / sizeof(const char*); }
  bool empty() const { return size() == 0; }

  // What packing a field takes: its name's id, its texts, their packed bytes.
  struct FieldPlan {
    std::size_t name_id;
    std::size_t count;
    std::size_t packed_bytes;  // each text behind its length
  };

  // The fields of one record in name order, read one after the other.
  class Fields {
   public:
    class Iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = FieldView;
      using difference_type = std::ptrdiff_t;

      Iterator() = default;
      FieldView operator*() const { return current_; }
      Iterator& operator++();
      void operator++(int) { ++*this; }
      friend bool operator==(const Iterator& left, const Iterator& right) {
        return left.left_ == right.left_;
      }

     private:
      Iterator(const ConvertedBanList* list, const char* next, std::size_t left)
          : list_(list), left_(left) {
        read_field(next);
      }
      // Reads the header of the field at `packed`, where one is left.
      void read_field(const char* packed);
      const ConvertedBanList* list_ = nullptr;
      FieldView current_;           // the current field, its header read once
      const char* next_ = nullptr;  // the field after it
      std::size_t left_ = 0;
      friend class Fields;
    };
    Iterator begin() const { return {list_, first_, count_}; }
    Iterator end() const { return {}; }
    std::size_t size() const { return count_; }

   private:
    Fields(const ConvertedBanList* list, const char* first, std::size_t count)
        : list_(list), first_(first), count_(count) {}
    const ConvertedBanList* list_;
    const char* first_;
    std::size_t count_;
    friend class ConvertedBanList;
  };
  Fields fields(std::size_t index) const;

  // For a reader of the records in index order that says which record it has
  // come to (passed_input.h): every chunk that holds only records before it
  // goes back to the list's memory, for the output text to be written in, and
  // no record before it may be read again. Valid while the list stays where
  // it is. (1M records: the long-reason list's peak 1,007.7 MiB against
  // 1,760.2 MiB with the list held whole beside the output, the short list's
  // 180.5 against 185.5 MiB.)
  PassedInput passed_records() noexcept { return {&tell_passed, this, next_passed_mark()}; }

 private:
  // Hands out memory from blocks that never move; a request larger than a block
  // gets a block of its own.
  char* allocate(std::size_t bytes);

  const char* record_start(std::size_t index) const {
    const char* start = nullptr;
    std::memcpy(&start, record_starts_.data() + index * sizeof start, sizeof start);
    return start;
  }

  // The first record of the chunk after the oldest one still held: reaching it
  // passes that chunk.
  std::size_t next_passed_mark() const noexcept {
    return chunks_given_back_ + 1 < chunk_first_records_.size()
               ? chunk_first_records_[chunks_given_back_ + 1]
               : SIZE_MAX;
  }
  static std::size_t tell_passed(void* list, std::size_t index) noexcept;

  static constexpr std::size_t kBlockSize = kChunkBytes;
  StageMemory memory_;
  // Where each record's packed form starts, a pointer each: grown chunk by
  // chunk as the tree gives them back, where a vector would grow on top.
  ChunkedText record_starts_;
  // The blocks. A record's packed form: its field count, then per field its
  // name, kind, text count and text bytes, then each text behind its length.
  std::vector<StageChunk> chunks_;
  std::vector<std::size_t> chunk_first_records_;  // the index of each chunk's first record
  std::size_t chunks_given_back_ = 0;             // from the first, to a reader's word
  std::vector<MappedBlock> blocks_;               // records larger than a quarter block
  char* block_next_ = nullptr;
  std::size_t block_left_ = 0;
  std::vector<std::string> names_;  // the few distinct field names
  std::vector<FieldPlan> plans_;    // the record being packed; reused
};

}  // namespace wexmoor
