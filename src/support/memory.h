#pragma once
// Memory for texts of hundreds of megabytes. Touching fresh memory costs a page
// fault per 4 KiB page; where the kernel offers transparent huge pages on
// request, such buffers ask for them and fault once per 2 MiB instead.

#include <cstddef>
#include <string>
#include <utility>

namespace wexmoor {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Buffers from this size up ask for huge pages.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{4} << 20;

// Gives a buffer back to the system as a reader that never looks back passes
// it: a large text and what is built from it are then not held whole at once.
// Works a huge page at a time, so the system calls stay few.
class PassedMemoryRelease {
 public:
  PassedMemoryRelease() = default;  // releases nothing
  explicit PassedMemoryRelease(char* data) : data_(data) {}

  // Nothing before `offset` will be read again. Called often: acts only once
  // the reader is a step past what went last.
  void release_before(std::size_t offset) noexcept {
    if (data_ != nullptr && offset >= released_up_to_ + kStep) release_up_to(offset);
  }

 private:
  // One huge page: what the text still holds when the tree is complete counts
  // in the run's peak, and a call per 2 MiB read costs nothing measurable.
  static constexpr std::size_t kStep = kHugePageBytes;
  void release_up_to(std::size_t offset) noexcept;

  char* data_ = nullptr;
  std::size_t released_up_to_ = 0;
};

// Address space set aside while the run goes well, and given back when memory
// has run out, so that what comes next (a report that maps debug information to
// write a stack trace) still finds room. Only address space: never touched, it
// costs no memory.
class AddressSpaceReserve {
 public:
  explicit AddressSpaceReserve(std::size_t bytes) noexcept;
  ~AddressSpaceReserve() { release(); }
  AddressSpaceReserve(const AddressSpaceReserve&) = delete;
  AddressSpaceReserve& operator=(const AddressSpaceReserve&) = delete;

  void release() noexcept;

 private:
  void* start_ = nullptr;
  std::size_t bytes_ = 0;
};

// Memory mapped for itself, aligned to huge pages and advised to use them: the
// program's own room for large stages, outside the C library's heap, given
// back to the system whole when it goes.
class MappedBlock {
 public:
  MappedBlock() = default;
  // `bytes` rounded up to whole huge pages. Without `huge_pages` the block
  // takes ordinary pages as it is touched: a stage's first block, so that a
  // small list does not pay a whole huge page for it. Throws std::bad_alloc
  // when the system has no room.
  explicit MappedBlock(std::size_t bytes, bool huge_pages = true);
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

// Grows the text's room to at least `capacity` bytes; large room asks for huge
// pages before it is first touched.
void reserve_large(std::string& text, std::size_t capacity);

}  // namespace wexmoor
