// Runs the reader over every case of the public YAML test suite: inputs marked
// as errors must be rejected, the others accepted; where the suite gives the
// data as JSON the trees must match it, and the parser's events must match the
// suite's test.event. Where our reader's rules give another outcome than the
// suite's, the case is listed below with the rule and its outcome exactly: the
// fault with its mark, or the tree. No case passes either way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <expected>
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
#include "documents/nodes/node.h"
#include "documents/nodes/node_list.h"
#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"
#include "documents/reading/parser.h"
#include "helpers/builders.h"
#include "helpers/case_table.h"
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

// Labelled by its folder under the suite's: "229Q" or "DK95/03".
struct SuiteCase : test_helpers::Row {
  std::filesystem::path folder;
};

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
            [](const SuiteCase& a, const SuiteCase& b) { return a.label < b.label; });
  return cases;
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
// Comparison with the suite's events
//
// Our parser's events are written as the suite's test.event lines. This runs
// reading::Parser on its own: the composer's block-line lane takes some lines
// without making events, so the comparison runs with the lane off.
//
// Our events carry less than the suite's lines, which are cut down to match:
// no "---" on +DOC nor "..." on -DOC, no "{}" on +MAP nor "[]" on +SEQ. Our
// reader keeps a tag as written, handle and suffix, and %TAG lines do not
// change how tags resolve; ours are written with only "!!" expanded, to
// "tag:yaml.org,2002:". The suite's tags, resolved through the case's %TAG
// lines, are taken back to handle and suffix through those same lines and then
// written the same way. A verbatim tag is its URI on both sides.

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

std::string written_tag(std::string_view handle, std::string_view suffix) {
  std::string tag(handle == "!!" ? kCoreTagPrefix : handle);
  tag += suffix;
  return tag;
}

// Scalar text as the suite's lines write it: a backslash, a backspace, a tab, a
// line feed and a carriage return escaped, everything else as it is.
std::string escaped_event_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

char style_indicator(ScalarStyle style) {
  switch (style) {
    case ScalarStyle::Plain:
      return ':';
    case ScalarStyle::SingleQuoted:
      return '\'';
    case ScalarStyle::DoubleQuoted:
      return '"';
    case ScalarStyle::Literal:
      return '|';
    case ScalarStyle::Folded:
      return '>';
  }
  return '?';
}

std::string properties_of(const reading::Event& event) {
  std::string out;
  if (event.has_anchor) out += " &" + event.anchor;
  if (event.has_tag) out += " <" + written_tag(event.tag_handle, event.tag_suffix) + ">";
  return out;
}

std::string event_line(const reading::Event& event) {
  using reading::EventType;
  switch (event.type) {
    case EventType::StreamStart:
      return "+STR";
    case EventType::StreamEnd:
      return "-STR";
    case EventType::DocumentStart:
      return "+DOC";
    case EventType::DocumentEnd:
      return "-DOC";
    case EventType::MappingStart:
      return "+MAP" + properties_of(event);
    case EventType::MappingEnd:
      return "-MAP";
    case EventType::SequenceStart:
      return "+SEQ" + properties_of(event);
    case EventType::SequenceEnd:
      return "-SEQ";
    case EventType::Alias:
      return "=ALI *" + event.text;
    case EventType::Scalar:
      return "=VAL" + properties_of(event) + " " + style_indicator(event.style) +
             escaped_event_text(event.text);
  }
  return "?";
}

// Our events for `text` as the suite's lines, or the fault that stopped them.
std::expected<std::vector<std::string>, ReaderError> event_lines_of(std::string_view text) {
  reading::Parser parser(text);
  reading::Event event;
  std::vector<std::string> lines;
  do {
    if (!parser.next(event)) return std::unexpected(parser.error());
    lines.push_back(event_line(event));
  } while (event.type != reading::EventType::StreamEnd);
  return lines;
}

struct TagDirective {
  std::string handle;
  std::string prefix;
};

// Every "%TAG handle prefix" line of the case. Taken together for the whole
// stream: where a case holds several, their prefixes do not clash.
std::vector<TagDirective> tag_directives_of(std::string_view yaml) {
  std::vector<TagDirective> directives;
  std::istringstream lines{std::string(yaml)};
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("%TAG ")) continue;
    std::istringstream words(line.substr(5));
    TagDirective directive;
    if (words >> directive.handle >> directive.prefix) directives.push_back(std::move(directive));
  }
  return directives;
}

