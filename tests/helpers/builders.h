#pragma once
// Short ways to write texts, trees and ban lists in tests, and one line that
// shows what a read gave.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/nodes/node.h"
#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"

namespace wexmoor::test_helpers {

// `piece` written `times` times over.
std::string repeated(std::string_view piece, std::size_t times);

// Values longer than a chunk of memory, for a read that gives its text back
// as it goes: every `every` records, one more field holds a plain value of
// `bytes` bytes on one line.
struct LongValues {
  std::size_t every = 0;
  std::size_t bytes = 0;
};

// A source ban list of `records` records in the shapes an operator's list
// holds, some 150 bytes each and the same for the same count: plain and
// all-digit user names, UUIDs, addresses in flow and block style, reasons plain,
// in quotes, in other scripts and as block scalars, and fields the conversion
// passes over; with `long_values`, long plain values among them. The one large
// list of the tests.
std::string generated_ban_list(std::size_t records, LongValues long_values = {});

Node text(std::string_view value);
Node number(std::int64_t value);
Node list_of(std::vector<Node> elements);

// Entries are inserted in the order given, so a repeated key moves to the end
// and keeps its last value.
OrderedMapping mapping_of(std::vector<std::pair<Node, Node>> entries);
Node hash_of(std::vector<std::pair<Node, Node>> entries);

// The echo forms of `documents`, joined by " | ".
std::string echo_documents(const std::vector<Node>& documents);

// What a read gave: its documents as echo_documents() shows them, or "error: "
// and the error detail.
std::string describe_read(const std::expected<std::vector<Node>, ReaderError>& result);

}  // namespace wexmoor::test_helpers
