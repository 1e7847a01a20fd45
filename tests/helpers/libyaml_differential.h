#pragma once
// Our reader against an independent one: libyaml's parser, its events built
// into trees of our node model with our scalar resolution, compared with
// read_documents on the same text. Where the two part ways as one of our
// rules (or libyaml's own reading) says they must, a row of the table of
// intended differences (libyaml_differences.cpp) names it; any other parting
// is a fault. Shared by the sweep test and the differential fuzz target, so it
// must not need GoogleTest. How it works and why: libyaml_differential.cpp.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documents/nodes/node.h"

namespace wexmoor::test_helpers {

// What one reader made of a text: its documents, or what it refused the text
// with (libyaml's problem, or our reader's message).
struct Reading {
  std::optional<std::vector<Node>> documents;
  std::string problem;
  std::string detail;  // the problem with where it was met, for accounts
  // libyaml's only: the byte where what it was reading when it met the
  // problem began (the key that found no ":", say).
  std::optional<std::size_t> context_start;
};

// libyaml's events as trees, bounded as our reader is: an alias's copies are
// counted against our reader's budgets before they are made, and nothing
// recurses, so no text can exhaust the memory or the stack.
Reading read_through_libyaml(std::string_view text);
Reading read_through_ours(std::string_view text);

// How the two readings of a text part.
enum class Parting : std::uint8_t {
  None,
  OnlyLibyamlAccepts,  // we reject the text
  OnlyOursAccepts,     // libyaml rejects it
  TreesDiffer,         // both accept, with other trees
};

// One row of the table: where `applies` holds for a text (past a byte order
// mark at its start, which both readers pass over), the two readings may
// part as `allowed` says (any way, where it names none), ours rejecting with
// one of `our_problems` and libyaml with one of `libyaml_problems` (any, where
// none is named). A row with `libyaml_text` says more: our reading of the
// text must be libyaml's reading of the text it gives (none: the row does not
// hold), the two compared as any text is.
struct IntendedDifference {
  std::string_view name;
  bool (*applies)(std::string_view text);
  std::vector<Parting> allowed;
  std::vector<std::string_view> our_problems;
  std::vector<std::string_view> libyaml_problems;
  std::optional<std::string> (*libyaml_text)(std::string_view text, const Reading& libyaml);
  std::string_view reason;
  // A text the row is there for: the readings part on it, and this row is
  // the first that covers it.
  std::string_view example;
};

std::span<const IntendedDifference> intended_differences();

struct Comparison {
  Parting parting = Parting::None;
  // The row that covers the parting; none for a fault.
  const IntendedDifference* row = nullptr;
  // Both readings, when they part.
  std::string account;
  bool is_fault() const { return parting != Parting::None && row == nullptr; }
};

Comparison compare_with_libyaml(std::string_view text);

}  // namespace wexmoor::test_helpers
