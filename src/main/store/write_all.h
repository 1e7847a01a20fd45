#pragma once
// Writing a whole text to a file descriptor.

#include <cstddef>
#include <expected>
#include <string_view>

#include "diagnostics/io_error.h"

namespace wexmoor {

// What one write call passes at most. A larger write makes the file system
// cache the file in 2 MiB pieces, and where the machine is a guest that hands
// freed memory back to its host, such a piece costs far more to fill than
// smaller ones: a 156 MB list stored in 1 MiB writes took 0.04 s of system time
// against 0.42 s in one write (AMD EPYC, a KVM guest).
inline constexpr std::size_t kWritePieceBytes = std::size_t{1} << 20;

// Writes all of `bytes`, at most kWritePieceBytes at a time, retrying
// interrupted and partial writes; a write that reports zero bytes while bytes
// remain fails with "failed to write whole buffer".
std::expected<void, IoError> write_all(int descriptor, std::string_view bytes);

}  // namespace wexmoor
