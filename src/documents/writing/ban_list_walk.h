#pragma once
// The writer's one pass over the converted ban list: each event goes to libyaml
// as soon as it is known, and no intermediate tree is built.

#include <expected>

#include "documents/converted_ban_list.h"
#include "documents/writer.h"
#include "documents/writing/astral_stand_ins.h"
#include "documents/writing/emitter.h"
#include "support/passed_input.h"

namespace wexmoor {

// The document, from its start to its end: the root mapping from record index to
// record map, each field a scalar or a sequence of scalars. `passed` hears the
// index of each record as the walk comes to it.
std::expected<void, WriterError> emit_ban_list(const ConvertedBanList& bans, EventEmitter& emitter,
                                               AstralStandIns& stand_ins, PassedInput passed = {});

}  // namespace wexmoor
