/*
 * Keeps returned chunks on a stack and hands them out again, where they lie or moved to an address
 * the caller names, before fresh memory is mapped.
 */
#include "support/memory_plan.h"

#include <sys/mman.h>

#include <new>

#include "support/memory.h"

namespace wexmoor {

MemoryPlan::~MemoryPlan() {
  for (char* chunk : held_) (void)::munmap(chunk, kChunkBytes);
}

char* MemoryPlan::take_chunk() {
  if (!held_.empty()) {
    char* chunk = held_.back();
    held_.pop_back();
    ++chunks_reused_;
    return chunk;
  }
  char* chunk = map_aligned(kChunkBytes, Mapping::Memory);
  ++chunks_mapped_;
  return chunk;
}

bool MemoryPlan::take_given_back_at(char* address) noexcept {
  // Each chunk that cannot be moved is dropped, so the loop ends at a success or with none held;
  // false leaves the caller to map fresh memory.
  while (!held_.empty()) {
    char* chunk = held_.back();
    held_.pop_back();
    if (move_chunk(chunk, address)) {
      ++chunks_reused_;
      return true;
    }
    // The system would not move it (out of mapping slots): it goes back.
    (void)::munmap(chunk, kChunkBytes);
  }
  return false;
}

void MemoryPlan::give_back(char* chunk) noexcept {
  try {
    // Growing the list may throw, which must not leave this noexcept function.
    held_.push_back(chunk);
  } catch (const std::bad_alloc&) {
    (void)::munmap(chunk, kChunkBytes);
  }
}

}  // namespace wexmoor
