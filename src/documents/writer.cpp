#include "documents/writer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "documents/scalar_style.h"
#include "documents/writer_astral.h"
#include "documents/writer_emitter.h"
#include "documents/writer_output.h"

namespace wexmoor {
namespace {

constexpr std::size_t kInitialOutputCapacity = 128;

class BufferSink final : public OutputSink {
 public:
  explicit BufferSink(std::string& buffer) : buffer_(buffer) {}
  std::expected<void, IoError> write(std::string_view bytes) override {
    buffer_.append(bytes);
    return {};
  }

 private:
  std::string& buffer_;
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
    for (std::size_t position = 0; position < bans.field_count(index); ++position) {
      const FieldView field = bans.field(index, position);
      if (auto written = text(field.name); !written) return written;
      if (auto written = field.is_list ? sequence(field.texts) : text(field.texts.front());
          !written) {
        return written;
      }
    }
    return emitter_.end_mapping();
  }

  // A `List` value: a sequence, empty or not.
  std::expected<void, WriterError> sequence(std::span<const std::string_view> items) {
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
  BufferSink sink(output);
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
