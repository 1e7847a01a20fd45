#pragma once
// Which node a scalar becomes: quoted and block scalars are texts; plain scalars
// resolve to Null, Boolean, Integer, Real or String, or follow their "!!" tag.

#include <string>
#include <string_view>

#include "documents/nodes/node.h"
#include "documents/reading/tokens.h"

namespace wexmoor {

// A scalar's tag as written. A verbatim tag ("!<...>") has an empty handle and the
// URI as suffix; the lone "!" has handle "!" and an empty suffix.
struct ScalarTag {
  bool present = false;
  std::string_view handle;
  std::string_view suffix;
};

// Long texts go into `arena` when one is given.
Node resolve_scalar(std::string_view text, ScalarStyle style, const ScalarTag& tag,
                    ChunkArena* arena = nullptr);

}  // namespace wexmoor
