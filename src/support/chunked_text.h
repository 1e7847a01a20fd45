#pragma once
// A text in one piece, in whole chunks of a stage's memory (stage_memory.h) laid
// side by side in address space it reserves: it grows by moving chunks in at its
// end, so its bytes are never copied, and it gives its chunks back when it goes
// or, chunk by chunk, as a reader passes them. The source text is read into one
// and the output text written into one, so that both take the chunks earlier
// stages gave back.

#include <cstddef>
#include <string_view>

#include "support/memory.h"
#include "support/passed_input.h"
#include "support/stage_memory.h"

namespace wexmoor {

class ChunkedText {
 public:
  // In chunks fresh from the system.
  ChunkedText() = default;
  explicit ChunkedText(StageMemory memory) : memory_(memory) {}
  ~ChunkedText();
  ChunkedText(ChunkedText&& other) noexcept;
  ChunkedText& operator=(ChunkedText&& other) noexcept;
  ChunkedText(const ChunkedText&) = delete;
  ChunkedText& operator=(const ChunkedText&) = delete;

  char* data() { return room_; }
  const char* data() const { return room_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {room_ == nullptr ? "" : room_, size_}; }
  // Bytes the text can hold without more chunks.
  std::size_t capacity() const { return mapped_ * kChunkBytes; }

  // Room for at least `bytes`, the text kept. Fresh chunks are mapped in one
  // piece when the text has none yet (a text read from a file): its pages then
  // take only the faults their first touch makes.
  void reserve(std::size_t bytes);
  // The size set to `bytes` (at most the capacity); new bytes are left as they
  // are, not cleared.
  void set_size(std::size_t bytes);
  void append(std::string_view bytes);
  // The size set to `bytes`, with room made for them; new bytes are not cleared.
  void resize(std::size_t bytes) {
    reserve(bytes);
    set_size(bytes);
  }

  // Nothing before `offset` will be read again: every whole chunk before it
  // goes back.
  void give_back_before(std::size_t offset) noexcept {
    if (offset >= next_chunk_end()) give_back_chunks_before(offset);
  }
  // The same, for a reader of view() that says how far it has read; valid
  // while this text stays where it is.
  PassedInput passed_input() noexcept { return {&tell_passed, this, next_chunk_end()}; }

 private:
  // Where the first chunk not yet given back ends.
  std::size_t next_chunk_end() const noexcept { return (given_back_ + 1) * kChunkBytes; }
  static std::size_t tell_passed(void* text, std::size_t offset) noexcept;
  void give_back_chunks_before(std::size_t offset) noexcept;
  void release() noexcept;
  void reserve_address_space(std::size_t chunks);

  StageMemory memory_;
  char* room_ = nullptr;        // the reserved address space
  std::size_t reserved_ = 0;    // chunks of address space
  std::size_t mapped_ = 0;      // chunks in place, from the start
  std::size_t given_back_ = 0;  // chunks from the start given back
  std::size_t size_ = 0;
};

}  // namespace wexmoor
