#pragma once
// What the scanner hands the parser: tokens, each with its start mark and, for
// scalars, anchors, aliases and tags, its text.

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
};

// Tokens waiting for the parser. The queue drains whenever the parser catches
// up, so its storage is reused instead of allocated per token.
class TokenQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  Token& front() { return items_[head_]; }
  Token& emplace_back() { return items_.emplace_back(); }
  void push_back(Token&& token) { items_.push_back(std::move(token)); }
  // Inserts before the token `offset` places behind the front.
  void insert_at(std::size_t offset, Token&& token) {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(head_ + offset), std::move(token));
  }
  void pop_front() {
    ++head_;
    if (head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    } else if (head_ >= kCompactAfter && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

 private:
  static constexpr std::size_t kCompactAfter = 256;
  std::vector<Token> items_;
  std::size_t head_ = 0;
};

}  // namespace wexmoor::reading