std::string suite_tag_as_ours(std::string_view tag, const std::vector<TagDirective>& directives) {
  const TagDirective* longest = nullptr;
  for (const TagDirective& directive : directives) {
    if (tag.starts_with(directive.prefix) &&
        (longest == nullptr || directive.prefix.size() > longest->prefix.size())) {
      longest = &directive;
    }
  }
  if (longest == nullptr) return std::string(tag);
  return written_tag(longest->handle, tag.substr(longest->prefix.size()));
}

// A line of the suite's test.event cut down to what our events carry.
std::string suite_line_as_ours(std::string_view line, const std::vector<TagDirective>& directives) {
  if (line.starts_with("+DOC")) return "+DOC";
  if (line.starts_with("-DOC")) return "-DOC";
  const bool collection = line.starts_with("+MAP") || line.starts_with("+SEQ");
  if (!collection && !line.starts_with("=VAL")) return std::string(line);
  std::string out(line.substr(0, 4));
  std::string_view rest = line.substr(4);
  // Flow marker, anchor and tag, each after a space; a scalar's text comes last
  // and may hold anything.
  while (rest.starts_with(' ')) {
    rest.remove_prefix(1);
    if (collection && (rest.starts_with("{}") || rest.starts_with("[]"))) {
      rest.remove_prefix(2);
    } else if (rest.starts_with('&')) {
      const std::size_t end = std::min(rest.find(' '), rest.size());
      out += ' ';
      out += rest.substr(0, end);
      rest.remove_prefix(end);
    } else if (rest.starts_with('<') && rest.find('>') != std::string_view::npos) {
      const std::size_t end = rest.find('>');
      out += " <" + suite_tag_as_ours(rest.substr(1, end - 1), directives) + ">";
      rest.remove_prefix(end + 1);
    } else {
      out += ' ';
      out += rest;
      rest = {};
    }
  }
  return out;
}

std::vector<std::string> suite_event_lines(std::string_view events, std::string_view yaml) {
  const std::vector<TagDirective> directives = tag_directives_of(yaml);
  std::vector<std::string> lines;
  std::istringstream stream{std::string(events)};
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty()) lines.push_back(suite_line_as_ours(line, directives));
  }
  return lines;
}

// A run of the suite's lines and the lines our events give in its place.
struct EventEdit {
  std::vector<std::string_view> suite;
  std::vector<std::string_view> ours;
};

struct OwnEvents {
  std::string_view id;
  std::string_view reason;
  std::vector<EventEdit> edits;  // applied in order, each after the one before
};

// Accepted valid cases whose events differ from the suite's, with exactly how.
const std::vector<OwnEvents>& own_events() {
  static const std::vector<OwnEvents> cases = {
      {"6BCT",
       R"(a tab after "-" starts a plain scalar)",
       {{{"=VAL :baz", "=VAL :baz"}, {"=VAL :baz", R"(=VAL :\tbaz)"}}}},
      {"6CA3",
       R"(a tab first on a line starts a plain scalar, not a flow list)",
       {{{"+SEQ", "-SEQ"}, {R"(=VAL :\t[ ])"}}}},
      {"A2M4",
       R"(a tab after "-" starts a plain scalar)",
       {{{"=VAL :b"}, {R"(=VAL :\tb)"}}, {{"=VAL :c"}, {R"(=VAL :\tc)"}}}},
      {"DK95/00",
       R"(a tab where a key may begin starts a plain scalar)",
       {{{"=VAL :bar"}, {R"(=VAL :\tbar)"}}}},
      {"Q5MG",
       R"(a tab first on a line starts a plain scalar, not a flow mapping)",
       {{{"+MAP", "-MAP"}, {R"(=VAL :\t{})"}}}},
      {"Y2GN",
       R"(anchor names stop at ":")",
       {{{"=VAL &an:chor :value"}, {"=VAL &an ::chor value"}}}},
      {"Y79Y/010", R"(a tab after "-" starts a plain scalar)", {{{"=VAL :-1"}, {R"(=VAL :\t-1)"}}}},
  };
  return cases;
}

const OwnEvents* own_events_of(std::string_view id) {
  for (const OwnEvents& own : own_events()) {
    if (own.id == id) return &own;
  }
  return nullptr;
}

// The suite's lines with the edits made, or what could not be edited.
std::expected<std::vector<std::string>, std::string> edited(std::vector<std::string> lines,
                                                            const std::vector<EventEdit>& edits) {
  std::size_t from = 0;
  for (const EventEdit& edit : edits) {
    const auto at = std::search(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                                edit.suite.begin(), edit.suite.end());
    if (at == lines.end()) {
      return std::unexpected("the suite's events hold no run starting " +
                             quoted(edit.suite.front()) + " to edit");
    }
    const auto place = at - lines.begin();
    lines.erase(at, at + static_cast<std::ptrdiff_t>(edit.suite.size()));
    lines.insert(lines.begin() + place, edit.ours.begin(), edit.ours.end());
    from = static_cast<std::size_t>(place) + edit.ours.size();
  }
  return lines;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n  " + line;
  return out;
}

