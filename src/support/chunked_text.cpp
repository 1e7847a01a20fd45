/*
 * Keeps a growing text contiguous by reserving address space first and placing chunks in it as
 * they are needed. An append that outgrows the capacity goes through reserve(), which may relocate
 * everything to a larger reservation, so pointers from data() or view() may not survive growth.
 * The counts keep given_back_ <= mapped_ <= reserved_: chunks below the first are no longer the
 * text's, those between the first two are its own, and the rest is bare address space.
 */
#include "support/chunked_text.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace wexmoor {

ChunkedText::~ChunkedText() {
  release();
}

ChunkedText::ChunkedText(ChunkedText&& other) noexcept
    : memory_(other.memory_),
      room_(std::exchange(other.room_, nullptr)),
      reserved_(std::exchange(other.reserved_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      given_back_(std::exchange(other.given_back_, 0)),
      size_(std::exchange(other.size_, 0)) {}

ChunkedText& ChunkedText::operator=(ChunkedText&& other) noexcept {
  if (this != &other) {
    // Its own chunks go back through the old memory_, before that handle is replaced.
    release();
    memory_ = other.memory_;
    room_ = std::exchange(other.room_, nullptr);
    reserved_ = std::exchange(other.reserved_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    given_back_ = std::exchange(other.given_back_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void ChunkedText::reserve_address_space(std::size_t chunks) {
  // Keeps chunks * kChunkBytes from wrapping before map_aligned sees it.
  if (chunks > SIZE_MAX / kChunkBytes - 1) throw std::bad_alloc();
  char* room = map_aligned(chunks * kChunkBytes, Mapping::ReservedOnly);
  if (room_ != nullptr) {
    // Chunks in place move over whole; those already given back stay where
    // they are, no longer the text's.
    for (std::size_t i = given_back_; i < mapped_; ++i) {
      if (!move_chunk(room_ + i * kChunkBytes, room + i * kChunkBytes)) {
        (void)::munmap(room, chunks * kChunkBytes);
        throw std::bad_alloc();
      }
    }
    (void)::munmap(room_ + given_back_ * kChunkBytes, (reserved_ - given_back_) * kChunkBytes);
  }
  room_ = room;
  reserved_ = chunks;
}

void ChunkedText::reserve(std::size_t bytes) {
  if (bytes <= capacity()) return;
  // Rounds up without adding to bytes, which could overflow: 5 MiB gives 2 + 1 = 3 chunks.
  const std::size_t needed = bytes / kChunkBytes + (bytes % kChunkBytes != 0 ? 1 : 0);
  // Doubling keeps relocations rare: with 4 chunks reserved, needing 5 reserves 8, needing 10
  // reserves 10.
  if (needed > reserved_) reserve_address_space(needed > 2 * reserved_ ? needed : 2 * reserved_);
  // Chunks given back come first; what is still missing is mapped fresh in one
  // piece.
  while (mapped_ < needed && memory_.take_given_back_at(room_ + mapped_ * kChunkBytes)) ++mapped_;
  if (mapped_ < needed) {
    memory_.map_fresh_at(room_ + mapped_ * kChunkBytes, needed - mapped_);
    mapped_ = needed;
  }
}

void ChunkedText::set_size(std::size_t bytes) {
  size_ = bytes <= capacity() ? bytes : capacity();
}

void ChunkedText::append(std::string_view bytes) {
  // Chunks come one by one as bytes need them (address space grows by
  // doubling): a chunk placed early would sit idle, and cost memory if fresh.
  const std::size_t needed = size_ + bytes.size();
  if (needed > capacity()) reserve(needed);
  // memcpy wants valid pointers even for zero bytes, and room_ is null in a text that has never
  // grown.
  if (!bytes.empty()) std::memcpy(room_ + size_, bytes.data(), bytes.size());
  size_ = needed;
}

std::size_t ChunkedText::tell_passed(void* text, std::size_t offset) noexcept {
  auto& self = *static_cast<ChunkedText*>(text);
  self.give_back_chunks_before(offset);
  return self.next_chunk_end();
}

void ChunkedText::give_back_chunks_before(std::size_t offset) noexcept {
  // Rounds down, so the chunk holding offset stays: at 5 MiB, chunks 0 and 1 go and chunk 2
  // remains.
  std::size_t whole = offset / kChunkBytes;
  if (whole > mapped_) whole = mapped_;
  for (; given_back_ < whole; ++given_back_) memory_.give_back(room_ + given_back_ * kChunkBytes);
}

void ChunkedText::release() noexcept {
  if (room_ == nullptr) return;
  // Starts past the chunks already returned, which may have a new owner by now.
  for (; given_back_ < mapped_; ++given_back_) memory_.give_back(room_ + given_back_ * kChunkBytes);
  if (reserved_ > mapped_) {
    (void)::munmap(room_ + mapped_ * kChunkBytes, (reserved_ - mapped_) * kChunkBytes);
  }
  room_ = nullptr;
  reserved_ = mapped_ = given_back_ = size_ = 0;
}

}  // namespace wexmoor
