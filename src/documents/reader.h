#pragma once
// The documents folder: YAML text to trees and the converted list back to YAML
// text, in the order the data flows: the source document reader (here, its
// stages in reading/), the node model the reader builds and the conversion walks
// (nodes/), the converted ban list the conversion builds and the writer reads
// (converted_ban_list.h), and the target document writer (writer.h, its pieces
// in writing/). It works on texts in memory: the console, the files and the
// conversion from one layout to the other are main/'s.
//
// The source document reader: YAML text to a list of document trees. Its stages
// are in reading/, one file each: the scanner turns text into tokens (the token
// path in scanner.cpp, the block-line lane in block_line_lane.cpp, the rules
// both share in scanning_rules.h), the parser turns tokens into events, the
// composer turns events into trees of the node model (nodes/), and scalar
// resolution decides each scalar's kind.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "documents/nodes/node.h"
#include "support/passed_input.h"
#include "support/stage_memory.h"

namespace wexmoor {

// Position of a fault: characters (Unicode scalar values) before it, its line
// (from 1) and the characters between the line's start and it (from 0).
struct Marker {
  std::uint64_t index = 0;
  std::uint64_t line = 1;
  std::uint64_t col = 0;
  friend bool operator==(const Marker&, const Marker&) = default;
};

struct ReaderError {
  Marker mark;
  std::string info;
  // `ScanError { mark: Marker { index: 4, line: 1, col: 4 }, info: "..." }`
  std::string detail() const;
};

// Reads every document of `text`; the first fault ends the read. The trees are
// built in the chunks of `memory`. The read tells `passed` how much of the text
// it has passed, so that the text's owner can give that memory back for the
// trees to be built in: a large text and its tree are then not held whole at
// the same time, and the tree takes over the text's memory instead of fresh
// memory.
std::expected<std::vector<Node>, ReaderError> read_documents(std::string_view text,
                                                             StageMemory memory = {},
                                                             PassedInput passed = {});

}  // namespace wexmoor
