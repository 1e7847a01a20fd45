/*
 * Sends a stage's chunk requests to the run's memory plan, or straight to the system when the
 * handle has none.
 */
#include "support/stage_memory.h"

#include "support/memory.h"
#include "support/memory_plan.h"

namespace wexmoor {

char* StageMemory::take_chunk() {
  return plan_ != nullptr ? plan_->take_chunk() : map_aligned(kChunkBytes, Mapping::Memory);
}

bool StageMemory::take_given_back_at(char* address) noexcept {
  return plan_ != nullptr && plan_->take_given_back_at(address);
}

void StageMemory::map_fresh_at(char* address, std::size_t chunks) {
  wexmoor::map_fresh_at(address, chunks);
  // Counted after the mapping, so one that throws leaves the plan's figures as they were.
  if (plan_ != nullptr) plan_->count_fresh(chunks);
}

void StageMemory::give_back(char* chunk) noexcept {
  if (plan_ != nullptr) {
    plan_->give_back(chunk);
  } else {
    MappedBlock::unmap(chunk, kChunkBytes);
  }
}

}  // namespace wexmoor
