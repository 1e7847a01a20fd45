#pragma once
// libyaml 0.2.5 takes every character from U+10000 up for non-printable and would
// escape it. The writer hands libyaml U+E000 in its place (printable, one column, no
// space, break or indicator, so libyaml lays the text out exactly as it would the
// original character) and puts the original back into the finished output. U+E000
// itself is replaced too, so that every U+E000 of the output is a stand-in.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/chunked_text.h"

namespace wexmoor {

class AstralStandIns {
 public:
  // The text to hand to libyaml: `text` itself when it holds no character to stand
  // in for, otherwise a copy with stand-ins, valid until the next call. A text that
  // is not UTF-8 is returned unchanged, for libyaml to refuse.
  std::string_view substitute(std::string_view text);
  // Whether substitute() hands `text` back as it is, recording nothing.
  static bool needs_none(std::string_view text);

  // Replaces the k-th U+E000 of `output` by the k-th character stood in for, in
  // place and in one pass from the back. Does nothing when every stand-in was
  // for U+E000 itself.
  void restore(ChunkedText& output) const {
    if (astral_count_ == 0) return;
    const std::size_t size = output.size();
    output.resize(size + astral_count_);
    restore_in_place(output.data(), size);
  }

 private:
  // `data` holds `size` bytes of output and room for astral_count_ more.
  void restore_in_place(char* data, std::size_t size) const;

  std::string scratch_;             // reused, so texts cost no allocation each
  std::vector<char32_t> replaced_;  // in the order libyaml writes them
  std::size_t astral_count_ = 0;    // how many of replaced_ are from U+10000 up
};

}  // namespace wexmoor
