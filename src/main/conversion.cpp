#include "main/conversion.h"

#include <optional>
#include <string>

#include "diagnostics/fatal_report.h"
#include "diagnostics/text_forms.h"
#include "documents/ordered_mapping.h"

namespace wexmoor {

namespace {

// The field names the conversion reads, as the String keys a record is searched for.
struct FieldKeys {
  Node uuid = Node::string("uuid");
  Node ips = Node::string("ips");
  Node reason = Node::string("reason");
};

// The text a scalar stands for: its own text, or the decimal or truth value as
// written. Collections, and nodes the reader could not resolve, have none.
std::optional<std::string> scalar_as_text(const Node& node) {
  switch (node.kind()) {
    case Kind::String:
    case Kind::Real:
      return std::string(node.scalar_text());
    case Kind::Integer:
      return decimal(node.integer_value());
    case Kind::Boolean:
      return std::string(node.boolean_value() ? "true" : "false");
    default:
      return std::nullopt;
  }
}

// A text field ("uuid", "reason"): an empty value leaves the field out, a value
// without a text ends the run rather than dropping what the operator wrote.
std::optional<std::string> optional_text_field(const Node& value, std::string_view message) {
  if (value.kind() == Kind::Null) return std::nullopt;
  auto text = scalar_as_text(value);
  if (!text) fatal_report(message);
  return text;
}

RecordMap convert_record(const Node& key, const Node& value, const FieldKeys& fields) {
  RecordMap record;
  auto name = scalar_as_text(key);
  if (!name) fatal_report("Couldn't load key as text");
  record.put("users", List{{std::move(*name)}});

  const OrderedMapping* field_mapping = value.as_mapping();
  if (field_mapping == nullptr) fatal_report("Couldn't load key as hash");

  if (const Node* uuid = field_mapping->lookup(fields.uuid)) {
    if (auto text = optional_text_field(*uuid, "Couldn't load uuid as text")) {
      record.put("uuids", List{{std::move(*text)}});
    }
  }
  if (const Node* ips = field_mapping->lookup(fields.ips)) {
    if (const auto* elements = ips->as_list()) {
      List addresses;
      for (const Node& element : *elements) {
        if (auto text = element.into_text()) addresses.items.emplace_back(*text);
      }
      record.put("ips", std::move(addresses));
    }
  }
  if (const Node* reason = field_mapping->lookup(fields.reason)) {
    if (auto text = optional_text_field(*reason, "Couldn't load reason as text")) {
      record.put("reason", Text{std::move(*text)});
    }
  }
  return record;
}

}  // namespace

ConvertedBanList convert_ban_list(OrderedMapping&& source, ConsoleOutput& console) {
  const FieldKeys fields;
  ConvertedBanList bans;
  bans.reserve(source.count());
  std::string line;
  std::uint64_t index = 0;
  source.drain([&](OrderedMapping::Entry record) {
    console.write_line("Key: " + echo_form(record.key));
    bans.push_back(convert_record(record.key, record.value, fields));
    line.assign("Inserted ");
    append_decimal(line, index++);
    console.write_line(line);
  });
  return bans;
}

}  // namespace wexmoor
