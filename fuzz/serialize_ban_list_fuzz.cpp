// Feeds arbitrary UTF-8 texts through the writer in every field a converted
// record has, and checks that the output reads back to the same texts.
//
// Input layout: records separated by the byte 0xFE; within a record, texts
// separated by 0xFF (neither byte occurs in UTF-8). The first text is the user
// name, the second the reason, the third the uuid, the rest the addresses.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "documents/writer.h"
#include "helpers/ban_list_round_trip.h"
#include "helpers/record_maps.h"
#include "support/utf8.h"

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

using wexmoor::test_helpers::List;
using wexmoor::test_helpers::RecordMap;
using wexmoor::test_helpers::Text;

RecordMap record_from(std::string_view bytes) {
  const auto texts = split(bytes, '\xFF');
  RecordMap record;
  record.put("users", List{{std::string(texts[0])}});
  if (texts.size() > 1) record.put("reason", Text{std::string(texts[1])});
  if (texts.size() > 2) record.put("uuids", List{{std::string(texts[2])}});
  if (texts.size() > 3) {
    List addresses;
    for (std::size_t i = 3; i < texts.size(); ++i) addresses.items.emplace_back(texts[i]);
    record.put("ips", std::move(addresses));
  }
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  wexmoor::ConvertedBanList bans;
  for (const std::string_view record : split(input, '\xFE')) {
    for (const std::string_view text : split(record, '\xFF')) {
      if (!wexmoor::is_valid_utf8(text)) return 0;
    }
    wexmoor::test_helpers::push_record(bans, record_from(record));
  }
  const auto output = wexmoor::serialize_ban_list(bans);
  if (!output) std::abort();  // every valid text must be writable
  if (!wexmoor::test_helpers::reads_back(bans, output->view())) std::abort();
  return 0;
}
