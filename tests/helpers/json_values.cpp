/*
 * Reads a run of JSON values by recursive descent. parse_all calls parse_value until the text
 * ends; parse_value picks a reader by the first byte, and objects and arrays call it again one
 * level deeper. The readers share one position that moves only forward. On a fault, fail records
 * the message and returns false, and the callers pass that up, so the first fault ends the whole
 * parse and the values read before it are dropped.
 */
#include "helpers/json_values.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace wexmoor::test_helpers {
namespace {

// Test data is small and shallow; the bound keeps a broken file from
// overflowing the stack.
constexpr int kMaxDepth = 200;

// Holds a view of the text, not a copy, so the text must outlive the parser. The position is not
// set back, so an object serves for one parse_all call.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  std::expected<std::vector<JsonValue>, std::string> parse_all() {
    std::vector<JsonValue> values;
    skip_blanks();
    // Blanks are skipped before each test, so trailing white space ends the loop instead of
    // counting as a missing value. Empty or blank text gives an empty vector, not an error.
    while (at_ < text_.size()) {
      JsonValue value;
      if (!parse_value(value, 0)) return std::unexpected(error_);
      values.push_back(std::move(value));
      skip_blanks();
    }
    return values;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;

  bool fail(std::string_view what) {
    // The offset is where reading stopped, which may be just past the byte in question: the four
    // bytes "\q" with their quotes give "unknown escape at byte 3".
    error_ = std::string(what) + " at byte " + std::to_string(at_);
    return false;
  }

  void skip_blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  bool consume_word(std::string_view word) {
    // Near the end substr gives a shorter piece, which simply does not match. A failed match
    // leaves the position alone, so the caller can try another word.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool parse_value(JsonValue& value, int depth) {
    // An outermost value has depth 0, so a number inside 200 nested arrays is still read and one
    // inside 201 is refused.
    if (depth > kMaxDepth) return fail("nesting too deep");
    skip_blanks();
    if (at_ >= text_.size()) return fail("value expected");
    const char first = text_[at_];
    if (first == '{') return parse_object(value, depth);
    if (first == '[') return parse_array(value, depth);
    if (first == '"') {
      value.type = JsonValue::Type::String;
      return parse_string(value.text);
    }
    if (consume_word("null")) {
      value.type = JsonValue::Type::Null;
      return true;
    }
    for (std::string_view word : {"true", "false"}) {
      if (consume_word(word)) {
        value.type = JsonValue::Type::Boolean;
        value.text = word;
        return true;
      }
    }
    // Whatever matched nothing above must be a number, so a stray byte such as 'x' is reported as
    // "number expected".
    return parse_number(value);
  }

  bool consume(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // Items separated by commas up to `close`, each read by `read_item`; the
  // opening bracket is the current byte.
  template <typename ReadItem>
  bool parse_items(char close, ReadItem read_item) {
    ++at_;
    skip_blanks();
    // Only an empty list may close here. After a comma the loop goes straight to the next item, so
    // "[1,]" fails in read_item.
    if (consume(close)) return true;
    while (true) {
      if (!read_item()) return false;
      skip_blanks();
      if (consume(',')) continue;
      if (consume(close)) return true;
      return fail(std::string("',' or '") + close + "' expected");
    }
  }

  bool parse_object(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Object;
    return parse_items('}', [&] {
      skip_blanks();
      // parse_string steps over its first byte unseen, so the quote has to be checked here.
      if (at_ >= text_.size() || text_[at_] != '"') return fail("member name expected");
      std::string name;
      if (!parse_string(name)) return false;
      skip_blanks();
      if (!consume(':')) return fail("':' expected");
      JsonValue member;
      if (!parse_value(member, depth + 1)) return false;
      // Names are not compared, so a repeated name keeps both members in the order written.
      value.members.emplace_back(std::move(name), std::move(member));
      return true;
    });
  }

  bool parse_array(JsonValue& value, int depth) {
    value.type = JsonValue::Type::Array;
    return parse_items(']', [&] {
      JsonValue element;
      if (!parse_value(element, depth + 1)) return false;
      value.elements.push_back(std::move(element));
      return true;
    });
  }

  bool parse_number(JsonValue& value) {
    const std::size_t start = at_;
    // Steps over a run of digits and tells whether there was at least one, as each part of a
    // number needs: "-1.5e+3" calls it for 1, 5 and 3.
    auto digits = [&] {
      const std::size_t before = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > before;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (!digits()) return fail("number expected");
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digits()) return fail("fraction digits expected");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return fail("exponent digits expected");
    }
    value.type = JsonValue::Type::Number;
    // The literal is not converted, so "1.50" and "1.5" stay different and large numbers lose
    // nothing.
    value.text = text_.substr(start, at_ - start);
    return true;
  }

  std::optional<std::uint32_t> parse_hex4() {
    // Checked once for all four digits, so the loop can read without looking at the end again.
    if (at_ + 4 > text_.size()) return std::nullopt;
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      // Moves the digits read so far up by one place: 20AC grows as 0x2, 0x20, 0x20A, 0x20AC.
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return code;
  }

  // Writes the code point in one to four bytes: the first byte's high bits tell the length, and
  // each further byte carries six bits. 0x20AC becomes E2 82 AC. parse_unicode_escape lets no
  // surrogate through to here.
  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool parse_unicode_escape(std::string& out) {
    auto code = parse_hex4();
    if (!code) return fail("four hexadecimal digits expected");
    // Characters above 0xFFFF are escaped as two halves of ten bits each. D83D and DE00 give
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (*code >= 0xD800 && *code < 0xDC00) {
      // A high surrogate must be followed by an escaped low surrogate.
      if (!consume_word("\\u")) return fail("low surrogate expected");
      auto low = parse_hex4();
      if (!low || *low < 0xDC00 || *low >= 0xE000) return fail("low surrogate expected");
      *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    } else if (*code >= 0xDC00 && *code < 0xE000) {
      // A low half that belongs to a pair was taken together with its high half above, so this one
      // has no partner.
      return fail("lone low surrogate");
    }
    append_utf8(out, *code);
    return true;
  }

  bool parse_string(std::string& out) {
    ++at_;  // opening quote
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        // Bytes of multi-byte UTF-8 characters pass through here unchanged; they are 0x80 or above
        // and cannot be mistaken for a quote or a backslash.
        out += c;
        continue;
      }
      // A backslash as the last byte leaves the loop, not a switch, and so ends as an unterminated
      // string.
      if (at_ >= text_.size()) break;
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (!parse_unicode_escape(out)) return false;
          break;
        default:
          return fail("unknown escape");
      }
    }
    return fail("unterminated string");
  }
};

}  // namespace

std::expected<std::vector<JsonValue>, std::string> parse_json_values(std::string_view text) {
  return JsonParser(text).parse_all();
}

}  // namespace wexmoor::test_helpers
