#pragma once
// Tables of cases: a value-parameterized test whose parameters are rows of a
// table, each a struct that derives from Row. A row's label names its test
// (NameFromLabel, test_names.h) and is all that a failure prints of it, however
// large or binary the rest of the row:
//
//   struct ErrorCase : test_helpers::Row {
//     std::string text;
//     std::string info;
//   };
//   class ReaderFailure : public test_helpers::CaseTable<ErrorCase> {};
//   INSTANTIATE_TEST_SUITE_P(Documents, ReaderFailure,
//                            testing::Values(ErrorCase{"Empty", "", "..."}),
//                            test_helpers::NameFromLabel());

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

#include "helpers/test_names.h"

namespace wexmoor::test_helpers {

struct Row {
  std::string label;
};

// How GoogleTest prints a row: found through the row's base, and preferred to
// its own printing of any value for being constrained.
template <std::derived_from<Row> Case>
void PrintTo(const Case& row, std::ostream* out) {
  *out << row.label;
}

template <std::derived_from<Row> Case>
using CaseTable = ::testing::TestWithParam<Case>;

}  // namespace wexmoor::test_helpers
