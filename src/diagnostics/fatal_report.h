#pragma once
// The fatal report: what a failing step writes on standard error before the run
// ends with exit status 101.

#include <source_location>
#include <string_view>

namespace wexmoor {

// The variable through which the report chooses the detail of its stack trace.
inline constexpr const char* kTraceStyleVariable = "WEXMOOR_BACKTRACE";

// Thrown by fatal_report after the report is written. Unwinding releases every
// resource of the run in reverse order of acquisition; the entry point then flushes
// standard output and exits with kFatalExitStatus.
//
// Nothing but the entry point may catch it. It deliberately derives from nothing,
// so a `catch (const std::exception&)` lets it pass; any `catch (...)` elsewhere must
// rethrow, or the run would go on after its fatal report.
struct RunAborted {};

inline constexpr int kFatalExitStatus = 101;

// Writes the report (an empty line, the header with `where`, the message line with
// ": " and `detail` when given, the stack trace in the chosen style) unbuffered to
// standard error, then throws RunAborted. The trace style is read from
// kTraceStyleVariable at the first report of the process and kept from then on.
// Failures to write standard error are ignored.
[[noreturn]] void fatal_report(std::string_view message,
                               std::source_location where = std::source_location::current());
[[noreturn]] void fatal_report(std::string_view message, std::string_view detail,
                               std::source_location where = std::source_location::current());

}  // namespace wexmoor
