#pragma once
// The target document writer: the converted ban list as YAML text, laid out by
// libyaml's emitter. Its pieces are in writing/: the walk over the list that
// sends events as it goes, the owner of libyaml's emitter, the style requested
// for each text, the stand-ins for characters libyaml would escape, and the
// buffer the output is collected in.

#include <expected>
#include <string>

#include "documents/converted_ban_list.h"
#include "support/chunked_text.h"
#include "support/passed_input.h"
#include "support/stage_memory.h"

namespace wexmoor {

struct WriterError {
  std::string detail;
};

// The output text, in the chunks of `memory`: in a run, those the tree and the
// list have given back, before fresh ones. The writer reads the records once,
// in order, and tells `passed` the index of each record it comes to, so that
// the list's owner can give the memory of those before it back
// (ConvertedBanList::passed_records) for the output to be built in.
std::expected<ChunkedText, WriterError> serialize_ban_list(const ConvertedBanList& bans,
                                                           StageMemory memory = {},
                                                           PassedInput passed = {});

}  // namespace wexmoor
