// Built only into the tests' build of the reader, which counts the lane's
// tallies (WEXMOOR_COUNT_LANE_TAKES).
#include "documents/reading/lane_takes_testing.h"

#ifndef WEXMOOR_COUNT_LANE_TAKES
#error "the lane's tallies are read only from the build of the reader that counts them"
#endif

namespace wexmoor::reading {

const LaneTakes& LaneTakesTesting::of(const Composer& composer) {
  return composer.parser_.scanner_.lane_takes_;
}

}  // namespace wexmoor::reading
