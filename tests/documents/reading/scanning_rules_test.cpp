#include "documents/reading/scanning_rules.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace wexmoor::reading {
namespace {

// What a plain run in block context is, byte by byte.
std::size_t run_end_byte_by_byte(const std::string& text, std::size_t from, AsciiTally& tally) {
  std::size_t i = from;
  while (i < text.size() && !kPlainRunStops.block[static_cast<unsigned char>(text[i])]) {
    tally.add(static_cast<unsigned char>(text[i++]));
  }
  return i;
}

// Runs are found sixteen bytes at a time while sixteen are left. Every byte
// value, at every place of a block and of the short tail, from every start,
// must end the run (or not) where the byte-by-byte reading does, and leave the
// same tally: a byte beyond ASCII before the stop counts, one after it not.
TEST(BlockPlainRunEnd, StopsWhereTheByteByByteReadingStops) {
  constexpr std::size_t kLength = 40;
  for (int value = 0; value < 256; ++value) {
    for (std::size_t place = 0; place < kLength; ++place) {
      for (const char filler : {'a', '\xC3'}) {
        std::string text(kLength, 'z');
        text[place] = static_cast<char>(value);
        if (place + 1 < kLength) text[place + 1] = filler;
        text[kLength - 1] = filler == 'a' ? ':' : ' ';
        for (const std::size_t from : {std::size_t{0}, std::size_t{3}, place}) {
          AsciiTally expected_tally;
          AsciiTally tally;
          const std::size_t expected = run_end_byte_by_byte(text, from, expected_tally);
          ASSERT_EQ(plain_run_stop(text.data(), from, text.size(), ScanContext::Block, tally),
                    expected)
              << "byte " << value << " at " << place << " from " << from;
          ASSERT_EQ(tally.all_ascii(), expected_tally.all_ascii())
              << "byte " << value << " at " << place << " from " << from;
        }
      }
    }
  }
}

TEST(BlockPlainRunEnd, RunsToTheEndOfTheText) {
  const std::string text(100, 'k');
  AsciiTally tally;
  EXPECT_EQ(plain_run_stop(text.data(), 0, text.size(), ScanContext::Block, tally), text.size());
  EXPECT_TRUE(tally.all_ascii());
  const std::string wide = std::string(37, 'k') + "\xE2\x80\x94" + std::string(20, 'k');
  EXPECT_EQ(plain_run_stop(wide.data(), 0, wide.size(), ScanContext::Block, tally), wide.size());
  EXPECT_FALSE(tally.all_ascii());
}

}  // namespace
}  // namespace wexmoor::reading
