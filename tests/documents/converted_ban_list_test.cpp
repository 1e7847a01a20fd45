#include "documents/converted_ban_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/record_maps.h"

namespace wexmoor {
namespace {

using test_helpers::ban_list_of;
using test_helpers::field_at;
using test_helpers::List;
using test_helpers::push_record;
using test_helpers::record_map;
using test_helpers::record_of;
using test_helpers::RecordMap;
using test_helpers::Text;
using test_helpers::text_at;

// Records come back unpacked exactly, whatever the lengths of their texts:
// lengths from 128 bytes up take more than one byte, and a record larger than a
// block gets a block of its own between records that share one.
TEST(ConvertedBanListTest, RecordsUnpackAsStored) {
  const std::vector<RecordMap> records = {
      record_of({{"users", List{{"alice"}}}}),
      record_of({{"ips", List{}}, {"reason", Text{""}}, {"users", List{{""}}}}),
      record_of(
          {{"reason", Text{std::string(127, 'a')}}, {"users", List{{std::string(128, 'b')}}}}),
      record_of({{"ips", List{{std::string(16384, 'c'), "::1", std::string(300000, 'd')}}},
                 {"users", List{{"big"}}}}),
      record_of({{"ips", List{{"10.0.0.1", "10.0.0.2"}}},
                 {"reason", Text{std::string("a\0b", 3)}},
                 {"users", List{{"carol"}}},
                 {"uuids", List{{"0c9a"}}}}),
  };
  ConvertedBanList bans;
  for (const RecordMap& record : records) push_record(bans, record);

  ASSERT_EQ(bans.size(), records.size());
  for (std::size_t index = 0; index < records.size(); ++index) {
    EXPECT_EQ(record_map(bans, index), records[index]) << "record " << index;
    EXPECT_EQ(bans.fields(index).size(), records[index].fields().size());
  }
}

TEST(ConvertedBanListTest, FieldViewsShowKindNameAndTexts) {
  const ConvertedBanList bans =
      ban_list_of({record_of({{"ips", List{{"1.2.3.4", "::1"}}}, {"reason", Text{"x"}}})});
  const FieldView ips = field_at(bans, 0, 0);
  EXPECT_EQ(ips.name, "ips");
  EXPECT_EQ(ips.shape, FieldShape::TextList);
  ASSERT_EQ(ips.texts.size(), 2u);
  EXPECT_EQ(text_at(ips.texts, 0), "1.2.3.4");
  EXPECT_EQ(text_at(ips.texts, 1), "::1");
  const FieldView reason = field_at(bans, 0, 1);
  EXPECT_EQ(reason.name, "reason");
  EXPECT_EQ(reason.shape, FieldShape::OneText);
  EXPECT_EQ(reason.texts.front(), "x");
}

// A field given by the id of its name is stored as the field given by the
// name; an id is one name's wherever it was first looked up.
TEST(ConvertedBanListTest, FieldsByNameIdAreFieldsByName) {
  ConvertedBanList bans;
  push_record(bans, record_of({{"users", List{{"early"}}}}));
  const std::size_t reason = bans.name_id("reason");
  const std::size_t users = bans.name_id("users");
  EXPECT_EQ(users, bans.name_id("users"));
  EXPECT_NE(reason, users);
  const std::string_view because = "because";
  const std::string_view name = "named";
  const FieldSource fields[] = {
      {"reason", FieldShape::OneText, {&because, 1}, nullptr, reason},
      {"users", FieldShape::TextList, {&name, 1}, nullptr, users},
  };
  bans.push_back(fields);
  EXPECT_EQ(record_map(bans, 1),
            record_of({{"reason", Text{"because"}}, {"users", List{{"named"}}}}));
  EXPECT_EQ(field_at(bans, 0, 0).name, "users");
  // A stored field shows its name's id, the same whether it was given by name
  // or by id: the writer finds a name's style by it.
  EXPECT_EQ(field_at(bans, 0, 0).name_id, users);
  EXPECT_EQ(field_at(bans, 1, 0).name_id, reason);
  EXPECT_EQ(field_at(bans, 1, 1).name_id, users);
}

// Records packed earlier stay where they are while the list keeps growing.
TEST(ConvertedBanListTest, ViewsStayValidAsTheListGrows) {
  ConvertedBanList bans;
  push_record(bans, record_of({{"users", List{{"first"}}}}));
  const std::string_view first = field_at(bans, 0, 0).texts.front();
  for (int i = 0; i < 200000; ++i)
    push_record(bans, record_of({{"users", List{{"user" + std::to_string(i)}}}}));
  EXPECT_EQ(first, "first");
  EXPECT_EQ(field_at(bans, 200000, 0).texts.front(), "user199999");
}

}  // namespace
}  // namespace wexmoor
