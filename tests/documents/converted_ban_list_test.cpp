#include "documents/converted_ban_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/builders.h"

namespace wexmoor {
namespace {

using test_helpers::record_of;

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
  for (const RecordMap& record : records) bans.push_back(record);

  ASSERT_EQ(bans.size(), records.size());
  for (std::size_t index = 0; index < records.size(); ++index) {
    EXPECT_EQ(bans.record_map(index), records[index]) << "record " << index;
    EXPECT_EQ(bans.field_count(index), records[index].fields().size());
  }
}

TEST(ConvertedBanListTest, FieldViewsShowKindNameAndTexts) {
  const ConvertedBanList bans{
      record_of({{"ips", List{{"1.2.3.4", "::1"}}}, {"reason", Text{"x"}}})};
  const FieldView ips = bans.field(0, 0);
  EXPECT_EQ(ips.name, "ips");
  EXPECT_EQ(ips.shape, FieldShape::TextList);
  ASSERT_EQ(ips.texts.size(), 2u);
  EXPECT_EQ(ips.texts[0], "1.2.3.4");
  EXPECT_EQ(ips.texts[1], "::1");
  const FieldView reason = bans.field(0, 1);
  EXPECT_EQ(reason.name, "reason");
  EXPECT_EQ(reason.shape, FieldShape::OneText);
  EXPECT_EQ(reason.texts.front(), "x");
}

// A field given by the id of its name is stored as the field given by the
// name; an id is one name's wherever it was first looked up.
TEST(ConvertedBanListTest, FieldsByNameIdAreFieldsByName) {
  ConvertedBanList bans;
  bans.push_back(record_of({{"users", List{{"early"}}}}));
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
  EXPECT_EQ(bans.record_map(1),
            record_of({{"reason", Text{"because"}}, {"users", List{{"named"}}}}));
  EXPECT_EQ(bans.field(0, 0).name, "users");
}

// Records packed earlier stay where they are while the list keeps growing.
TEST(ConvertedBanListTest, ViewsStayValidAsTheListGrows) {
  ConvertedBanList bans;
  bans.push_back(record_of({{"users", List{{"first"}}}}));
  const std::string_view first = bans.field(0, 0).texts.front();
  for (int i = 0; i < 200000; ++i)
    bans.push_back(record_of({{"users", List{{"user" + std::to_string(i)}}}}));
  EXPECT_EQ(first, "first");
  EXPECT_EQ(bans.field(200000, 0).texts.front(), "user199999");
}

}  // namespace
}  // namespace wexmoor
