// Runs the reader over every case of the public YAML test suite: inputs marked
// as errors must be rejected, the others accepted, and where the suite gives the
// data as JSON the trees must match it. A handful of cases have an outcome of
// their own under our reader's rules; they are listed below with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/text_forms.h"
#include "documents/nodes/node.h"
#include "documents/nodes/node_list.h"
#include "documents/nodes/ordered_mapping.h"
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
// Expected trees written out as nodes, for cases whose outcome is our own

// Returns an empty text when the documents are as expected, else what differs.
using TreeCheck = std::function<std::string(const std::vector<Node>&)>;

TreeCheck exactly(std::vector<Node> expected) {
  return [expected = std::move(expected)](const std::vector<Node>& documents) -> std::string {
    if (documents == expected) return "";
    return "expected " + echo_documents(expected) + ", got " + echo_documents(documents);
  };
}

enum class Outcome { Rejected, Accepted };

struct OwnOutcome {
  std::string_view id;
  Outcome outcome;
  TreeCheck tree;  // empty: the tree is not checked
};

// Cases where our reader's particulars (escape set, anchor names, tags that
// begin plain scalars, tags and directives without effect, documents after
// "...") force an outcome other than the suite's.
std::vector<OwnOutcome> own_outcomes() {
  std::vector<OwnOutcome> outcomes;
  auto rejected = [&](std::string_view id) { outcomes.push_back({id, Outcome::Rejected, {}}); };
  auto accepted = [&](std::string_view id, TreeCheck tree) {
    outcomes.push_back({id, Outcome::Accepted, std::move(tree)});
  };

  // Valid for the suite, rejected by us.
  for (std::string_view id :
       {"3UYS", "2SXE", "W5VH", "8XYN", "WZ62", "7Z25", "M7A3", "DK95/03", "DK95/04"}) {
    rejected(id);
  }

  // Errors for the suite, accepted by us.
  accepted("HRE5", exactly({hash_of({{text("double"), text("quoted ' scalar")}})}));
  accepted("SF5V", exactly({Node::null()}));
  accepted("QLJ7", exactly({hash_of({{text("a"), text("b")}}), hash_of({{text("c"), text("d")}}),
                            hash_of({{text("e"), text("f")}})}));
  accepted("4EJS", exactly({hash_of({{text("a"), Node::null()},
                                     {text("\tb"), Node::null()},
                                     {text("\t\tc"), text("value")}})}));
  accepted("Y79Y/004", exactly({list_of({text("\t-")})}));
  accepted("Y79Y/005", exactly({list_of({text("\t-")})}));
  accepted("Y79Y/006", exactly({hash_of({{text("\t-"), Node::null()}})}));
  accepted("Y79Y/008",
           exactly({hash_of({{hash_of({{text("\tkey"), Node::null()}}), Node::null()}})}));

  // Valid for both, with trees of our own.
  accepted("6KGN", exactly({hash_of({{text("a"), text("")}, {text("b"), text("")}})}));
  accepted("P76L", exactly({Node::bad_value()}));
  accepted("Y2GN", exactly({hash_of({{text("key"), text(":chor value")}})}));
  accepted("DK95/00", exactly({hash_of({{text("foo"), text("\tbar")}})}));
  accepted("6BCT", exactly({list_of({hash_of({{text("foo"), text("bar")}}),
                                     list_of({text("baz"), text("\tbaz")})})}));
  accepted(
      "A2M4",
      exactly({hash_of({{text("a"), list_of({text("\tb"), list_of({text("\tc"), text("d")})})}})}));
  accepted("Y79Y/010", exactly({list_of({text("\t-1")})}));
  accepted("Q5MG", exactly({text("\t{}")}));
  // How the second line joins the first is open; it must not become a sequence.
  accepted("6CA3", [](const std::vector<Node>& documents) -> std::string {
    if (documents.size() == 1 && documents[0].kind() == Kind::String &&
        documents[0].scalar_text().starts_with("\t[")) {
      return "";
    }
    return "expected one String beginning with a tab and \"[\", got " + echo_documents(documents);
  });

  // A key that resolves to BadValue may be kept or dropped.
  accepted("FH7J", {});
  return outcomes;
}

