#pragma once
// Memory for texts of hundreds of megabytes. Touching fresh memory costs a page
// fault per 4 KiB page; where the kernel offers transparent huge pages on
// request, such buffers ask for them and fault once per 2 MiB instead.

#include <cstddef>
#include <string>

namespace wexmoor {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Buffers from this size up ask for huge pages.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{4} << 20;

// Lets heap blocks up to the size HeapReservation uses come from the heap rather
// than from mappings of their own. A process-wide setting of the C library, made
// once at start.
void allow_large_heap_blocks() noexcept;

// Heap room on huge pages for a structure of millions of small blocks, such as a
// document tree: grows the heap by about `bytes` in large blocks, advises huge
// pages over them, and frees all but the last, which holds the freed room in
// place (below it, the heap cannot shrink) until this object goes. The small
// blocks allocated meanwhile are carved from that room.
//
// Together with allow_large_heap_blocks it saves a whole run about a seventh of
// its time on 1,000,000 records (paired runs: 11.2 s against 14.5 s median wall,
// system time 2.3 s against 3.4 s), at the same peak: the tree then faults in
// 2 MiB pages instead of 4 KiB ones. Both rest on how the C library grows its
// heap; memory_test checks that they still do what they are for.
class HeapReservation {
 public:
  explicit HeapReservation(std::size_t bytes) noexcept;
  ~HeapReservation();
  HeapReservation(const HeapReservation&) = delete;
  HeapReservation& operator=(const HeapReservation&) = delete;

  // Whether `address` lies in the room (from the first large block up to the
  // end of the holder).
  bool holds(const void* address) const noexcept;

 private:
  char* first_ = nullptr;
  char* holder_ = nullptr;
};

// The room a document tree needs, about two and a half bytes for each byte of
// its source text, with some to spare.
std::size_t heap_room_for_tree_of(std::size_t source_bytes) noexcept;

// A released tree leaves millions of small free blocks inside the heap; gives
// their pages back, so that the next stage's large buffers do not come on top.
void return_freed_heap() noexcept;

// Gives a buffer back to the system as a reader that never looks back passes
// it: a large text and what is built from it are then not held whole at once.
// Works in steps of several huge pages, so the system calls stay few.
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
  static constexpr std::size_t kStep = 4 * kHugePageBytes;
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

// Grows the text's room to at least `capacity` bytes; large room asks for huge
// pages before it is first touched.
void reserve_large(std::string& text, std::size_t capacity);

}  // namespace wexmoor
