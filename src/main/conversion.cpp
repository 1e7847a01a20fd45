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

// The values of the fields the conversion reads, found in one pass over a
// record's entries; a field the record lacks stays null.
struct RecordFields {
  const Node* uuid = nullptr;
  const Node* ips = nullptr;
  const Node* reason = nullptr;
};

// Keys are unique, so the one String key of each name is the field: one pass
// over the entries, where a lookup per field compared every key three times
// (the conversion of 100,000 records: 258 M instructions against 285 M).
RecordFields fields_of(const OrderedMapping& record) {
  RecordFields fields;
  for (const OrderedMapping::Entry& entry : record) {
    if (entry.key.kind() != Kind::String) continue;
    const std::string_view name = entry.key.scalar_text();
    if (name == "uuid") {
      fields.uuid = &entry.value;
    } else if (name == "ips") {
      fields.ips = &entry.value;
    } else if (name == "reason") {
      fields.reason = &entry.value;
    }
  }
  return fields;
}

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

// The converted field names, each looked up in the list once.
struct OutputNames {
  explicit OutputNames(ConvertedBanList& bans)
      : ips(bans.name_id("ips")),
        reason(bans.name_id("reason")),
        users(bans.name_id("users")),
        uuids(bans.name_id("uuids")) {}
  std::size_t ips;
  std::size_t reason;
  std::size_t users;
  std::size_t uuids;
};

// Packs the record's fields in byte order of their names.
void convert_record(const Node& key, const Node& value, const OutputNames& names,
                    RecordTexts& texts, ConvertedBanList& bans) {
  auto name = scalar_as_text(key, texts.name_digits);
  if (!name) fatal_report("Couldn't load key as text");
  texts.name = *name;

  const OrderedMapping* field_mapping = value.as_mapping();
  if (field_mapping == nullptr) fatal_report("Couldn't load key as hash");
  const RecordFields fields = fields_of(*field_mapping);

  std::optional<std::string_view> uuid;
  if (fields.uuid != nullptr) {
    uuid = optional_text_field(*fields.uuid, texts.uuid_digits, "Couldn't load uuid as text");
  }
  const NodeList* ips = fields.ips != nullptr ? fields.ips->as_list() : nullptr;
  std::optional<std::string_view> reason;
  if (fields.reason != nullptr) {
    reason =
        optional_text_field(*fields.reason, texts.reason_digits, "Couldn't load reason as text");
  }

  std::array<FieldSource, 4> packed;
  std::size_t count = 0;
  // The String elements of "ips", in order; elements of other kinds are left out.
  if (ips != nullptr) packed[count++] = {"ips", FieldShape::TextList, {}, ips, names.ips};
  if (reason) {
    texts.reason = *reason;
    packed[count++] = {"reason", FieldShape::OneText, {&texts.reason, 1}, nullptr, names.reason};
  }
  packed[count++] = {"users", FieldShape::TextList, {&texts.name, 1}, nullptr, names.users};
  if (uuid) {
    texts.uuid = *uuid;
    packed[count++] = {"uuids", FieldShape::TextList, {&texts.uuid, 1}, nullptr, names.uuids};
  }
  bans.push_back(std::span<const FieldSource>(packed.data(), count));
}

}  // namespace

ConvertedBanList convert_ban_list(OrderedMapping&& source, ConsoleOutput& console,
                                  StageMemory memory) {
  ConvertedBanList bans(memory);
  const OutputNames names(bans);
  RecordTexts texts;
  std::string line;
  std::uint64_t index = 0;
  source.drain([&](OrderedMapping::Entry record) {
    line.assign("Key: ");
    append_echo_form(line, record.key);
    console.write_line(line);
    convert_record(record.key, record.value, names, texts, bans);
    line.assign("Inserted ");
    append_decimal(line, index++);
    console.write_line(line);
  });
  return bans;
}

}  // namespace wexmoor
