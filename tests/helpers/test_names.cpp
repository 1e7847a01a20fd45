/*
 * Replaces byte by byte, so "uuid list" becomes "uuid_list" and names keep their label's length.
 */
#include "helpers/test_names.h"

#include "support/ascii.h"

namespace wexmoor::test_helpers {

std::string test_name_from(std::string_view label) {
  std::string name(label);
  for (char& c : name) {
    if (!is_ascii_letter(c) && !is_decimal_digit(c)) c = '_';
  }
  return name;
}

}  // namespace wexmoor::test_helpers
