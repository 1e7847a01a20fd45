#pragma once
// The run's memory plan: memory a stage has finished with is what the next stage
// builds in.
//
// Memory fresh from the system costs a page fault for every page and a page the
// kernel clears first; memory the run already holds costs neither. A run's
// stages follow one another and each gives its input back as it goes: the reader
// passes the source text while it builds the tree, the conversion releases the
// tree record by record while it builds the converted list, the writer builds
// the output text once the list is complete. So the plan keeps what a stage
// gives back, in chunks (kChunkBytes, memory.h), and hands those out again before
// it maps fresh ones: the source text's passed chunks become the tree's, the
// tree's released chunks become the converted list's and the output text's. The
// kernel then clears little more than the run's peak, once.
//
// Against each stage mapping fresh memory (AMD EPYC, 1M records, 9 pairs 3 s
// apart): 79,000 page faults instead of 178,000, a whole run 0.94 of the time
// and 0.78 of the system time, the reader 0.92 of its time.
//
// A chunk given out again holds whatever its last owner left in it: nothing
// taken from the plan may count on zeros.
//
// The stages never see the plan: each takes and gives back its chunks through
// a handle (stage_memory.h), which the dialogue, the plan's owner, hands it. The
// plan must outlive everything built in its chunks. Not for threads.

#include <cstddef>
#include <vector>

#include "support/stage_memory.h"

namespace wexmoor {

class MemoryPlan {
 public:
  MemoryPlan() = default;
  // Gives the chunks it holds back to the system.
  ~MemoryPlan();
  MemoryPlan(const MemoryPlan&) = delete;
  MemoryPlan& operator=(const MemoryPlan&) = delete;

  // The handle a stage takes its chunks from and gives them back to.
  StageMemory stage_memory() { return StageMemory(*this); }

 private:
  friend class StageMemory;
  friend struct MemoryPlanTesting;  // its figures, for the tests (memory_plan_testing.h)

  // The chunk given back last (its pages most likely still in the caches), else
  // a fresh one.
  char* take_chunk();
  bool take_given_back_at(char* address) noexcept;
  void count_fresh(std::size_t chunks) { chunks_mapped_ += chunks; }
  void give_back(char* chunk) noexcept;

  std::vector<char*> held_;
  std::size_t chunks_mapped_ = 0;
  std::size_t chunks_reused_ = 0;
};

}  // namespace wexmoor
