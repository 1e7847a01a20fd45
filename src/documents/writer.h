#pragma once
// The target document writer: the converted ban list as YAML text, laid out by
// libyaml's emitter.

#include <expected>
#include <string>

#include "documents/converted_ban_list.h"

namespace wexmoor {

struct WriterError {
  std::string detail;
};

std::expected<std::string, WriterError> serialize_ban_list(const ConvertedBanList& bans);

}  // namespace wexmoor
