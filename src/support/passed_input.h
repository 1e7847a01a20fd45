#pragma once
// How a reader says how much of its input it has passed: nothing before that
// offset will be read again, so the input's owner may give the memory under it
// back (chunked_text.h) for the reader to build in. A reader says so between
// tokens, millions of times a run; each time costs one comparison until the
// offset reaches the mark the owner asked to hear of next.

#include <cstddef>
#include <cstdint>

namespace wexmoor {

class PassedInput {
 public:
  // Told that the reader is past `offset`, the owner acts and returns the next
  // offset it wants to hear of.
  using Tell = std::size_t (*)(void* owner, std::size_t offset) noexcept;

  // An input that nobody gives back: the reader's word goes nowhere.
  PassedInput() = default;
  PassedInput(Tell tell, void* owner, std::size_t first_mark)
      : tell_(tell), owner_(owner), next_mark_(first_mark) {}

  void passed(std::size_t offset) noexcept {
    if (offset >= next_mark_) next_mark_ = tell_(owner_, offset);
  }

 private:
  Tell tell_ = nullptr;
  void* owner_ = nullptr;
  std::size_t next_mark_ = SIZE_MAX;
};

}  // namespace wexmoor
