#pragma once
// What the scanner hands the parser: tokens, each with its start mark and, for
// scalars, anchors, aliases and tags, its text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents/reader.h"

namespace wexmoor {

// How a scalar was written; quoted and block scalars are always texts.
enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

}  // namespace wexmoor

namespace wexmoor::reading {

enum class TokenType : std::uint8_t {
  StreamStart,
  StreamEnd,
  VersionDirective,
  TagDirective,
  ReservedDirective,  // of any other name: its line is passed over
  DocumentStart,
  DocumentEnd,
  BlockSequenceStart,
  BlockMappingStart,
  BlockEnd,
  FlowSequenceStart,
  FlowSequenceEnd,
  FlowMappingStart,
  FlowMappingEnd,
  BlockEntry,
  FlowEntry,
  Key,
  Value,
  Alias,
  Anchor,
  Tag,
  Scalar,
};

// What a token carries and the event made of it takes over: how a scalar was
// written, where it starts, and its text.
struct TokenProperties {
  ScalarStyle style = ScalarStyle::Plain;
  Marker start;
  // Scalar content, anchor or alias name, or tag suffix.
  std::string text;

  // These of `token`, its text moved over.
  void take_properties_of(TokenProperties& token) {
    style = token.style;
    start = token.start;
    text.swap(token.text);
  }
};

struct Token : TokenProperties {
  TokenType type = TokenType::StreamStart;
  // Tag handle ("!", "!!", "!name!", or empty for a verbatim tag).
  std::string handle;
  // An anchor or tag first on its line at the column of the enclosing block: it
  // may only introduce content on the same line.
  bool at_block_indent = false;

  // Back to a fresh token, keeping the room of its texts unless it is large.
  void reset() {
    constexpr std::size_t kKeptRoom = std::size_t{64} << 10;
    type = TokenType::StreamStart;
    style = ScalarStyle::Plain;
    start = Marker{};
    if (text.capacity() > kKeptRoom) text = std::string();
    text.clear();
    handle.clear();
    at_block_indent = false;
  }
};

// Tokens waiting for the parser. Tokens stay in their slots for good, with the
// room of their texts, so a scalar's text costs no allocation; the queue order
// is a list of slot numbers. A key token goes in before its scalar once the ":"
// shows up, which then shifts four-byte numbers, not tokens with two strings.
// (A std::deque of tokens instead: the reader 1.07 times the time, AMD EPYC, 1M.)
class TokenQueue {
 public:
  bool empty() const { return head_ == end_; }
  std::size_t size() const { return end_ - head_; }
  Token& front() { return slots_[order_[head_]]; }
  const Token& at(std::size_t offset) const { return slots_[order_[head_ + offset]]; }
  // A fresh token at the back.
  Token& emplace_back() {
    Token& token = spare();
    ++end_;
    return token;
  }
  // A fresh token before the one `offset` places behind the front.
  Token& insert_at(std::size_t offset) {
    Token& token = spare();
    const auto place = order_.begin() + static_cast<std::ptrdiff_t>(head_ + offset);
    const auto spare_place = order_.begin() + static_cast<std::ptrdiff_t>(end_);
    std::rotate(place, spare_place, spare_place + 1);
    ++end_;
    return token;
  }
  void pop_front() {
    ++head_;
    if (head_ == end_) {
      head_ = 0;
      end_ = 0;
    } else if (head_ >= kCompactAfter && head_ * 2 >= end_) {
      std::rotate(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(head_),
                  order_.begin() + static_cast<std::ptrdiff_t>(end_));
      end_ -= head_;
      head_ = 0;
    }
  }

 private:
  // The slot after the waiting ones, made fresh; a new slot when there is none.
  Token& spare() {
    if (end_ == order_.size()) {
      order_.push_back(static_cast<std::uint32_t>(slots_.size()));
      return slots_.emplace_back();
    }
    Token& token = slots_[order_[end_]];
    token.reset();
    return token;
  }

  static constexpr std::size_t kCompactAfter = 256;
  // Slots never move but when slots_ grows; references last until the next
  // token is added.
  std::vector<Token> slots_;
  std::vector<std::uint32_t> order_;  // [head_, end_) waiting; the rest free
  std::size_t head_ = 0;
  std::size_t end_ = 0;
};

}  // namespace wexmoor::reading
