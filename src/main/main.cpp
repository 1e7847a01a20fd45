#include <csignal>

#include "diagnostics/fatal_report.h"
#include "main/dialogue.h"

int main() {
  // A console write to a pipe whose reader has gone must fail with EPIPE and be
  // reported, not end the process silently.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (ulimit -f) must fail with EFBIG and be
  // reported, with the old file kept and no temporary left, not end the
  // process part-way.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    wexmoor::run_dialogue();
  } catch (const wexmoor::RunAborted&) {
    // The report is written; unwinding to here released every resource.
    return wexmoor::kFatalExitStatus;
  }
  return 0;
}
