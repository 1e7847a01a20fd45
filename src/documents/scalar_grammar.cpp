/*
 * Tells whether a decimal float overflows double: strtod needs a terminating zero, which a
 * string_view may lack, so the text is copied first, and overflow comes back as infinity.
 */
#include "documents/scalar_grammar.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace wexmoor::scalar_grammar {

// Only asked of decimal floats, which strtod reads in full.
bool is_finite_as_double(std::string_view decimal_float) {
  std::array<char, 64> small;
  std::string large;
  const char* terminated = nullptr;
  // Strictly less leaves room for the terminator: 63 characters fit the array, 64 go to the
  // string.
  if (decimal_float.size() < small.size()) {
    std::memcpy(small.data(), decimal_float.data(), decimal_float.size());
    small[decimal_float.size()] = '\0';
    terminated = small.data();
  } else {
    large.assign(decimal_float);
    terminated = large.c_str();
  }
  return std::isfinite(std::strtod(terminated, nullptr));
}

}  // namespace wexmoor::scalar_grammar
