#pragma once
// The trace section of the fatal report: walking the call stack of the calling
// thread and naming every frame with its function and source position.

#include <span>
#include <string_view>

namespace wexmoor {

// How much of the call stack a fatal report shows.
enum class TraceStyle {
  Off,    // no trace section
  Short,  // one entry per frame with function names, no source positions
  Full,   // every frame with function names and source positions
};

// The style selected by a value of the trace-style variable: exactly "full" is
// Full, "0" or an absent variable (nullptr) is Off, anything else is Short.
[[nodiscard]] TraceStyle trace_style_from(const char* value) noexcept;

// Writes the pieces to `fd` in order, in one system call where the kernel takes
// them whole. Partial writes are continued and interrupted writes repeated; any
// other failure ends the attempt silently, since there is nowhere left to report it.
void write_unbuffered(int fd, std::span<const std::string_view> pieces) noexcept;

// Writes "stack backtrace:" and one entry per frame of the calling thread, from
// the innermost (this function's own frame) out to the start of the process,
// numbered from 0. Writes nothing for TraceStyle::Off. Never throws: when the
// debug information cannot be read, or there is no room to look in it, entries
// still carry their number and address. Where libdw runs out of memory part way
// it cannot go on: the entries left get their number and address alone, and the
// process ends at once with kFatalExitStatus.
void write_stack_trace(int fd, TraceStyle style) noexcept;

}  // namespace wexmoor
