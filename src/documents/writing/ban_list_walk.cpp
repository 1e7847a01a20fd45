#include "documents/writing/ban_list_walk.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "documents/writing/requested_style.h"

namespace wexmoor {
namespace {

// Walks the converted ban list once, sending each event as soon as it is known.
class BanListEvents {
 public:
  BanListEvents(EventEmitter& emitter, AstralStandIns& stand_ins, PassedInput passed)
      : emitter_(emitter), stand_ins_(stand_ins), passed_(passed) {}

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
      passed_.passed(index);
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
      if (auto written = name(field.name, field.name_id); !written) return written;
      if (auto written = field.shape == FieldShape::TextList ? sequence(field.texts)
                                                             : text(field.texts.front());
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

  // An ASCII line, the common text, is looked at in one pass before its
  // grammar; any other goes through the stand-ins and every style rule (which
  // search each text again: writer_bench 1.02 times the time, medians of 3
  // alternating pairs; the writer's instructions on 100k 1.011).
  std::expected<void, WriterError> text(std::string_view content) {
    if (is_ascii_line(content)) return emitter_.scalar(content, style_by_grammar(content));
    return emitter_.scalar(stand_ins_.substitute(content), requested_style(content));
  }

  // Field names come from a handful and recur in every record: the style of
  // each is worked out once and found by the name's id. A name that needs
  // stand-ins goes the long way, so that they are counted where they occur.
  // (Worked out each time: a 1M run 1.05 times the time, AMD EPYC; found by
  // comparing the name with each known one: the writer's instructions on
  // 100k 2,392.4 M against 2,374.4 M.)
  std::expected<void, WriterError> name(std::string_view content, std::size_t id) {
    if (id < kMostKnownNames) {
      if (known_styles_[id]) return emitter_.scalar(content, *known_styles_[id]);
      if (AstralStandIns::needs_none(content)) known_styles_[id] = requested_style(content);
    }
    return text(content);
  }

  static constexpr std::size_t kMostKnownNames = 8;

  EventEmitter& emitter_;
  AstralStandIns& stand_ins_;
  PassedInput passed_;
  std::array<std::optional<RequestedStyle>, kMostKnownNames> known_styles_{};  // by name id
};

}  // namespace

std::expected<void, WriterError> emit_ban_list(const ConvertedBanList& bans, EventEmitter& emitter,
                                               AstralStandIns& stand_ins, PassedInput passed) {
  return BanListEvents(emitter, stand_ins, passed).document(bans);
}

}  // namespace wexmoor
