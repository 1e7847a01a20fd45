#include "main/conversion.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "diagnostics/fatal_report.h"
#include "diagnostics/text_forms.h"
#include "documents/nodes/ordered_mapping.h"

namespace wexmoor {

namespace {

// The field names the conversion reads, as the String keys a record is searched for.
struct FieldKeys {
  Node uuid = Node::string("uuid");
  Node ips = Node::string("ips");
  Node reason = Node::string("reason");
};

// Where a record's texts are gathered before they are packed: views into the
// record's nodes, and room for the texts made of numbers. Reused from record to
// record, so converting one allocates nothing but its packed form.
struct RecordTexts {
  std::string name_digits;
  std::string uuid_digits;
  std::string reason_digits;
  std::string_view name;
  std::string_view uuid;
  std::string_view reason;
};

// The text a scalar stands for: its own text, or the decimal or truth value as
// written (put into `digits`). Collections, and nodes the reader could not
// resolve, have none.
std::optional<std::string_view> scalar_as_text(const Node& node, std::string& digits) {
  switch (node.kind()) {
    case Kind::String:
    case Kind::Real:
      return node.scalar_text();
    case Kind::Integer:
      digits.clear();
      append_decimal(digits, node.integer_value());
      return std::string_view(digits);
    case Kind::Boolean:
      return node.boolean_value() ? std::string_view("true") : std::string_view("false");
    default:
      return std::nullopt;
  }
}

// A text field ("uuid", "reason"): an empty value leaves the field out, a value
// without a text ends the run rather than dropping what the operator wrote.
std::optional<std::string_view> optional_text_field(const Node& value, std::string& digits,
                                                    std::string_view message) {
  if (value.kind() == Kind::Null) return std::nullopt;
  auto text = scalar_as_text(value, digits);
  if (!text) fatal_report(message);
  return text;
}

// Packs the record's fields in byte order of their names.
void convert_record(const Node& key, const Node& value, const FieldKeys& fields, RecordTexts& texts,
                    ConvertedBanList& bans) {
  auto name = scalar_as_text(key, texts.name_digits);
  if (!name) fatal_report("Couldn't load key as text");
  texts.name = *name;

  const OrderedMapping* field_mapping = value.as_mapping();
  if (field_mapping == nullptr) fatal_report("Couldn't load key as hash");

  std::optional<std::string_view> uuid;
  if (const Node* node = field_mapping->lookup(fields.uuid)) {
    uuid = optional_text_field(*node, texts.uuid_digits, "Couldn't load uuid as text");
  }
  const NodeList* ips = nullptr;
  if (const Node* node = field_mapping->lookup(fields.ips)) ips = node->as_list();
  std::optional<std::string_view> reason;
  if (const Node* node = field_mapping->lookup(fields.reason)) {
    reason = optional_text_field(*node, texts.reason_digits, "Couldn't load reason as text");
  }

  std::array<FieldSource, 4> packed;
  std::size_t count = 0;
  // The String elements of "ips", in order; elements of other kinds are left out.
  if (ips != nullptr) packed[count++] = {"ips", FieldShape::TextList, {}, ips};
  if (reason) {
    texts.reason = *reason;
    packed[count++] = {"reason", FieldShape::OneText, {&texts.reason, 1}};
  }
  packed[count++] = {"users", FieldShape::TextList, {&texts.name, 1}};
  if (uuid) {
    texts.uuid = *uuid;
    packed[count++] = {"uuids", FieldShape::TextList, {&texts.uuid, 1}};
  }
  bans.push_back(std::span<const FieldSource>(packed.data(), count));
}

}  // namespace

ConvertedBanList convert_ban_list(OrderedMapping&& source, ConsoleOutput& console,
                                  MemoryPlan* plan) {
  const FieldKeys fields;
  ConvertedBanList bans(plan);
  RecordTexts texts;
  std::string line;
  std::uint64_t index = 0;
  source.drain([&](OrderedMapping::Entry record) {
    line.assign("Key: ");
    append_echo_form(line, record.key);
    console.write_line(line);
    convert_record(record.key, record.value, fields, texts, bans);
    line.assign("Inserted ");
    append_decimal(line, index++);
    console.write_line(line);
  });
  return bans;
}

}  // namespace wexmoor
