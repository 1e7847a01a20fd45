#include "documents/writing/astral_stand_ins.h"

#include <cstdint>
#include <cstring>

#include "support/utf8.h"

namespace wexmoor {
namespace {

constexpr char32_t kStandIn = U'\uE000';
constexpr std::string_view kStandInBytes = "\xEE\x80\x80";
constexpr std::size_t kNotFound = std::string_view::npos;

bool starts_stand_in(std::string_view text, std::size_t at) {
  return text[at] == kStandInBytes[0] && text.size() - at >= kStandInBytes.size() &&
         text[at + 1] == kStandInBytes[1] && text[at + 2] == kStandInBytes[2];
}

// Lead bytes from F0 up start the characters from U+10000 up.
bool starts_astral(unsigned char byte) {
  return byte >= 0xF0;
}

bool needs_stand_in(std::string_view text, std::size_t at) {
  return starts_astral(static_cast<unsigned char>(text[at])) || starts_stand_in(text, at);
}

// Both kinds start with a byte of 0xEE or more, so ASCII is skipped eight bytes at a time.
std::size_t first_needing_stand_in(std::string_view text) {
  for (std::size_t at = skip_ascii(text, 0); at < text.size(); ++at) {
    if (needs_stand_in(text, at)) return at;
  }
  return kNotFound;
}

// Start of the last U+E000 that ends at or before `end`, or kNotFound.
std::size_t last_stand_in(const char* data, std::size_t end) {
  while (end >= kStandInBytes.size()) {
    const void* found = memrchr(data, kStandInBytes[0], end - (kStandInBytes.size() - 1));
    if (found == nullptr) return kNotFound;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    if (std::memcmp(data + at, kStandInBytes.data(), kStandInBytes.size()) == 0) return at;
    end = at + kStandInBytes.size() - 1;  // search strictly before `at` next time
  }
  return kNotFound;
}

}  // namespace

bool AstralStandIns::needs_none(std::string_view text) {
  return first_needing_stand_in(text) == kNotFound;
}

std::string_view AstralStandIns::substitute(std::string_view text) {
  std::size_t at = first_needing_stand_in(text);
  if (at == kNotFound) return text;

  const std::size_t replaced_before = replaced_.size();
  const std::size_t astral_before = astral_count_;
  scratch_.assign(text.substr(0, at));
  while (at < text.size()) {
    if (!needs_stand_in(text, at)) {
      scratch_.push_back(text[at]);
      ++at;
      continue;
    }
    if (starts_stand_in(text, at)) {
      replaced_.push_back(kStandIn);
      scratch_.append(kStandInBytes);
      at += kStandInBytes.size();
      continue;
    }
    const DecodedCodePoint decoded = decode_utf8(text, at);
    if (decoded.code_point < 0x10000) {
      // Not UTF-8: forget this text's stand-ins and let libyaml refuse it.
      replaced_.resize(replaced_before);
      astral_count_ = astral_before;
      return text;
    }
    replaced_.push_back(decoded.code_point);
    ++astral_count_;
    scratch_.append(kStandInBytes);
    at += decoded.length;
  }
  return scratch_;
}

void AstralStandIns::restore_in_place(char* data, std::size_t size) const {
  // Moving from the back, each astral character widens its stand-in by one byte;
  // once all of them are placed, the rest of the text is already where it belongs.
  std::size_t read_end = size;
  std::size_t write_end = size + astral_count_;
  std::size_t pending = replaced_.size();
  std::string encoded;  // at most four bytes, held in place by the short-text buffer
  while (write_end != read_end && pending != 0) {
    const std::size_t at = last_stand_in(data, read_end);
    if (at == kNotFound) break;
    const std::size_t tail_start = at + kStandInBytes.size();
    const std::size_t tail_size = read_end - tail_start;
    write_end -= tail_size;
    std::memmove(data + write_end, data + tail_start, tail_size);

    encoded.clear();
    append_utf8(encoded, replaced_[--pending]);
    write_end -= encoded.size();
    std::memcpy(data + write_end, encoded.data(), encoded.size());
    read_end = at;
  }
}

}  // namespace wexmoor
