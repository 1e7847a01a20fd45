#pragma once
// What the scanner hands the parser: tokens, each with its start mark and, for
// scalars, anchors, aliases and tags, its text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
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

struct Token {
  TokenType type = TokenType::StreamStart;
  ScalarStyle style = ScalarStyle::Plain;
  Marker start;
  // Scalar content, anchor or alias name, or tag suffix.
  std::string text;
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

// Tokens waiting for the parser. The queue drains whenever the parser catches
// up, so its storage is reused instead of allocated per token.
class TokenQueue {
 public:
  bool empty() const { return head_ == end_; }
  std::size_t size() const { return end_ - head_; }
  Token& front() { return items_[head_]; }
  // A fresh token at the back. Tokens that were taken stay in place for reuse,
  // with the room of their texts, so a scalar's text costs no allocation.
  Token& emplace_back() {
    if (end_ == items_.size()) {
      items_.emplace_back();
    } else {
      items_[end_].reset();
    }
    return items_[end_++];
  }
  // Inserts before the token `offset` places behind the front.
  void insert_at(std::size_t offset, Token&& token) {
    if (end_ == items_.size()) items_.emplace_back();
    // The spare token after the waiting ones moves to the place; those from
    // the place on move one back.
    const auto place = items_.begin() + static_cast<std::ptrdiff_t>(head_ + offset);
    const auto spare = items_.begin() + static_cast<std::ptrdiff_t>(end_);
    std::rotate(place, spare, spare + 1);
    *place = std::move(token);
    ++end_;
  }
  void pop_front() {
    ++head_;
    if (head_ == end_) {
      head_ = 0;
      end_ = 0;
    } else if (head_ >= kCompactAfter && head_ * 2 >= end_) {
      std::rotate(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_),
                  items_.begin() + static_cast<std::ptrdiff_t>(end_));
      end_ -= head_;
      head_ = 0;
    }
  }

 private:
  static constexpr std::size_t kCompactAfter = 256;
  std::vector<Token> items_;  // [head_, end_) waiting; the rest for reuse
  std::size_t head_ = 0;
  std::size_t end_ = 0;
};

}  // namespace wexmoor::reading
