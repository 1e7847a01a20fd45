// Runs the reader over every case of the public YAML test suite: inputs marked
// as errors must be rejected, the others accepted; where the suite gives the
// data as JSON the trees must match it. Where our reader's rules give another
// outcome than the suite's, the case is listed below with the rule and its
// outcome exactly: the fault with its mark, or the tree. No case passes either
// way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/text_forms.h"
#include "documents/node.h"
#include "documents/node_list.h"
#include "documents/ordered_mapping.h"
#include "documents/reader.h"
#include "helpers/builders.h"
#include "helpers/files.h"
#include "helpers/json_values.h"
#include "helpers/test_names.h"

namespace wexmoor {
namespace {

using test_helpers::echo_documents;
using test_helpers::hash_of;
using test_helpers::JsonValue;
using test_helpers::list_of;
using test_helpers::parse_json_values;
using test_helpers::read_file;
using test_helpers::text;

const std::filesystem::path& suite_root() {
  static const std::filesystem::path root{WEXMOOR_TEST_SUITE_DIR};
  return root;
}

// ---------------------------------------------------------------------------
// Cases

struct SuiteCase {
  std::string id;  // "229Q" or "DK95/03"
  std::filesystem::path folder;
};

void PrintTo(const SuiteCase& suite_case, std::ostream* out) {
  *out << suite_case.id;
}

std::vector<SuiteCase> list_suite_cases() {
  std::vector<SuiteCase> cases;
  std::error_code error;
  if (!std::filesystem::is_directory(suite_root(), error)) return cases;
  for (auto it = std::filesystem::recursive_directory_iterator(suite_root(), error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() != "in.yaml") continue;
    const std::filesystem::path folder = it->path().parent_path();
    cases.push_back({folder.lexically_relative(suite_root()).generic_string(), folder});
  }
  std::sort(cases.begin(), cases.end(),
            [](const SuiteCase& a, const SuiteCase& b) { return a.id < b.id; });
  return cases;
}

std::string test_name_of(const ::testing::TestParamInfo<SuiteCase>& info) {
  return test_helpers::test_name_from(info.param.id);
}

// ---------------------------------------------------------------------------
// Outcomes pinned case by case

// Returns an empty text when the documents are as expected, else what differs.
using TreeCheck = std::function<std::string(const std::vector<Node>&)>;

TreeCheck exactly(std::vector<Node> expected) {
  return [expected = std::move(expected)](const std::vector<Node>& documents) -> std::string {
    if (documents == expected) return "";
    return "expected " + echo_documents(expected) + ", got " + echo_documents(documents);
  };
}

enum class Outcome { Rejected, Accepted };

// What one case must give: accepted with its tree, or rejected with the fault
// exactly as ReaderError::detail() writes it, mark and message.
struct Pin {
  std::string_view id;
  Outcome outcome;
  std::string error;        // Rejected
  TreeCheck tree;           // Accepted; empty: the suite's in.json
  std::string_view reason;  // the rule of ours behind an outcome other than the suite's
};

class Pins {
 public:
  void rejected(std::string_view id, std::string error, std::string_view reason = {}) {
    pins_.push_back({id, Outcome::Rejected, std::move(error), {}, reason});
  }
  void accepted(std::string_view id, std::vector<Node> tree, std::string_view reason = {}) {
    pins_.push_back({id, Outcome::Accepted, {}, exactly(std::move(tree)), reason});
  }
  // The tree is the one in the suite's in.json.
  void accepted(std::string_view id) { pins_.push_back({id, Outcome::Accepted, {}, {}, {}}); }
  std::vector<Pin> take() { return std::move(pins_); }

