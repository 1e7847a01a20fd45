/*
 * Tests parse_json_values() on several values in a row, blank text, string escapes and malformed
 * text. The ASSERT checks on success and sizes come before any access to the values, since a
 * failed one ends the test before it reaches into an error or past the end of a list.
 */
#include "helpers/json_values.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wexmoor::test_helpers {
namespace {

using Type = JsonValue::Type;

TEST(JsonValues, ReadsSeveralValuesOneAfterAnother) {
  // The line breaks inside the object are white space within one value; those after it separate
  // values, which makes three in all.
  const auto values = parse_json_values("{\n  \"a\": [1, -2.5e3, true]\n}\nnull\n\"x\"\n");
  ASSERT_TRUE(values.has_value()) << values.error();
  ASSERT_EQ(values->size(), 3u);
  const JsonValue& object = (*values)[0];
  ASSERT_EQ(object.type, Type::Object);
  ASSERT_EQ(object.members.size(), 1u);
  EXPECT_EQ(object.members[0].first, "a");
  const JsonValue& list = object.members[0].second;
  ASSERT_EQ(list.type, Type::Array);
  ASSERT_EQ(list.elements.size(), 3u);
  // Numbers keep their literal, so "1e3" and "1000" stay apart.
  EXPECT_EQ(list.elements[1].type, Type::Number);
  EXPECT_EQ(list.elements[1].text, "-2.5e3");
  EXPECT_EQ(list.elements[2].type, Type::Boolean);
  EXPECT_EQ(list.elements[2].text, "true");
  EXPECT_EQ((*values)[1].type, Type::Null);
  EXPECT_EQ((*values)[2].text, "x");
}

TEST(JsonValues, EmptyTextHoldsNoValues) {
  // White space alone is a success with an empty list, not an error.
  const auto values = parse_json_values(" \n");
  ASSERT_TRUE(values.has_value());
  EXPECT_TRUE(values->empty());
}

TEST(JsonValues, DecodesStringEscapes) {
  struct Case {
    std::string_view json;
    std::string_view content;
  };
  const Case cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {R"("")", ""},
  };
  for (const Case& item : cases) {
    const auto values = parse_json_values(item.json);
    ASSERT_TRUE(values.has_value()) << item.json << ": " << values.error();
    ASSERT_EQ(values->size(), 1u) << item.json;
    EXPECT_EQ((*values)[0].type, Type::String) << item.json;
    EXPECT_EQ((*values)[0].text, item.content) << item.json;
  }
}

TEST(JsonValues, RejectsMalformedText) {
  // Each text is parsed by itself, and EXPECT lets the loop go on after a failure, so one run
  // shows every text wrongly accepted.
  for (std::string_view json : {"{\"a\" 1}", "[1, 2", "\"open", "\"\\q\"", "\"\\ud800\"", "01x",
                                "-", "1.", "tru", "{\"a\": 1,}", "[[[[", "\"\\u12\""}) {
    EXPECT_FALSE(parse_json_values(json).has_value()) << json;
  }
}

}  // namespace
}  // namespace wexmoor::test_helpers
