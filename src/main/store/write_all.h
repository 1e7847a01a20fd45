#pragma once
// Writing a whole text to a file descriptor.

#include <cstddef>
#include <expected>
#include <string_view>

#include "diagnostics/io_error.h"

namespace wexmoor {

// What one write call passes at most. The file system caches a file in pieces
// as large as the writes that fill it, up to 2 MiB, and where the machine is a
// guest that hands freed memory back to its host, large pieces come from
// memory the host has taken back and cost far more to fill than small ones,
// which recently freed pages give (AMD EPYC, a KVM guest): a 156 MB list
// stored in 1 MiB writes took 0.04 s of system time against 0.42 s in one
// write; 1 MiB writes against 64 KiB ones, a whole run's wall / system time:
// 1.144 / 1.580 on 10M records (1.5 GB), 1.040 / 1.272 on 3M, inside the
// noise on 1M, whose store costs 0.04 s either way.
inline constexpr std::size_t kWritePieceBytes = std::size_t{64} << 10;

// Writes all of `bytes`, at most kWritePieceBytes at a time, retrying
// interrupted and partial writes; a write that reports zero bytes while bytes
// remain fails with "failed to write whole buffer".
std::expected<void, IoError> write_all(int descriptor, std::string_view bytes);

}  // namespace wexmoor