// Cases where our reader's rules can be read either way (tabs at the start of
// continuation lines, directives after an unclosed document, implicit keys of
// flow mappings across lines, ...). Either outcome passes; an accepted input
// must still give the suite's tree, and the summary names every case that
// went against the suite, so that they can be settled on purpose.
bool is_open_reading(std::string_view id) {
  static constexpr std::string_view kOpenReadings[] = {
      "DK95/05", "DK95/06", "DK95/07",  "Y79Y/007", "Y79Y/009", "Y79Y/003", "HS5T", "UV7Q",
      "NB6Z",    "R4YG",    "Y79Y/001", "DK95/01",  "QB6E",     "9HCY",     "EB22", "RHX7",
      "MUS6/01", "MUS6/00", "UT92",     "XLQ9",     "W4TN",     "NJ66",     "9SA2", "8KB6",
      "9BXH",    "4MUZ/00", "4MUZ/01",  "4MUZ/02",  "VJP3/01",  "8UDB",     "4ABK"};
  return std::find(std::begin(kOpenReadings), std::end(kOpenReadings), id) !=
         std::end(kOpenReadings);
}

const OwnOutcome* own_outcome_of(std::string_view id) {
  static const std::vector<OwnOutcome> outcomes = own_outcomes();
  for (const OwnOutcome& outcome : outcomes) {
    if (outcome.id == id) return &outcome;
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
  std::vector<std::string> open_against_suite;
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
    for (std::size_t i = 0; i < tally.open_against_suite.size(); ++i) {
      line += (i == 0 ? "; open readings against the suite: " : " ") + tally.open_against_suite[i];
    }
    std::cout << line << std::endl;
  }
};

const ::testing::Environment* const registered_summary =
    ::testing::AddGlobalTestEnvironment(new SuiteSummary);

// ---------------------------------------------------------------------------
// The tests

class YamlTestSuiteCase : public ::testing::TestWithParam<SuiteCase> {};

TEST(YamlTestSuite, DataIsPresent) {
  EXPECT_FALSE(list_suite_cases().empty()) << "no case with in.yaml under " << suite_root();
}

TEST_P(YamlTestSuiteCase, MeetsExpectedOutcome) {
  const SuiteCase& suite_case = GetParam();
  const auto input = read_file(suite_case.folder / "in.yaml");
  ASSERT_TRUE(input.has_value()) << "cannot read " << suite_case.folder / "in.yaml";

  const OwnOutcome* own = own_outcome_of(suite_case.id);
  const bool error_case = std::filesystem::exists(suite_case.folder / "error");
  const Outcome suite_outcome = error_case ? Outcome::Rejected : Outcome::Accepted;
  const Outcome expected_outcome = own != nullptr ? own->outcome : suite_outcome;
  const bool open_reading = is_open_reading(suite_case.id);

  const auto result = read_documents(*input);
  SuiteTally& tally = suite_tally();
  (result ? tally.accepted : tally.rejected) += 1;
  const Outcome outcome = result ? Outcome::Accepted : Outcome::Rejected;

  std::string problem;
  if (outcome != expected_outcome) {
    if (open_reading) {
      tally.open_against_suite.push_back(suite_case.id + (result ? "(accepted)" : "(rejected)"));
    } else if (result) {
      problem = "accepted, expected a reader error; read " + echo_documents(*result);
    } else {
      problem = "rejected with " + result.error().detail();
    }
  } else if (result && own != nullptr && own->tree) {
    problem = own->tree(*result);
    if (problem.empty()) ++tally.tree_matches;
  } else if (result && own == nullptr) {
    if (const auto json = read_file(suite_case.folder / "in.json")) {
      const auto expected = parse_json_values(*json);
      if (!expected) {
        problem = "in.json unreadable: " + expected.error();
      } else {
        problem = documents_mismatch(*expected, *result);
        if (problem.empty()) ++tally.tree_matches;
      }
    }
  }

  if (!problem.empty()) tally.failures.push_back(suite_case.id);
  EXPECT_TRUE(problem.empty()) << suite_case.id << ": " << problem;
}

INSTANTIATE_TEST_SUITE_P(Cases, YamlTestSuiteCase, ::testing::ValuesIn(list_suite_cases()),
                         test_name_of);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(YamlTestSuiteCase);

}  // namespace
}  // namespace wexmoor
