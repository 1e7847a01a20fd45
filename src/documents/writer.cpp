/*
 * Turns a converted ban list into YAML text in three steps over one output: the walk sends events
 * to the emitter, the characters stood in for are put back, and the UTF-8 is checked. An error
 * from the walk or the check is returned in place of the text.
 */
#include "documents/writer.h"

#include "documents/writing/astral_stand_ins.h"
#include "documents/writing/ban_list_walk.h"
#include "documents/writing/emitter.h"
#include "documents/writing/output_buffer.h"

namespace wexmoor {
namespace {

std::expected<void, WriterError> write_ban_list(const ConvertedBanList& bans, ChunkedText& output,
                                                PassedInput passed) {
  OutputBuffer sink(output);
  AstralStandIns stand_ins;
  {
    // The emitter is deleted at the end of this scope, on success and failure alike.
    EventEmitter emitter(sink);
    if (auto written = emit_ban_list(bans, emitter, stand_ins, passed); !written) {
      return std::unexpected(written.error());
    }
  }
  stand_ins.restore(output);
  return check_output_utf8(output.view());
}

}  // namespace

std::expected<ChunkedText, WriterError> serialize_ban_list(const ConvertedBanList& bans,
                                                           StageMemory memory, PassedInput passed) {
  ChunkedText output(memory);
  if (auto written = write_ban_list(bans, output, passed); !written) {
    return std::unexpected(written.error());
  }
  return output;
}

}  // namespace wexmoor
