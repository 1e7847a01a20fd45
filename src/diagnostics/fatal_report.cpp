/*
 * Writes the report of a failing step to standard error, then leaves by throwing RunAborted. Both
 * public overloads end in one function, which tells them apart by a null or non-null detail
 * pointer, so an empty detail still prints its ": ". The stack trace is written before the throw,
 * while the failing frames are still on the stack.
 */
#include "diagnostics/fatal_report.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <type_traits>

#include "diagnostics/stack_trace.h"

namespace wexmoor {

// A handler for std::exception must never take the abort of a run for an
// ordinary failure.
static_assert(!std::is_base_of_v<std::exception, RunAborted>);

namespace {

// Chosen at the first report and kept for the rest of the process.
TraceStyle process_trace_style() noexcept {
  static const TraceStyle style = trace_style_from(std::getenv(kTraceStyleVariable));
  return style;
}

class DecimalText {
 public:
  explicit DecimalText(std::uint_least32_t value) noexcept
      : end_(std::to_chars(digits_.data(), digits_.data() + digits_.size(), value).ptr) {}
  [[nodiscard]] std::string_view view() const noexcept { return {digits_.data(), end_}; }

 private:
  // Must stay declared before end_: members initialise in this order, and zeroing the digits after
  // to_chars would erase them. The longest value, 4294967295, takes 10 of the 12 places.
  std::array<char, 12> digits_{};
  // Points into this object's own digits_, so a copy would still refer to the original's buffer.
  const char* end_;
};

[[noreturn]] void report_and_abort(std::string_view message, const std::string_view* detail,
                                   const std::source_location& where) {
  const TraceStyle style = process_trace_style();
  const DecimalText line(where.line());
  const DecimalText column(where.column());
  const std::array<std::string_view, 11> head = {
      "\nthread 'main' failed at ",
      where.file_name(),
      ":",
      line.view(),
      ":",
      column.view(),
      ":\n",
      message,
      detail != nullptr ? ": " : "",
      detail != nullptr ? *detail : "",
      "\n",
  };
  write_unbuffered(STDERR_FILENO, head);
  write_stack_trace(STDERR_FILENO, style);
  throw RunAborted{};
}

}  // namespace

void fatal_report(std::string_view message, std::source_location where) {
  report_and_abort(message, nullptr, where);
}

void fatal_report(std::string_view message, std::string_view detail, std::source_location where) {
  report_and_abort(message, &detail, where);
}

}  // namespace wexmoor
