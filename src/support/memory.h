#pragma once
// Memory the program maps itself, apart from the C library's heap: blocks for
// large stages when no memory plan serves them (memory_plan.h holds the run's
// own).

#include <cstddef>
#include <utility>

namespace wexmoor {

// Mapped blocks start and end on this boundary, the size of the plan's chunks.
inline constexpr std::size_t kMappedBlockAlignment = std::size_t{2} << 20;

// What map_aligned() maps: memory to read and write, or address space only
// reserved (no access, no memory behind it) for memory to be placed in later.
enum class Mapping : bool { Memory, ReservedOnly };

// `bytes` (a multiple of kMappedBlockAlignment) of address space starting on
// that boundary. Throws std::bad_alloc when the system has no room.
char* map_aligned(std::size_t bytes, Mapping mapping);

// Memory mapped for itself, aligned to kMappedBlockAlignment: room outside the
// C library's heap, given back to the system whole when it goes.
class MappedBlock {
 public:
  MappedBlock() = default;
  // `bytes` rounded up to the alignment. Throws std::bad_alloc when the system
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
