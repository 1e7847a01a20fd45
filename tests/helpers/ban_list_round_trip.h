#pragma once
// Whether a written ban list reads back, through our own reader, into the same
// records: every index, field name and text, with scalars compared as texts.
// Shared by the round-trip test and the writer's fuzz target, so it must not
// need GoogleTest.

#include <string_view>

#include "documents/converted_ban_list.h"

namespace wexmoor::test_helpers {

bool reads_back(const ConvertedBanList& bans, std::string_view output);

}  // namespace wexmoor::test_helpers
