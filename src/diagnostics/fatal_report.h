#pragma once
// The fatal report: what a failing step writes on standard error before the run
// ends with exit status 101.

#include <source_location>
#include <string_view>

namespace wexmoor {

// The variable through which the report chooses the detail of its stack trace.
inline constexpr const char* kTraceStyleVariable = "WEXMOOR_BACKTRACE";

// Thrown by fatal_report after the report is written. Only the entry point catches
// it: unwinding releases every resource in reverse order, then the process exits 101.
struct RunAborted {};

inline constexpr int kFatalExitStatus = 101;

// Writes the report (header with `where`, message line, stack trace in the chosen
// style) unbuffered to standard error, then throws RunAborted.
[[noreturn]] void fatal_report(std::string_view message,
                               std::source_location where = std::source_location::current());
[[noreturn]] void fatal_report(std::string_view message, std::string_view detail,
                               std::source_location where = std::source_location::current());

}  // namespace wexmoor
