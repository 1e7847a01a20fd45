#pragma once
// Writing a whole text to a file descriptor.

#include <expected>
#include <string_view>

#include "diagnostics/io_error.h"

namespace wexmoor {

// Writes all of `bytes`, retrying interrupted and partial writes; a write that
// reports zero bytes while bytes remain fails with "failed to write whole buffer".
std::expected<void, IoError> write_all(int descriptor, std::string_view bytes);

}  // namespace wexmoor
