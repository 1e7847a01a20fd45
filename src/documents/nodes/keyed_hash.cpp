#include "documents/nodes/keyed_hash.h"

#include <random>

namespace wexmoor {

SipHashKey make_process_hash_key() {
  try {
    std::random_device device;
    const auto word = [&device] {
      return (std::uint64_t{device()} << 32) | std::uint64_t{device()};
    };
    return {word(), word()};
  } catch (...) {
    // Without an entropy source the hash is still correct, only predictable.
    return {0x0706'0504'0302'0100u, 0x0F0E'0D0C'0B0A'0908u};
  }
}

}  // namespace wexmoor
