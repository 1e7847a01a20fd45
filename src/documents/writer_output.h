#pragma once
// The last check of the writer's output before it becomes text.

#include <expected>
#include <string_view>

#include "documents/writer.h"

namespace wexmoor {

// The writer error for the first ill-formed or unfinished UTF-8 sequence, if any.
std::expected<void, WriterError> check_output_utf8(std::string_view output);

}  // namespace wexmoor
