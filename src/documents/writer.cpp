#include "documents/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "diagnostics/large_buffers.h"
#include "documents/scalar_style.h"
#include "documents/writer_astral.h"
#include "documents/writer_emitter.h"
#include "documents/writer_output.h"

namespace wexmoor {
namespace {

constexpr std::size_t kInitialOutputCapacity = 128;

// Roughly what the layout adds around the texts: an index line per record, a
// name line per field, a dash, quotes and a line feed per text.
std::size_t expected_output_size(const ConvertedBanList& bans) {
  return bans.text_bytes() + 8 * bans.text_count() + 16 * bans.field_count() + 12 * bans.size();
}

// Appends to the output. Its first growth goes straight to the expected size:
// growing a text of hundreds of megabytes by doubling would hold the old and the
// new storage at once, and touch both.
class BufferSink final : public OutputSink {
 public:
  BufferSink(std::string& buffer, std::size_t expected_size)
      : buffer_(buffer), expected_size_(expected_size) {}
  std::expected<void, IoError> write(std::string_view bytes) override {
    const std::size_t needed = buffer_.size() + bytes.size();
    if (needed > buffer_.capacity()) {
      // Past the estimate, grow by half rather than double.
      const std::size_t grown =
          buffer_.capacity() < expected_size_ ? expected_size_ : needed + needed / 2;
      reserve_large(buffer_, std::max(needed, grown));
    }
    buffer_.append(bytes);
    return {};
  }

 private:
  std::string& buffer_;
  std::size_t expected_size_;
};

// Walks the converted ban list once, sending each event as soon as it is known.
class BanListEvents {
 public:
  BanListEvents(EventEmitter& emitter, AstralStandIns& stand_ins)
      : emitter_(emitter), stand_ins_(stand_ins) {}

  std::expected<void, WriterError> document(const ConvertedBanList& bans) {
    if (auto started = emitter_.start_document(); !started) return started;
    if (auto started = emitter_.start_mapping(); !started) return started;
    if (auto written = records(bans); !written) return written;
    if (auto ended = emitter_.end_mapping(); !ended) return ended;
    return emitter_.end_document();
  }

 private:
  std::expected<void, WriterError> records(const ConvertedBanList& bans) {
    for (std::size_t index = 0; index < bans.size(); ++index) {
      if (auto written = record(index, bans); !written) return written;
    }
    return {};
  }

  std::expected<void, WriterError> record(std::uint64_t index, const ConvertedBanList& bans) {
    std::array<char, std::numeric_limits<std::uint64_t>::digits10 + 1> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), index).ptr;
    if (auto written = emitter_.scalar(std::string_view(digits.data(), end), RequestedStyle::Plain);
        !written) {
      return written;
    }
    if (auto started = emitter_.start_mapping(); !started) return started;
    for (const FieldView field : bans.fields(index)) {
      if (auto written = text(field.name); !written) return written;
      if (auto written = field.is_list ? sequence(field.texts) : text(field.texts.front());
          !written) {
        return written;
      }
    }
    return emitter_.end_mapping();
  }

  // A `List` value: a sequence, empty or not.
  std::expected<void, WriterError> sequence(const PackedTexts& items) {
    if (auto started = emitter_.start_sequence(); !started) return started;
    for (const std::string_view item : items) {
      if (auto written = text(item); !written) return written;
    }
    return emitter_.end_sequence();
  }

  std::expected<void, WriterError> text(std::string_view content) {
    return emitter_.scalar(stand_ins_.substitute(content), requested_style(content));
  }

  EventEmitter& emitter_;
  AstralStandIns& stand_ins_;
};

}  // namespace

std::expected<std::string, WriterError> serialize_ban_list(const ConvertedBanList& bans) {
  std::string output;
  output.reserve(kInitialOutputCapacity);
  BufferSink sink(output, expected_output_size(bans));
  AstralStandIns stand_ins;
  {
    // The emitter is deleted at the end of this scope, on success and failure alike.
    EventEmitter emitter(sink);
    BanListEvents events(emitter, stand_ins);
    if (auto written = events.document(bans); !written) return std::unexpected(written.error());
  }
  stand_ins.restore(output);
  if (auto checked = check_output_utf8(output); !checked) return std::unexpected(checked.error());
  return output;
}

}  // namespace wexmoor