 private:
  std::vector<Pin> pins_;
};

// Cases where our reader's rules give another outcome than the suite's: another
// verdict, or the same verdict with another tree. Each names the rule.
void add_own_outcomes(Pins& pins) {
  // Valid for the suite, rejected by us.
  pins.rejected(
      "3UYS",
      R"(ScanError { mark: Marker { index: 17, line: 1, col: 17 }, info: "while parsing a quoted scalar, found unknown escape character" })",
      R"("\/" is not in our escape set)");
  pins.rejected(
      "2SXE",
      R"(ScanError { mark: Marker { index: 7, line: 1, col: 7 }, info: "mapping values are not allowed in this context" })",
      R"(anchor names are ASCII letters, digits, "-" and "_": "&a:" is the anchor "a" and a ":", so the ":" after "key" is a second one on the line)");
  pins.rejected(
      "W5VH",
      R"(ScanError { mark: Marker { index: 3, line: 1, col: 3 }, info: "while scanning an anchor or alias, did not find expected alphabetic or numeric character" })",
      R"(anchor names are ASCII letters, digits, "-" and "_": "&:@*!$..." has none)");
  pins.rejected(
      "8XYN",
      R"(ScanError { mark: Marker { index: 6, line: 2, col: 2 }, info: "while scanning an anchor or alias, did not find expected alphabetic or numeric character" })",
      R"(anchor names are ASCII letters, digits, "-" and "_": U+1F601 is none)");
  pins.rejected(
      "WZ62",
      R"(ScanError { mark: Marker { index: 10, line: 2, col: 8 }, info: "while scanning a tag, did not find expected whitespace or line break" })",
      R"(a tag must be followed by a blank or a line break, even before a "," in brackets)");
  pins.rejected(
      "7Z25",
      R"(ScanError { mark: Marker { index: 16, line: 4, col: 0 }, info: "did not find expected <document start>" })",
      R"(a document after "..." needs "---": only the first document may be bare)");
  pins.rejected(
      "M7A3",
      R"(ScanError { mark: Marker { index: 36, line: 6, col: 0 }, info: "did not find expected <document start>" })",
      R"(a document after "..." needs "---": only the first document may be bare)");
  pins.rejected(
      "DK95/03",
      R"(ScanError { mark: Marker { index: 6, line: 2, col: 3 }, info: "mapping values are not allowed in this context" })",
      R"(a tab where a key may begin starts a plain scalar; it runs on to "foo", and a key may not span lines)");
  pins.rejected(
      "DK95/04",
      R"(ScanError { mark: Marker { index: 7, line: 2, col: 0 }, info: "while parsing a block mapping, did not find expected key" })",
      R"(a tab first on a line where a key may begin starts a plain scalar, empty here, which is no key)");

  // Errors for the suite, accepted by us.
  pins.accepted("HRE5", {hash_of({{text("double"), text("quoted ' scalar")}})},
                R"("\'" is in our escape set)");
  pins.accepted("SF5V", {Node::null()},
                R"(directives change nothing: a second %YAML is not checked)");
  pins.accepted("QLJ7",
                {hash_of({{text("a"), text("b")}}), hash_of({{text("c"), text("d")}}),
                 hash_of({{text("e"), text("f")}})},
                R"(directives change nothing: a tag handle needs no %TAG in its document)");
  pins.accepted("4EJS",
                {hash_of({{text("a"), Node::null()},
                          {text("\tb"), Node::null()},
                          {text("\t\tc"), text("value")}})},
                R"(tabs where a key may begin start plain scalars: "\tb" and "\t\tc" are keys)");
  pins.accepted("Y79Y/004", {list_of({text("\t-")})}, R"(a tab after "-" starts a plain scalar)");
  pins.accepted("Y79Y/005", {list_of({text("\t-")})}, R"(a tab after "- " starts a plain scalar)");
  pins.accepted("Y79Y/006", {hash_of({{text("\t-"), Node::null()}})},
                R"(a tab after "?" starts a plain scalar)");
  pins.accepted("Y79Y/008", {hash_of({{hash_of({{text("\tkey"), Node::null()}}), Node::null()}})},
                R"(a tab after "?" starts a plain scalar, here a key)");
  pins.accepted(
      "DK95/01", {hash_of({{text("foo"), text("bar baz")}})},
      R"(a quoted scalar's continuation lines need no indentation; a tab there is white space)");
  pins.accepted("QB6E", {hash_of({{text("quoted"), text("a b c")}})},
                R"(a quoted scalar's continuation lines need no indentation)");
  pins.accepted("Y79Y/003", {list_of({list_of({text("foo"), text("foo")})})},
                R"(inside brackets indentation means nothing: a line may begin with a tab)");
  pins.accepted("Y79Y/007", {hash_of({{list_of({Node::null()}), list_of({Node::null()})}})},
                R"(a tab after a block ":" is white space, so a "-" after it opens a list)");
  pins.accepted(
      "Y79Y/009",
      {hash_of({{hash_of({{text("key"), Node::null()}}), hash_of({{text("key"), Node::null()}})}})},
      R"(a tab after a block ":" is white space, so "key:" after it opens a mapping)");

  // Valid for both, with trees of our own.
  pins.accepted("6KGN", {hash_of({{text("a"), text("")}, {text("b"), text("")}})},
                R"(an anchor with no content is the empty text, not null)");
  pins.accepted(
      "P76L", {Node::bad_value()},
      R"(directives change nothing: "!!int" stays the core tag, and "1 - 3" is no integer)");
  pins.accepted(
      "Y2GN", {hash_of({{text("key"), text(":chor value")}})},
      R"(anchor names stop at ":": "&an:chor value" is the anchor "an" on ":chor value")");
  pins.accepted("DK95/00", {hash_of({{text("foo"), text("\tbar")}})},
                R"(a tab where a key may begin starts a plain scalar)");
  pins.accepted(
      "6BCT",
      {list_of({hash_of({{text("foo"), text("bar")}}), list_of({text("baz"), text("\tbaz")})})},
      R"(a tab after "-" starts a plain scalar)");
  pins.accepted("A2M4",
                {hash_of({{text("a"), list_of({text("\tb"), list_of({text("\tc"), text("d")})})}})},
                R"(a tab after "-" starts a plain scalar)");
  pins.accepted("Y79Y/010", {list_of({text("\t-1")})}, R"(a tab after "-" starts a plain scalar)");
  pins.accepted("Q5MG", {text("\t{}")}, R"(a tab first on a line starts a plain scalar: "\t{}")");
  pins.accepted("6CA3", {text("\t[ ]")},
                R"(a tab first on a line starts a plain scalar: "\t[" and "]" fold into one text)");
  pins.accepted(
      "FH7J",
      {list_of({text(""), hash_of({{Node::bad_value(), text("a")}, {text("b"), text("")}}),
                hash_of({{text(""), Node::bad_value()}})})},
      R"("!!null" takes only "~" and "null": an empty one is a BadValue, kept as a key)");
}

// Cases at the edges of those rules that give the suite's outcome, pinned so
// that any change in them shows.
void add_pinned_outcomes(Pins& pins) {
  // Tabs on blank lines and after indentation.
  for (std::string_view id : {"DK95/05", "DK95/07", "HS5T", "UV7Q", "NB6Z", "R4YG", "Y79Y/001"}) {
    pins.accepted(id);
  }
  pins.rejected(
      "DK95/06",
      R"(ScanError { mark: Marker { index: 14, line: 3, col: 2 }, info: "while scanning a plain scalar, found a tab" })");

  // "%" at the start of a line, inside a document or after one not closed by "...".
  for (std::string_view id : {"UT92", "XLQ9", "W4TN"}) pins.accepted(id);
  pins.rejected(
      "9HCY",
      R"(ScanError { mark: Marker { index: 11, line: 2, col: 0 }, info: "did not find expected <document start>" })");
  pins.rejected(
      "EB22",
      R"(ScanError { mark: Marker { index: 22, line: 3, col: 0 }, info: "did not find expected <document start>" })");
  pins.rejected(
      "RHX7",
      R"(ScanError { mark: Marker { index: 15, line: 3, col: 0 }, info: "did not find expected <document start>" })");
  pins.rejected(
      "MUS6/01",
      R"(ScanError { mark: Marker { index: 14, line: 3, col: 0 }, info: "did not find expected <document start>" })");
  pins.rejected(
      "MUS6/00",
      R"(ScanError { mark: Marker { index: 0, line: 1, col: 0 }, info: "while scanning a directive, did not find expected comment or line break" })");

  // Keys and entries of flow collections over several lines.
  for (std::string_view id :
       {"NJ66", "9SA2", "8KB6", "9BXH", "4MUZ/00", "4MUZ/01", "4MUZ/02", "VJP3/01", "8UDB"}) {
    pins.accepted(id);
  }
  pins.accepted("4ABK", {hash_of({{text("unquoted"), text("separate")},
                                  {text("http://foo.com"), Node::null()},
                                  {text("omitted value"), Node::null()}})});
}

const Pin* pin_of(std::string_view id) {
  static const std::vector<Pin> pins = [] {
    Pins all;
    add_own_outcomes(all);
    add_pinned_outcomes(all);
    return all.take();
  }();
  for (const Pin& pin : pins) {
    if (pin.id == id) return &pin;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Comparison with the suite's JSON data

// The text a scalar node stands for; none for collections and BadValue.
std::optional<std::string> scalar_text_of(const Node& node) {
  switch (node.kind()) {
    case Kind::String:
    case Kind::Real:
      return std::string(node.scalar_text());
    case Kind::Integer:
      return std::to_string(node.integer_value());
    case Kind::Boolean:
      return node.boolean_value() ? "true" : "false";
    case Kind::Null:
      return "null";
    default:
      return std::nullopt;
  }
}

std::optional<double> finite_number_of(std::string_view literal) {
  const std::string owned(literal);
  char* end = nullptr;
  const double value = std::strtod(owned.c_str(), &end);
  if (owned.empty() || end != owned.c_str() + owned.size() || value != value) return std::nullopt;
  return value;
}

// JSON null stands only for Null and Null only for JSON null; other scalars
// match when their texts agree, and numbers also when their values agree
// (the suite writes 0x1F as 31 and 1e3 as 1000).
bool scalar_matches(const JsonValue& json, const Node& node) {
  if (json.type == JsonValue::Type::Null || node.kind() == Kind::Null) {
    return json.type == JsonValue::Type::Null && node.kind() == Kind::Null;
  }
  const std::optional<std::string> node_text = scalar_text_of(node);
  if (!node_text) return false;
  if (*node_text == json.text) return true;
  if (json.type != JsonValue::Type::Number) return false;
  if (node.kind() != Kind::Integer && node.kind() != Kind::Real) return false;
  const auto json_number = finite_number_of(json.text);
  const auto node_number = finite_number_of(*node_text);
  return json_number && node_number && *json_number == *node_number;
}

std::string json_scalar_form(const JsonValue& json) {
  if (json.type == JsonValue::Type::Null) return "null";
  return json.type == JsonValue::Type::String ? quoted(json.text) : json.text;
}

std::string json_mismatch(const JsonValue& json, const Node& node, const std::string& path);

std::string object_mismatch(const JsonValue& json, const Node& node, const std::string& path) {
  const OrderedMapping* entries = node.as_mapping();
  if (entries == nullptr) return path + ": expected a mapping, got " + echo_form(node);
  if (entries->count() != json.members.size()) {
    return path + ": expected " + std::to_string(json.members.size()) + " entries, got " +
           echo_form(node);
  }
  for (const auto& [name, value] : json.members) {
    const Node* found = nullptr;
    for (const OrderedMapping::Entry& entry : *entries) {
      if (scalar_text_of(entry.key) != name) continue;
      if (found != nullptr) return path + ": two keys read as \"" + name + "\"";
      found = &entry.value;
    }
    if (found == nullptr) return path + ": no key \"" + name + "\" in " + echo_form(node);
    std::string inner = json_mismatch(value, *found, path + "." + name);
    if (!inner.empty()) return inner;
  }
  return "";
}

std::string array_mismatch(const JsonValue& json, const Node& node, const std::string& path) {
  const NodeList* elements = node.as_list();
  if (elements == nullptr) return path + ": expected a list, got " + echo_form(node);
  if (elements->size() != json.elements.size()) {
    return path + ": expected " + std::to_string(json.elements.size()) + " elements, got " +
           echo_form(node);
  }
  for (std::size_t i = 0; i < elements->size(); ++i) {
    std::string inner =
        json_mismatch(json.elements[i], (*elements)[i], path + "[" + std::to_string(i) + "]");
    if (!inner.empty()) return inner;
  }
  return "";
}

std::string json_mismatch(const JsonValue& json, const Node& node, const std::string& path) {
  switch (json.type) {
    case JsonValue::Type::Object:
      return object_mismatch(json, node, path);
    case JsonValue::Type::Array:
      return array_mismatch(json, node, path);
    default:
      if (scalar_matches(json, node)) return "";
      return path + ": expected " + json_scalar_form(json) + ", got " + echo_form(node);
  }
}

std::string documents_mismatch(const std::vector<JsonValue>& expected,
                               const std::vector<Node>& documents) {
  if (expected.size() != documents.size()) {
    return "expected " + std::to_string(expected.size()) + " documents, got " +
           echo_documents(documents);
  }
  for (std::size_t i = 0; i < documents.size(); ++i) {
    std::string inner = json_mismatch(expected[i], documents[i], "doc" + std::to_string(i));
    if (!inner.empty()) return inner;
  }
  return "";
}

// ---------------------------------------------------------------------------
// The tally printed once at the end of a run over many cases

struct SuiteTally {
  int accepted = 0;
  int rejected = 0;
  int tree_matches = 0;
  std::vector<std::string> failures;
};

SuiteTally& suite_tally() {
  static SuiteTally tally;
  return tally;
}

class SuiteSummary : public ::testing::Environment {
 public:
  void TearDown() override {
    const SuiteTally& tally = suite_tally();
    const int ran = tally.accepted + tally.rejected;
    if (ran < 2) return;  // a single case run on its own needs no summary
    std::string line = "yaml-test-suite: " + std::to_string(ran) + " cases, " +
                       std::to_string(tally.accepted) + " accepted, " +
                       std::to_string(tally.rejected) + " rejected, " +
                       std::to_string(tally.tree_matches) + " tree matches, " +
                       std::to_string(tally.failures.size()) + " failures";
    for (std::size_t i = 0; i < tally.failures.size(); ++i) {
      line += (i == 0 ? ": " : " ") + tally.failures[i];
    }
    std::cout << line << std::endl;
  }
};

const ::testing::Environment* const registered_summary =
    ::testing::AddGlobalTestEnvironment(new SuiteSummary);

// ---------------------------------------------------------------------------
// The tests

bool is_error_case(const SuiteCase& suite_case) {
  return std::filesystem::exists(suite_case.folder / "error");
}

// Why the tree is not what the pin or the suite's JSON says; empty when it is.
std::string tree_mismatch(const SuiteCase& suite_case, const Pin* pin,
                          const std::vector<Node>& documents) {
  std::optional<std::vector<JsonValue>> json;
  if (const auto json_text = read_file(suite_case.folder / "in.json")) {
    auto values = parse_json_values(*json_text);
    if (!values) return "in.json unreadable: " + values.error();
    json = std::move(*values);
  }
  if (pin != nullptr && pin->tree) {
    if (pin->reason.empty() && json) {
      return "pinned with a tree of its own and no reason, while the suite's JSON is there";
    }
    std::string problem = pin->tree(documents);
    if (problem.empty() && !pin->reason.empty() && json &&
        documents_mismatch(*json, documents).empty()) {
      problem = "the tree now matches the suite's JSON; it is no outcome of our own";
    }
    return problem;
  }
  if (json) return documents_mismatch(*json, documents);
  if (pin != nullptr) return "pinned as accepted with no tree to check";
  return "";
}

class YamlTestSuiteCase : public ::testing::TestWithParam<SuiteCase> {};

TEST(YamlTestSuite, DataIsPresent) {
  EXPECT_FALSE(list_suite_cases().empty()) << "no case with in.yaml under " << suite_root();
}

TEST_P(YamlTestSuiteCase, MeetsExpectedOutcome) {
  const SuiteCase& suite_case = GetParam();
  const auto input = read_file(suite_case.folder / "in.yaml");
  ASSERT_TRUE(input.has_value()) << "cannot read " << suite_case.folder / "in.yaml";

  const Pin* pin = pin_of(suite_case.id);
  const Outcome suite_outcome = is_error_case(suite_case) ? Outcome::Rejected : Outcome::Accepted;
  const Outcome expected_outcome = pin != nullptr ? pin->outcome : suite_outcome;

  const auto result = read_documents(*input);
  SuiteTally& tally = suite_tally();
  (result ? tally.accepted : tally.rejected) += 1;
  const Outcome outcome = result ? Outcome::Accepted : Outcome::Rejected;

  std::string problem;
  if (pin != nullptr && pin->reason.empty() && pin->outcome != suite_outcome) {
    problem = "pinned against the suite's outcome with no reason given";
  } else if (pin != nullptr && !pin->reason.empty() && pin->outcome == suite_outcome &&
             !(pin->outcome == Outcome::Accepted && pin->tree)) {
    problem = "listed as an outcome of our own, but it is the suite's";
  } else if (outcome != expected_outcome) {
    problem = result ? "accepted, expected a reader error; read " + echo_documents(*result)
                     : "rejected with " + result.error().detail();
  } else if (!result) {
    if (pin != nullptr && result.error().detail() != pin->error) {
      problem = "expected " + pin->error + ", got " + result.error().detail();
    }
  } else {
    problem = tree_mismatch(suite_case, pin, *result);
    const bool tree_checked =
        (pin != nullptr && pin->tree) || std::filesystem::exists(suite_case.folder / "in.json");
    if (problem.empty() && tree_checked) ++tally.tree_matches;
  }

  if (!problem.empty()) tally.failures.push_back(suite_case.id);
  EXPECT_TRUE(problem.empty()) << suite_case.id << ": " << problem;
}

INSTANTIATE_TEST_SUITE_P(Cases, YamlTestSuiteCase, ::testing::ValuesIn(list_suite_cases()),
                         test_name_of);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(YamlTestSuiteCase);

}  // namespace
}  // namespace wexmoor
