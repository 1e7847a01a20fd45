#pragma once
// Memory the program maps itself, apart from the C library's heap, in chunks of
// one size: the run's memory plan keeps them (memory_plan.h), a stage takes and
// gives them back through its handle (stage_memory.h), the tree's arena carves
// them (chunk_arena.h), a text grows by them (chunked_text.h).

#include <cstddef>
#include <utility>

namespace wexmoor {

// The chunk: every chunk and mapped block starts and ends on this boundary, so
// that the chunk of any address inside one is found from the address alone.
inline constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

// What map_aligned() maps: memory to read and write, or address space only
// reserved (no access, no memory behind it) for memory to be placed in later.
enum class Mapping : bool { Memory, ReservedOnly };

// `bytes` (a multiple of kChunkBytes) of address space starting on a chunk
// boundary. Throws std::bad_alloc when the system has no room.
char* map_aligned(std::size_t bytes, Mapping mapping);

// Fresh memory for `chunks` chunks at `address`, over address space reserved
// there. Throws std::bad_alloc when the system has no room.
void map_fresh_at(char* address, std::size_t chunks);

// Moves the pages of the chunk at `from` to `to`, replacing what was there,
// without a copy; false when the system would not (out of mapping slots).
bool move_chunk(char* from, char* to) noexcept;

// Memory mapped for itself, aligned to a chunk: room outside the C library's
// heap, given back to the system whole when it goes.
class MappedBlock {
 public:
  MappedBlock() = default;
  // `bytes` rounded up to whole chunks. Throws std::bad_alloc when the system
  // has no room.
  explicit MappedBlock(std::size_t bytes);
  ~MappedBlock() { unmap(data_, bytes_); }
  MappedBlock(MappedBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  MappedBlock& operator=(MappedBlock&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(bytes_, other.bytes_);
    return *this;
  }

  char* data() const { return data_; }
  std::size_t size() const { return bytes_; }
  // Hands the mapping over; give it back with unmap.
  char* release() noexcept {
    bytes_ = 0;
    return std::exchange(data_, nullptr);
  }
  static void unmap(char* data, std::size_t bytes) noexcept;

 private:
  char* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace wexmoor
