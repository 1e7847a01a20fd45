/*
 * Makes the inputs and expected values of tests and turns the result of a read into one line of
 * text. generated_ban_list() chooses the shape of each record from bits mixed out of its index, so
 * equal arguments give equal text without a random source or shared state. The node builders wrap
 * the factories of Node, hash_of() by way of mapping_of(), and describe_read() hands a successful
 * read to echo_documents().
 */
#include "helpers/builders.h"

#include <array>

namespace wexmoor::test_helpers {

namespace {

// Bits that differ from record to record, the same for the same index.
std::uint64_t mixed(std::uint64_t index) {
  // Unsigned arithmetic wraps, and each step can be undone (the multipliers are odd), so two
  // different indexes never give the same bits.
  std::uint64_t bits = index + 0x9e3779b97f4a7c15;
  bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9;
  bits = (bits ^ (bits >> 27)) * 0x94d049bb133111eb;
  return bits ^ (bits >> 31);
}

// Fills the text from its last digit backwards. Short values are padded with zeros and high digits
// that do not fit are dropped: 0x1234 in 3 digits is "234", 10 in 5 digits is "0000a".
std::string hexadecimal(std::uint64_t value, std::size_t digits) {
  std::string text(digits, '0');
  for (std::size_t i = digits; i > 0; --i, value >>= 4)
    text[i - 1] = "0123456789abcdef"[value & 0xF];
  return text;
}

std::string address(std::uint64_t bits) {
  return std::to_string(1 + bits % 254) + "." + std::to_string((bits >> 8) % 256) + "." +
         std::to_string((bits >> 16) % 256) + "." + std::to_string(1 + (bits >> 24) % 254);
}

}  // namespace

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string generated_ban_list(std::size_t records, LongValues long_values) {
  constexpr std::array<std::string_view, 6> kReasons = {
      "  reason: spam\n",
      "  reason: griefing and fly hacks near spawn\n",
      "  reason: 'Said \"x-ray\" again and didn''t stop'\n",
      "  reason: \"tricherie r\\u00e9p\\u00e9t\\u00e9e, \\\"averti\\\"\"\n",
      "  reason: 荒らし行為 (スパム) — читы на полёт\n",
      "  reason: |\n    Offensive build.\n    Appeal: denied\n",
  };
  std::string list = "# Indefinite bans\n";
  for (std::uint64_t index = 0; index < records; ++index) {
    const std::uint64_t bits = mixed(index);
    // Names must differ for records to stay apart. Five hexadecimal digits hold 1048576 indexes;
    // from there on "user_" names start again at "user_00000".
    list += bits % 11 == 0 ? std::to_string(10000000 + index) : "user_" + hexadecimal(index, 5);
    list += ":\n";
    // Odd bits only, so some records have no UUID. The digits "4" and "a" are fixed, and the last
    // group mixes the bits once more to get 12 further digits.
    if (bits & 1) {
      list += "  uuid: " + hexadecimal(bits, 8) + "-" + hexadecimal(bits >> 32, 4) + "-4" +
              hexadecimal(bits >> 20, 3) + "-a" + hexadecimal(bits >> 40, 3) + "-" +
              hexadecimal(mixed(bits), 12) + "\n";
    }
    switch ((bits >> 1) % 3) {
      case 0:
        list += "  ips: []\n";
        break;
      case 1:
        list += "  ips: [" + address(bits >> 8) + ", " + address(bits >> 16) + "]\n";
        break;
      default:
        list += "  ips:\n  - " + address(bits >> 12) +
                "\n  - 2001:db8::" + hexadecimal(bits >> 48, 4) + "\n";
        break;
    }
    // Each reason ends its own last line, so whatever field follows starts on a new one.
    list += kReasons[(bits >> 4) % kReasons.size()];
    if ((bits >> 8) % 4 == 0) list += "  by: console\n  strikes: 3\n";
    // Testing for 0 first keeps the remainder from dividing by zero. With `every` at 1000 the long
    // values fall on records 500, 1500 and so on; with 1, on every record.
    if (long_values.every != 0 && index % long_values.every == long_values.every / 2) {
      list += "  notes: " + std::string(long_values.bytes, 'x') + "\n";
    }
  }
  return list;
}

Node text(std::string_view value) {
  return Node::string(value);
}

Node number(std::int64_t value) {
  return Node::integer(value);
}

Node list_of(std::vector<Node> elements) {
  return Node::array(std::move(elements));
}

OrderedMapping mapping_of(std::vector<std::pair<Node, Node>> entries) {
  OrderedMapping mapping;
  for (auto& [key, value] : entries) mapping.insert(std::move(key), std::move(value));
  return mapping;
}

Node hash_of(std::vector<std::pair<Node, Node>> entries) {
  return Node::hash(mapping_of(std::move(entries)));
}

std::string echo_documents(const std::vector<Node>& documents) {
  std::string out;
  for (const Node& document : documents) {
    if (!out.empty()) out += " | ";
    out += echo_form(document);
  }
  return out;
}

std::string describe_read(const std::expected<std::vector<Node>, ReaderError>& result) {
  if (!result) return "error: " + result.error().detail();
  return echo_documents(*result);
}

}  // namespace wexmoor::test_helpers