// Empty when the lines agree, else the first that differs and both streams.
std::string events_mismatch(const std::vector<std::string>& expected,
                            const std::vector<std::string>& events) {
  if (expected == events) return "";
  std::size_t i = 0;
  while (i < expected.size() && i < events.size() && expected[i] == events[i]) ++i;
  const auto line_at = [](const std::vector<std::string>& lines, std::size_t at) {
    return at < lines.size() ? quoted(lines[at]) : std::string("the end");
  };
  return "events differ at line " + std::to_string(i + 1) + ": expected " + line_at(expected, i) +
         ", got " + line_at(events, i) + "; expected" + joined_lines(expected) + "\ngot" +
         joined_lines(events);
}

// ---------------------------------------------------------------------------
// The tally printed once at the end of a run over many cases

struct SuiteTally {
  int accepted = 0;
  int rejected = 0;
  int tree_matches = 0;
  int event_matches = 0;
  int events_of_our_own = 0;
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
                       std::to_string(tally.event_matches) + " event matches, " +
                       std::to_string(tally.events_of_our_own) + " with events of our own, " +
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

class YamlTestSuiteCase : public test_helpers::CaseTable<SuiteCase> {};

TEST(YamlTestSuite, DataIsPresent) {
  EXPECT_FALSE(list_suite_cases().empty()) << "no case with in.yaml under " << suite_root();
}

TEST_P(YamlTestSuiteCase, MeetsExpectedOutcome) {
  const SuiteCase& suite_case = GetParam();
  const auto input = read_file(suite_case.folder / "in.yaml");
  ASSERT_TRUE(input.has_value()) << "cannot read " << suite_case.folder / "in.yaml";

  const Pin* pin = pin_of(suite_case.label);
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

  if (!problem.empty()) tally.failures.push_back(suite_case.label);
  EXPECT_TRUE(problem.empty()) << suite_case.label << ": " << problem;
}

INSTANTIATE_TEST_SUITE_P(Cases, YamlTestSuiteCase, ::testing::ValuesIn(list_suite_cases()),
                         test_helpers::NameFromLabel());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(YamlTestSuiteCase);

// The cases whose events are compared: those the suite holds valid (an error
// case's test.event stops at the fault) and that we accept too.
std::vector<SuiteCase> list_event_cases() {
  std::vector<SuiteCase> cases = list_suite_cases();
  std::erase_if(cases, [](const SuiteCase& suite_case) {
    const Pin* pin = pin_of(suite_case.label);
    return is_error_case(suite_case) || (pin != nullptr && pin->outcome == Outcome::Rejected);
  });
  return cases;
}

class YamlTestSuiteEvents : public test_helpers::CaseTable<SuiteCase> {};

TEST_P(YamlTestSuiteEvents, MatchSuiteEvents) {
  const SuiteCase& suite_case = GetParam();
  const auto input = read_file(suite_case.folder / "in.yaml");
  const auto suite_events = read_file(suite_case.folder / "test.event");
  ASSERT_TRUE(input.has_value()) << "cannot read " << suite_case.folder / "in.yaml";
  ASSERT_TRUE(suite_events.has_value()) << "cannot read " << suite_case.folder / "test.event";

  const OwnEvents* own = own_events_of(suite_case.label);
  const auto events = event_lines_of(*input);
  std::vector<std::string> suite_lines = suite_event_lines(*suite_events, *input);

  std::string problem;
  if (!events) {
    problem = "the parser stopped with " + events.error().detail();
  } else if (own == nullptr) {
    problem = events_mismatch(suite_lines, *events);
    if (problem.empty()) ++suite_tally().event_matches;
  } else if (suite_lines == *events) {
    problem = "the events now match the suite's; they are no events of our own";
  } else {
    auto expected = edited(std::move(suite_lines), own->edits);
    problem = expected ? events_mismatch(*expected, *events) : expected.error();
    if (problem.empty()) ++suite_tally().events_of_our_own;
  }

  if (!problem.empty()) suite_tally().failures.push_back(suite_case.label + "(events)");
  EXPECT_TRUE(problem.empty()) << suite_case.label << ": " << problem;
}

INSTANTIATE_TEST_SUITE_P(Cases, YamlTestSuiteEvents, ::testing::ValuesIn(list_event_cases()),
                         test_helpers::NameFromLabel());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(YamlTestSuiteEvents);

}  // namespace
}  // namespace wexmoor
