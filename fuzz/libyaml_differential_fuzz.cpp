// Reads each text with our reader and with libyaml's parser, its events built
// into trees with our scalar resolution (tests/helpers/libyaml_differential.h),
// and ends the run when the two part in a way that no row of the table of
// intended differences allows: accepted by one and rejected by the other, or
// accepted by both with other trees. Both sides are bounded, so a bomb or a
// deep nesting stops them, not the target.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "helpers/libyaml_differential.h"
#include "support/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The program reads its source as UTF-8 and never hands the reader anything else.
  if (!wexmoor::is_valid_utf8(text)) return -1;
  const wexmoor::test_helpers::Comparison comparison =
      wexmoor::test_helpers::compare_with_libyaml(text);
  if (comparison.is_fault()) {
    std::fprintf(stderr, "parted from libyaml where no row allows it: %s\n",
                 comparison.account.c_str());
    std::abort();
  }
  return 0;
}
