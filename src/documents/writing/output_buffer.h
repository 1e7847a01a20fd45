#pragma once
// The buffer libyaml's output is collected in, and its last check before it
// becomes the output text.

#include <expected>
#include <string_view>

#include "diagnostics/io_error.h"
#include "documents/writer.h"
#include "documents/writing/emitter.h"
#include "support/chunked_text.h"

namespace wexmoor {

// Appends to `buffer`, which grows a chunk at a time without a copy: a text of
// hundreds of megabytes grown by doubling would hold the old and the new storage
// at once, and touch both.
class OutputBuffer final : public OutputSink {
 public:
  explicit OutputBuffer(ChunkedText& buffer) : buffer_(buffer) {}
  std::expected<void, IoError> write(std::string_view bytes) override {
    buffer_.append(bytes);
    return {};
  }

 private:
  ChunkedText& buffer_;
};

// The writer error for the first ill-formed or unfinished UTF-8 sequence, if any.
std::expected<void, WriterError> check_output_utf8(std::string_view output);

}  // namespace wexmoor
