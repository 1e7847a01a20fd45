#pragma once
// Keyed SipHash-1-3, and the per-process key that the node hash uses, so that a
// crafted file cannot pile its keys onto one place of a mapping's index and make
// reading quadratic. Order never depends on hashes, so runs stay reproducible.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace wexmoor {

// The 128-bit key as two words: k0 from key bytes 0-7, k1 from bytes 8-15, each
// read little-endian.
struct SipHashKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// SipHash-1-3: one compression round per 8-byte word, three finalisation rounds.
// Inline: the mapping hashes every text key through it.
inline std::uint64_t siphash13(std::string_view bytes, const SipHashKey& key) {
  std::uint64_t v0 = key.k0 ^ 0x736F'6D65'7073'6575u;
  std::uint64_t v1 = key.k1 ^ 0x646F'7261'6E64'6F6Du;
  std::uint64_t v2 = key.k0 ^ 0x6C79'6765'6E65'7261u;
  std::uint64_t v3 = key.k1 ^ 0x7465'6462'7974'6573u;
  const auto round = [&] {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  };
  const auto absorb_word = [&](std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  };
  std::size_t offset = 0;
  for (; offset + 8 <= bytes.size(); offset += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + offset, 8);
    // SipHash reads its words little-endian, whatever the host.
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    absorb_word(word);
  }
  // The tail bytes, and the length's low byte on top.
  std::uint64_t last = std::uint64_t{bytes.size()} << 56;
  for (std::size_t i = 0; offset + i < bytes.size(); ++i) {
    last |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
  }
  absorb_word(last);
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Random per process; a fixed key when there is no entropy source.
SipHashKey make_process_hash_key();

inline const SipHashKey& process_hash_key() {
  static const SipHashKey key = make_process_hash_key();
  return key;
}

}  // namespace wexmoor
