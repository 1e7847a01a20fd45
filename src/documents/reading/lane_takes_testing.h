#pragma once
// What the block-line lane's tests read of it: how much each of its ways took
// in a read (LaneTakes, scanner.h). The tallies are counted only in the tests'
// build of the reader, which defines LaneTakesTesting (lane_takes_testing.cpp):
// a test that reads them from the program's build fails to link. No library
// of the program includes this header (the build checks it).

#include "documents/reading/composer.h"
#include "documents/reading/scanner.h"

namespace wexmoor::reading {

struct LaneTakesTesting {
  static const LaneTakes& of(const Composer& composer);
};

// What each way of the lane took in `composer`'s read (all zero with
// Composer::BlockLines::ThroughEvents).
inline const LaneTakes& lane_takes(const Composer& composer) {
  return LaneTakesTesting::of(composer);
}

}  // namespace wexmoor::reading
