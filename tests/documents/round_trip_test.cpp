// Whatever the writer produces, our reader reads back into the same records.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "documents/writer.h"
#include "helpers/ban_list_round_trip.h"
#include "helpers/builders.h"
#include "helpers/record_maps.h"

namespace wexmoor {
namespace {

using test_helpers::ban_list_of;
using test_helpers::List;
using test_helpers::push_record;
using test_helpers::reads_back;
using test_helpers::record_of;
using test_helpers::Text;

// Texts that take every written form: plain, single-quoted, double-quoted with
// escapes, and literal blocks with each chomping.
const std::vector<std::string> kTrickyTexts = {
    "",
    "user_one",
    "007",
    "12345",
    "-5",
    "1e3",
    "1e400",
    "true",
    "False",
    "~",
    "null",
    "yes",
    "0x1F",
    "-0o17",
    ".inf",
    "NaN",
    "-",
    ":",
    "a: b",
    "Note:",
    " name",
    "name ",
    "'x'",
    "don't",
    "a:b",
    "::1",
    "#tag",
    "a #b",
    "[x]",
    "{x}",
    "&a",
    "*a",
    "!t",
    "|",
    ">",
    "%d",
    "@x",
    "`x",
    "---",
    "...",
    "--- x",
    "tab\there",
    "cr\r\nlf",
    "nul\0x",
    "bell\a",
    "\x7f",
    "\u0085",
    "\ufeff",
    "J\u00f6rg",
    "\u540d\u524d",
    "\U0001F600",
    "a \U0001F600 b",
    "\ue000",
    "\U0001F600\ue000",
    "line one\nline two",
    "ends\n",
    "ends twice\n\n",
    "\n",
    "\n\n",
    " lead\nx",
    "trail \nx",
    "x\n ",
    "\"dq\"",
    "back\\slash",
    std::string(400, '7'),
    "++0",
    "+-5",
    "0x-1A",
    "0o+7",
    "+0x1F",
    "a\u2028b",
    "\u2029",
    "\u2028lead and trail\u2029",
    "line\n\u2028\nfeeds",
    "space \u2029 around",
    "12\u2028",
};

// All the texts go into one ban list and are written once, so each must survive next to its
// neighbours' layouts as well as alone.
TEST(RoundTrip, TrickyTextsAsNamesReasonsAndAddresses) {
  ConvertedBanList bans;
  for (const std::string& text : kTrickyTexts) {
    push_record(bans, record_of({{"users", List{{text}}},
                                 {"reason", Text{text}},
                                 {"ips", List{{text, "203.0.113.7", text}}}}));
  }
  const auto output = serialize_ban_list(bans);
  // A failed write has to end the test here, because the next line dereferences the output.
  ASSERT_TRUE(output) << output.error().detail;
  EXPECT_TRUE(reads_back(bans, output->view())) << output->view();
}

TEST(RoundTrip, EmptyListsAndEmptyBanList) {
  const ConvertedBanList bans = ban_list_of({record_of({{"ips", List{}}, {"users", List{{"u"}}}})});
  EXPECT_TRUE(reads_back(bans, serialize_ban_list(bans).value().view()));
  // Two near misses show that the comparison can fail: here the user is "v" instead of "u".
  EXPECT_FALSE(reads_back(bans, "0:\n  ips: []\n  users:\n  - v\n"));
  // Here the name is right, but it is a single value where the record holds a list of one.
  EXPECT_FALSE(reads_back(bans, "0:\n  ips: []\n  users: u\n"));
  const ConvertedBanList none;
  EXPECT_TRUE(reads_back(none, serialize_ban_list(none).value().view()));
}

// Random texts over an alphabet of the characters that steer the layout.
TEST(RoundTrip, RandomTexts) {
  // Entries are strings because some take several UTF-8 bytes; picking whole entries never splits
  // a character.
  const std::vector<std::string> alphabet = {
      "a", "0", "1", " ",      "\n",         ":",      "#", "-", "'", "\"", "\\",     "\t",
      ".", "e", "x", "\u00e9", "\U0001F600", "\ue000", "?", ",", "[", "}",  "\u2028", "\u2029"};
  // With a fixed seed and plain remainders instead of a library distribution, whose results may
  // differ between implementations, every run draws the same texts.
  std::mt19937 random(20261215);
  ConvertedBanList bans;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // The length is 0 to 7 entries, not bytes, so empty user names occur too.
    const int length = static_cast<int>(random() % 8);
    for (int c = 0; c < length; ++c) text += alphabet[random() % alphabet.size()];
    // The added "x" keeps the reason from being empty or ending in a space or line break: "a\n"
    // becomes "a\nx". Such endings reach the writer through the user name.
    push_record(bans, record_of({{"users", List{{text}}}, {"reason", Text{text + "x"}}}));
  }
  const auto output = serialize_ban_list(bans);
  ASSERT_TRUE(output);
  EXPECT_TRUE(reads_back(bans, output->view()));
}

}  // namespace
}  // namespace wexmoor
