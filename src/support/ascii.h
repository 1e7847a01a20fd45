#pragma once
// Digits of the bases that integer texts are written in.

namespace wexmoor {

// The value of `c` as a digit of `base` (at most 16, letters in either case), or -1.
constexpr int digit_value(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

}  // namespace wexmoor
