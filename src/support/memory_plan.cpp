#include "support/memory_plan.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "support/memory.h"

namespace wexmoor {

namespace {

constexpr std::size_t kChunk = MemoryPlan::kChunkBytes;
static_assert(kChunk == kMappedBlockAlignment);

// Fresh memory at `address`, over address space reserved there. Chunks take
// ordinary pages: where the machine is a guest that hands freed memory back to
// its host, a fresh huge page costs far more than 512 small ones (AMD EPYC, 1M
// records, 9 pairs started 3 s apart, huge pages asked for against not: wall
// 1.12, system 1.47).
void map_fresh_at(char* address, std::size_t chunks) {
  void* mapped = ::mmap(address, chunks * kChunk, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
}

// Moves the pages of the chunk at `from` to `to`, replacing what was there.
bool move_chunk(char* from, char* to) noexcept {
  return ::mremap(from, kChunk, kChunk, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED;
}

}  // namespace

MemoryPlan::~MemoryPlan() {
  for (char* chunk : held_) (void)::munmap(chunk, kChunk);
}

char* MemoryPlan::take_chunk() {
  if (!held_.empty()) {
    char* chunk = held_.back();
    held_.pop_back();
    ++chunks_reused_;
    return chunk;
  }
  char* chunk = map_aligned(kChunk, Mapping::Memory);
  ++chunks_mapped_;
  return chunk;
}

void MemoryPlan::take_chunk_at(char* address) {
  while (!held_.empty()) {
    char* chunk = held_.back();
    held_.pop_back();
    if (move_chunk(chunk, address)) {
      ++chunks_reused_;
      return;
    }
    // The system would not move it (out of mapping slots): it goes back.
    (void)::munmap(chunk, kChunk);
  }
  map_fresh_at(address, 1);
  ++chunks_mapped_;
}

void MemoryPlan::give_back(char* chunk) noexcept {
  try {
    held_.push_back(chunk);
  } catch (const std::bad_alloc&) {
    (void)::munmap(chunk, kChunk);
  }
}

PlannedText::~PlannedText() {
  release();
}

PlannedText::PlannedText(PlannedText&& other) noexcept
    : plan_(other.plan_),
      room_(std::exchange(other.room_, nullptr)),
      reserved_(std::exchange(other.reserved_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      given_back_(std::exchange(other.given_back_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PlannedText& PlannedText::operator=(PlannedText&& other) noexcept {
  if (this != &other) {
    release();
    plan_ = other.plan_;
    room_ = std::exchange(other.room_, nullptr);
    reserved_ = std::exchange(other.reserved_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    given_back_ = std::exchange(other.given_back_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PlannedText::reserve_address_space(std::size_t chunks) {
  if (chunks > SIZE_MAX / kChunk - 1) throw std::bad_alloc();
  char* room = map_aligned(chunks * kChunk, Mapping::ReservedOnly);
  if (room_ != nullptr) {
    // Chunks in place move over whole; those already given back stay where
    // they are, the plan's.
    for (std::size_t i = given_back_; i < mapped_; ++i) {
      if (!move_chunk(room_ + i * kChunk, room + i * kChunk)) {
        (void)::munmap(room, chunks * kChunk);
        throw std::bad_alloc();
      }
    }
    (void)::munmap(room_ + given_back_ * kChunk, (reserved_ - given_back_) * kChunk);
  }
  room_ = room;
  reserved_ = chunks;
}

void PlannedText::reserve(std::size_t bytes) {
  if (bytes <= capacity()) return;
  const std::size_t needed = bytes / kChunk + (bytes % kChunk != 0 ? 1 : 0);
  if (needed > reserved_) reserve_address_space(needed > 2 * reserved_ ? needed : 2 * reserved_);
  // Chunks the plan holds come first; what is still missing is mapped fresh in
  // one piece.
  while (mapped_ < needed && plan_->chunks_held() != 0) {
    plan_->take_chunk_at(room_ + mapped_ * kChunk);
    ++mapped_;
  }
  if (mapped_ < needed) {
    map_fresh_at(room_ + mapped_ * kChunk, needed - mapped_);
    plan_->count_mapped(needed - mapped_);
    mapped_ = needed;
  }
}

void PlannedText::set_size(std::size_t bytes) {
  size_ = bytes <= capacity() ? bytes : capacity();
}

void PlannedText::append(std::string_view bytes) {
  // Chunks come one by one as bytes need them (address space grows by
  // doubling): a chunk placed early would sit idle, and cost memory if fresh.
  const std::size_t needed = size_ + bytes.size();
  if (needed > capacity()) reserve(needed);
  if (!bytes.empty()) std::memcpy(room_ + size_, bytes.data(), bytes.size());
  size_ = needed;
}

void PlannedText::give_back_chunks_before(std::size_t offset) noexcept {
  std::size_t whole = offset / kChunk;
  if (whole > mapped_) whole = mapped_;
  for (; given_back_ < whole; ++given_back_) plan_->give_back(room_ + given_back_ * kChunk);
}

void PlannedText::release() noexcept {
  if (room_ == nullptr) return;
  for (; given_back_ < mapped_; ++given_back_) plan_->give_back(room_ + given_back_ * kChunk);
  if (reserved_ > mapped_) (void)::munmap(room_ + mapped_ * kChunk, (reserved_ - mapped_) * kChunk);
  room_ = nullptr;
  reserved_ = mapped_ = given_back_ = size_ = 0;
}

}  // namespace wexmoor
