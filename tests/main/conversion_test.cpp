// The ban record conversion over hand-built trees: console lines, field order,
// filtering, and the records that end the run.

#include "main/conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "diagnostics/fatal_report.h"
#include "documents/nodes/ordered_mapping.h"
#include "helpers/builders.h"
#include "helpers/output_capture.h"
#include "helpers/record_maps.h"

namespace wexmoor {
namespace {

using test_helpers::hash_of;
using test_helpers::List;
using test_helpers::mapping_of;
using test_helpers::record_map;
using test_helpers::RecordMap;
using test_helpers::Text;
using test_helpers::text;

// Runs the conversion with its console lines going to a temporary file.
struct Captured {
  // Stays default-constructed when the run aborts: the exception leaves `convert_ban_list` before
  // the assignment, so tests check `aborted` before they look at records.
  ConvertedBanList bans;
  // Filled on both outcomes, so a test can see how far an aborted run came.
  std::string console;
  bool aborted = false;
};

// Takes the mapping by value: a test may pass a const tree, which is copied, or move one in, and
// the conversion can consume it either way.
Captured convert(OrderedMapping source) {
  Captured result;
  test_helpers::CaptureFile console_lines;
  ConsoleOutput console(console_lines.descriptor());
  // The fatal report goes to standard error; keep it out of the test log.
  test_helpers::StderrCapture report;
  // Only `RunAborted` counts as the run's own ending; any other exception passes through and fails
  // the test that called this.
  try {
    result.bans = convert_ban_list(std::move(source), console);
  } catch (const RunAborted&) {
    result.aborted = true;
  }
  report.finish();
  // Read while `console` is still alive, so the text compared is what had reached the file by the
  // end of the conversion, without help from a destructor.
  result.console = console_lines.contents();
  return result;
}

// Three records between them show a string key with all the fields, an integer key with `ips`
// alone, and a record with no fields at all.
TEST(Conversion, WorkedExample) {
  const auto source = mapping_of({
      {text("alpha7"), hash_of({{text("uuid"), text("0f8c2e6a-1b2d-4c3e-9f4a-5b6c7d8e9f01")},
                                {text("ips"), Node::array({text("203.0.113.5"), Node::integer(80),
                                                           text("203.0.113.9")})},
                                {text("reason"), text("spam")},
                                {text("by"), text("console")}})},
      {Node::integer(42), hash_of({{text("ips"), text("198.51.100.7")}})},
      {text("bravo_two"), hash_of({})},
  });
  const auto result = convert(source);
  ASSERT_FALSE(result.aborted);
  EXPECT_EQ(result.console,
            "Key: String(\"alpha7\")\nInserted 0\nKey: Integer(42)\nInserted 1\n"
            "Key: String(\"bravo_two\")\nInserted 2\n");
  ASSERT_EQ(result.bans.size(), 3u);
  RecordMap first;
  // The integer 80 between the two addresses is dropped, and the texts around it keep their order.
  first.put("ips", List{{"203.0.113.5", "203.0.113.9"}});
  first.put("reason", Text{"spam"});
  // `users` comes from the record's key, not from a field. The source's `by` has no counterpart
  // here, so the whole-record comparison also proves that it is left out.
  first.put("users", List{{"alpha7"}});
  first.put("uuids", List{{"0f8c2e6a-1b2d-4c3e-9f4a-5b6c7d8e9f01"}});
  EXPECT_EQ(record_map(result.bans, 0), first);
  RecordMap second;
  // The integer key 42 becomes the text "42". The `ips` of this record is a text rather than a
  // sequence, so no field comes of it.
  second.put("users", List{{"42"}});
  EXPECT_EQ(record_map(result.bans, 1), second);
  RecordMap third;
  third.put("users", List{{"bravo_two"}});
  EXPECT_EQ(record_map(result.bans, 2), third);
}

// The source gives reason, uuid, ips. The empty `ips` sequence still yields a field, unlike an
// `ips` that is no sequence.
TEST(Conversion, FieldsComeInByteOrderWhateverTheSourceOrder) {
  const auto result = convert(mapping_of({{text("u"), hash_of({{text("reason"), text("r")},
                                                               {text("uuid"), text("id")},
                                                               {text("ips"), Node::array({})}})}}));
  std::vector<std::string> names;
  // Kept in a variable because `fields()` returns a reference into the map: looping over the
  // temporary's fields directly could leave the loop with a dangling reference.
  const RecordMap record = record_map(result.bans, 0);
  for (const auto& field : record.fields()) names.push_back(field.first);
  EXPECT_EQ(names, (std::vector<std::string>{"ips", "reason", "users", "uuids"}));
}

// Other case, a shortened name and a real-number key all miss, which leaves `users` as the one
// field.
TEST(Conversion, FieldNamesMatchOnlyStringKeysExactly) {
  const auto result =
      convert(mapping_of({{text("u"), hash_of({{text("UUID"), text("a")},
                                               {text("Reason"), text("b")},
                                               {text("ip"), Node::array({text("c")})},
                                               {Node::real("1.0"), text("d")}})}}));
  ASSERT_EQ(record_map(result.bans, 0).fields().size(), 1u);
}

// A record of many fields is a mapping with an index; its fields are found
// wherever they stand among the others.
TEST(Conversion, FieldsFoundAmongManyOthers) {
  // Places 0, 3, 6, 9 and 12 put the three known fields before, among and after the twelve others;
  // 12 is the end position, still valid for `insert`.
  for (std::size_t place = 0; place <= 12; place += 3) {
    std::vector<std::pair<Node, Node>> fields;
    for (int i = 0; i < 12; ++i) fields.emplace_back(text("extra" + std::to_string(i)), text("x"));
    fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(place),
                  {{text("reason"), text("r")},
                   {text("ips"), Node::array({text("192.0.2.1")})},
                   {text("uuid"), text("id")}});
    OrderedMapping record;
    for (auto& [key, value] : fields) record.insert(std::move(key), std::move(value));
    OrderedMapping source;
    source.insert(text("u"), Node::hash(std::move(record)));
    const auto result = convert(std::move(source));
    RecordMap expected;
    expected.put("ips", List{{"192.0.2.1"}});
    expected.put("reason", Text{"r"});
    expected.put("users", List{{"u"}});
    expected.put("uuids", List{{"id"}});
    EXPECT_EQ(record_map(result.bans, 0), expected) << "fields at " << place;
  }
}

// `echo` is what follows "Key: " on the console, with the node's type, while `name` is the bare
// text expected in `users`.
struct NameCase {
  Node key;
  const char* echo;
  const char* name;
};

TEST(Conversion, NamesFromScalarKeys) {
  const NameCase cases[] = {
      {Node::integer(7), "Integer(7)", "7"},
      {Node::integer(-5), "Integer(-5)", "-5"},
      {Node::integer(INT64_MIN), "Integer(-9223372036854775808)", "-9223372036854775808"},
      {text("007"), "String(\"007\")", "007"},
      {Node::real("1.50"), "Real(\"1.50\")", "1.50"},
      {Node::boolean(false), "Boolean(false)", "false"},
  };
  for (const auto& c : cases) {
    const auto result = convert(mapping_of({{c.key, hash_of({})}}));
    ASSERT_FALSE(result.aborted) << c.echo;
    EXPECT_EQ(result.console, std::string("Key: ") + c.echo + "\nInserted 0\n");
    // The record's mapping is empty, so field 0 can only be `users`.
    EXPECT_EQ(std::get<List>(record_map(result.bans, 0).fields().at(0).second).items.at(0), c.name);
  }
}

// The source keeps a string and an integer key apart, so neither record replaces the other, though
// both convert to `users` holding "12".
TEST(Conversion, SameDigitsQuotedAndUnquotedAreTwoRecords) {
  const auto result =
      convert(mapping_of({{text("12"), hash_of({})}, {Node::integer(12), hash_of({})}}));
  ASSERT_EQ(result.bans.size(), 2u);
  EXPECT_EQ(record_map(result.bans, 0), record_map(result.bans, 1));
}

// A null here only omits the field, whereas a list or a bad value in the same place ends the run.
TEST(Conversion, EmptyUuidAndReasonAreLeftOut) {
  const auto result = convert(mapping_of(
      {{text("u"), hash_of({{text("uuid"), Node::null()}, {text("reason"), Node::null()}})}}));
  ASSERT_FALSE(result.aborted);
  EXPECT_EQ(record_map(result.bans, 0).fields().size(), 1u);
}

TEST(Conversion, ScalarUuidAndReasonBecomeTexts) {
  const auto result =
      convert(mapping_of({{text("u"), hash_of({{text("uuid"), Node::integer(12)},
                                               {text("reason"), Node::boolean(true)}})}}));
  ASSERT_FALSE(result.aborted);
  // In name order the fields are reason, users, uuids, so position 0 is the reason and position 2
  // the uuids.
  EXPECT_EQ(std::get<Text>(record_map(result.bans, 0).fields().at(0).second).text, "true");
  EXPECT_EQ(std::get<List>(record_map(result.bans, 0).fields().at(2).second).items.at(0), "12");
}

TEST(Conversion, IpsOnlyFromSequencesKeepingTheirTexts) {
  const auto result = convert(mapping_of({
      {text("a"), hash_of({{text("ips"), Node::array({Node::null(), text("x"), Node::boolean(true),
                                                      Node::array({text("y")}), text("z")})}})},
      {text("b"), hash_of({{text("ips"), text("1.2.3.4")}})},
      {text("c"), hash_of({{text("ips"), hash_of({})}})},
  }));
  ASSERT_EQ(result.bans.size(), 3u);
  // The null, the boolean and the nested sequence are skipped, and the nested "y" is not lifted
  // into the outer list.
  EXPECT_EQ(std::get<List>(record_map(result.bans, 0).fields().at(0).second).items,
            (std::vector<std::string>{"x", "z"}));
  // A text or a mapping under `ips` is ignored without ending the run, so only `users` remains.
  EXPECT_EQ(record_map(result.bans, 1).fields().size(), 1u);
  EXPECT_EQ(record_map(result.bans, 2).fields().size(), 1u);
}

struct AbortCase {
  const char* name;
  Node key;
  Node value;
  // Only the failing record's own line; the lines of the good record before it are added in the
  // check.
  const char* console;
};

TEST(Conversion, RecordsThatEndTheRun) {
  const AbortCase cases[] = {
      {"null value", text("a"), Node::null(), "Key: String(\"a\")\n"},
      {"text value", text("a"), text("x"), "Key: String(\"a\")\n"},
      {"null key", Node::null(), hash_of({}), "Key: Null\n"},
      {"list key", Node::array({}), hash_of({}), "Key: Array([])\n"},
      {"bad key", Node::bad_value(), hash_of({}), "Key: BadValue\n"},
      {"uuid list", text("a"), hash_of({{text("uuid"), Node::array({})}}), "Key: String(\"a\")\n"},
      {"reason bad", text("a"), hash_of({{text("reason"), Node::bad_value()}}),
       "Key: String(\"a\")\n"},
  };
  for (const auto& c : cases) {
    // A good record goes first, so each case fails on the second one, after a record has already
    // been inserted.
    const auto result = convert(mapping_of({{text("ok"), hash_of({})}, {c.key, c.value}}));
    EXPECT_TRUE(result.aborted) << c.name;
    // The failing key is echoed before the run ends, even when the key itself is at fault, and no
    // "Inserted 1" follows it.
    EXPECT_EQ(result.console, std::string("Key: String(\"ok\")\nInserted 0\n") + c.console)
        << c.name;
  }
}

}  // namespace
}  // namespace wexmoor
