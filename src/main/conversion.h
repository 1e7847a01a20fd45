#pragma once
// The ban record conversion: source records to the converted ban list.

#include "documents/ban_list.h"
#include "documents/node.h"
#include "main/console.h"

namespace wexmoor {

// Converts every record of the source mapping in order, writing a "Key: " and an
// "Inserted " line for each. Ends the run when a record cannot be converted.
// Each record's value is released from `source` once converted, so that the
// converted list grows into the memory the tree gives back; the keys stay.
ConvertedBanList convert_ban_list(OrderedMapping&& source, ConsoleOutput& console);

}  // namespace wexmoor
