#pragma once
// ASCII character classes and digit values, shared by the reader's scanner and
// scalar resolution and the writer's choice of scalar style.

namespace wexmoor {

constexpr bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of `c` as a digit of `base` (at most 16, letters in either case), or -1.
constexpr int digit_value(char c, int base) {
  int value = -1;
  if (is_decimal_digit(c)) {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

constexpr bool is_hex_digit(char c) {
  return digit_value(c, 16) >= 0;
}

}  // namespace wexmoor
