#include "documents/writer.h"

#include <cstddef>
#include <string>

#include "documents/writing/astral_stand_ins.h"
#include "documents/writing/ban_list_walk.h"
#include "documents/writing/emitter.h"
#include "documents/writing/output_buffer.h"

namespace wexmoor {
namespace {

constexpr std::size_t kInitialOutputCapacity = 128;

// Roughly what the layout adds around the texts: an index line per record, a
// name line per field, a dash, quotes and a line feed per text.
std::size_t expected_output_size(const ConvertedBanList& bans) {
  return bans.text_bytes() + 8 * bans.text_count() + 16 * bans.field_count() + 12 * bans.size();
}

// Writes the list into `output`: a std::string, or a PlannedText.
template <typename Text>
std::expected<void, WriterError> write_ban_list(const ConvertedBanList& bans, Text& output) {
  OutputBuffer<Text> sink(output, expected_output_size(bans));
  AstralStandIns stand_ins;
  {
    // The emitter is deleted at the end of this scope, on success and failure alike.
    EventEmitter emitter(sink);
    if (auto written = emit_ban_list(bans, emitter, stand_ins); !written) {
      return std::unexpected(written.error());
    }
  }
  stand_ins.restore(output);
  return check_output_utf8(std::string_view(output.data(), output.size()));
}

}  // namespace

std::expected<std::string, WriterError> serialize_ban_list(const ConvertedBanList& bans) {
  std::string output;
  output.reserve(kInitialOutputCapacity);
  if (auto written = write_ban_list(bans, output); !written) {
    return std::unexpected(written.error());
  }
  return output;
}

std::expected<PlannedText, WriterError> serialize_ban_list(const ConvertedBanList& bans,
                                                           MemoryPlan& plan) {
  PlannedText output(plan);
  if (auto written = write_ban_list(bans, output); !written) {
    return std::unexpected(written.error());
  }
  return output;
}

}  // namespace wexmoor
