#pragma once
// A small JSON reader for test data: values keep the texts they were written
// with (a number keeps its literal), objects keep their members in order.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wexmoor::test_helpers {

struct JsonValue {
  enum class Type { Null, Boolean, Number, String, Array, Object };
  Type type = Type::Null;
  // Boolean: "true" or "false"; Number: the literal; String: the decoded content.
  std::string text;
  std::vector<JsonValue> elements;                         // Array
  std::vector<std::pair<std::string, JsonValue>> members;  // Object, in order
};

// Every JSON value in `text`, one after another, separated by white space.
// The error names the byte offset of the fault.
std::expected<std::vector<JsonValue>, std::string> parse_json_values(std::string_view text);

}  // namespace wexmoor::test_helpers
