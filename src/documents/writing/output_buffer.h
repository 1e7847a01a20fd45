#pragma once
// The buffer libyaml's output is collected in, and its last check before it
// becomes the output text.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "diagnostics/io_error.h"
#include "documents/writer.h"
#include "documents/writing/emitter.h"

namespace wexmoor {

// Appends to `buffer`: a std::string, or a PlannedText in the run's memory plan,
// which grows a chunk at a time without a copy. A std::string's first growth
// goes straight to the expected size: growing a text of hundreds of megabytes by
// doubling would hold the old and the new storage at once, and touch both. Past
// the estimate it grows by half.
template <typename Text>
class OutputBuffer final : public OutputSink {
 public:
  OutputBuffer(Text& buffer, std::size_t expected_size)
      : buffer_(buffer), expected_size_(expected_size) {}
  std::expected<void, IoError> write(std::string_view bytes) override {
    const std::size_t needed = buffer_.size() + bytes.size();
    if (std::is_same_v<Text, std::string> && needed > buffer_.capacity()) {
      const std::size_t grown =
          buffer_.capacity() < expected_size_ ? expected_size_ : needed + needed / 2;
      buffer_.reserve(needed > grown ? needed : grown);
    }
    buffer_.append(bytes);
    return {};
  }

 private:
  Text& buffer_;
  std::size_t expected_size_;
};

// The writer error for the first ill-formed or unfinished UTF-8 sequence, if any.
std::expected<void, WriterError> check_output_utf8(std::string_view output);

}  // namespace wexmoor
