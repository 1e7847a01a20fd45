#pragma once
// The ban record conversion: source records to the converted ban list.

#include "documents/converted_ban_list.h"
#include "documents/nodes/node.h"
#include "documents/nodes/ordered_mapping.h"
#include "main/console/console.h"
#include "support/stage_memory.h"

namespace wexmoor {

// Converts every record of the source mapping in order, writing a "Key: " and an
// "Inserted " line for each. Ends the run when a record cannot be converted.
// Each record is released from `source` once converted, so that the tree gives
// memory back while the converted list grows in the chunks of `memory`;
// `source` is left empty.
ConvertedBanList convert_ban_list(OrderedMapping&& source, ConsoleOutput& console,
                                  StageMemory memory = {});

}  // namespace wexmoor
