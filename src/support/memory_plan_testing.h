#pragma once
// What tests read of a memory plan: its figures, in chunks. Only tests and
// benchmarks include this header; the build fails a program library that does.

#include <cstddef>

#include "support/memory_plan.h"

namespace wexmoor {

struct PlanFigures {
  std::size_t mapped = 0;  // fresh from the system
  std::size_t reused = 0;  // handed out again after a stage gave them back
  std::size_t held = 0;    // given back and not yet handed out again
};

struct MemoryPlanTesting {
  static PlanFigures figures(const MemoryPlan& plan) {
    return {plan.chunks_mapped_, plan.chunks_reused_, plan.held_.size()};
  }
};

inline PlanFigures figures_of(const MemoryPlan& plan) {
  return MemoryPlanTesting::figures(plan);
}

}  // namespace wexmoor
