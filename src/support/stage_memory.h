#pragma once
// What a stage sees of the run's memory: a handle through which it takes the
// chunks it builds in and gives them back. The dialogue hands each stage a
// handle on the run's memory plan (memory_plan.h), which gives out again what
// the stage before gave back; a stage run on its own (tests, fuzzing,
// benchmarks) takes the default handle, whose chunks come fresh from the
// system and go back to it. Either way a stage does the same: it never learns
// where its chunks come from, and it counts on none of their bytes.
//
// A handle is a pointer's worth, copied freely; a handle on a plan is valid
// while the plan lives.

#include <cstddef>
#include <utility>

#include "support/memory.h"

namespace wexmoor {

class MemoryPlan;

class StageMemory {
 public:
  // Chunks fresh from the system, and back to it.
  StageMemory() = default;

  // A chunk of kChunkBytes, aligned to its size, holding whatever its last
  // owner left in it. Throws std::bad_alloc when the system has no room.
  char* take_chunk();
  // A chunk given back earlier moved to `address` (aligned to a chunk, inside
  // address space the caller has reserved), page tables and all, without a
  // copy; false when there is none to move.
  bool take_given_back_at(char* address) noexcept;
  // Fresh memory for `chunks` chunks at `address`, reserved as above, mapped
  // in one piece. Throws std::bad_alloc when the system has no room.
  void map_fresh_at(char* address, std::size_t chunks);
  // Takes back a chunk from take_chunk(), take_given_back_at() or
  // map_fresh_at(), for the stages that build later.
  void give_back(char* chunk) noexcept;

 private:
  friend class MemoryPlan;
  explicit StageMemory(MemoryPlan& plan) : plan_(&plan) {}

  MemoryPlan* plan_ = nullptr;
};

// One chunk of a stage's memory, given back when this goes.
class StageChunk {
 public:
  explicit StageChunk(StageMemory memory) : memory_(memory), data_(memory.take_chunk()) {}
  ~StageChunk() {
    if (data_ != nullptr) memory_.give_back(data_);
  }
  StageChunk(StageChunk&& other) noexcept
      : memory_(other.memory_), data_(std::exchange(other.data_, nullptr)) {}
  StageChunk& operator=(StageChunk&& other) noexcept {
    std::swap(memory_, other.memory_);
    std::swap(data_, other.data_);
    return *this;
  }
  StageChunk(const StageChunk&) = delete;
  StageChunk& operator=(const StageChunk&) = delete;

  char* data() const { return data_; }

 private:
  StageMemory memory_;
  char* data_;
};

}  // namespace wexmoor
