#pragma once
// Names for the cases of value-parameterized tests, taken from a short label
// in each case, so that a name says what the case is and stays the same from
// build to build (ctest -R filters rely on it).

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace wexmoor::test_helpers {

// `label` with every character other than an ASCII letter or digit written
// as '_', the only other character GoogleTest takes in a name.
std::string test_name_from(std::string_view label);

// Name generator for INSTANTIATE_TEST_SUITE_P: names each case after its
// `label` member.
struct NameFromLabel {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return test_name_from(info.param.label);
  }
};

}  // namespace wexmoor::test_helpers
