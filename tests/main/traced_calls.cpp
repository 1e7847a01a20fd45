/*
 * Forks a child that stops before its work, then resumes it from one system-call stop to the next
 * and asks a handler at each whether to go on or kill it. trace_child runs that loop, and
 * trace_store gives it a store as the child's work. failing_calls builds a handler that edits the
 * child's registers, which needs x86-64; failing_occurrence narrows it to one call. The register
 * and memory helpers need a stopped child, as it is while a handler runs.
 */
#include "main/traced_calls.h"

#include <signal.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "main/store/file_store.h"

namespace wexmoor {
namespace {

// What the child exits with when it cannot be traced or set up.
constexpr int kNotTraceable = 254;
constexpr int kNotSetUp = 255;

// Starts the child, which stops before `body`.
pid_t start_traced_child(const std::function<int()>& body, const ChildSetUp& set_up) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Set-up comes before the tracing request, so its own system calls cause no stops.
    if (set_up && !set_up()) ::_exit(kNotSetUp);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kNotTraceable);
    ::raise(SIGSTOP);
    ::_exit(body());
  }
  return child;
}

#if defined(__x86_64__)
// The call is made with the number in orig_rax and returns in rax.
bool change_registers(pid_t child, void (*change)(user_regs_struct&, long), long value) {
  user_regs_struct registers{};
  if (::ptrace(PTRACE_GETREGS, child, nullptr, &registers) != 0) return false;
  change(registers, value);
  return ::ptrace(PTRACE_SETREGS, child, nullptr, &registers) == 0;
}

bool refuse_call(pid_t child) {
  return change_registers(
      child, [](user_regs_struct& registers, long) { registers.orig_rax = ~0ull; }, 0);
}

bool set_result(pid_t child, long result) {
  return change_registers(
      child,
      [](user_regs_struct& registers, long value) {
        // An error of 5 arrives as -5; the cast keeps its bits, which the C library reads as a
        // failure with errno 5.
        registers.rax = static_cast<unsigned long long>(value);
      },
      result);
}
#else
bool refuse_call(pid_t) {
  return false;
}
bool set_result(pid_t, long) {
  return false;
}
#endif

}  // namespace

TracedChild trace_child(const std::function<int()>& body, const StopHandler& on_stop,
                        const ChildSetUp& set_up) {
  TracedChild traced;
  const pid_t child = start_traced_child(body, set_up);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that exits here did not reach its SIGSTOP: status 255 clears set_up, while 254 leaves
  // it true with traced false.
  if (!WIFSTOPPED(status)) {
    traced.set_up = !(WIFEXITED(status) && WEXITSTATUS(status) == kNotSetUp);
    return traced;
  }
  traced.traced = true;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      traced.error = WEXITSTATUS(status);
      return traced;
    }
    if (WIFSIGNALED(status)) {
      traced.killed = true;
      return traced;
    }
    // PTRACE_O_TRACESYSGOOD sets bit 7 in a system-call stop, which tells it from a plain SIGTRAP.
    // Other stops are resumed without asking the handler.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info call{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call);
    if (on_stop(child, call) == AtStop::Kill) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      traced.killed = true;
      return traced;
    }
  }
}

TracedChild trace_store(const std::string& path, const std::string& content,
                        const StopHandler& on_stop, const ChildSetUp& set_up) {
  return trace_child(
      [&] {
        const auto stored = store_text_file(path, content);
        return stored ? 0 : stored.error().os_code();
      },
      on_stop, set_up);
}

bool calls_can_be_changed() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

// A word of the child's memory holds the int in its lower-addressed bytes.
std::optional<int> read_child_int(pid_t child, std::uint64_t address) {
  // PTRACE_PEEKDATA returns the word itself and -1 is a valid word, so only errno, cleared first,
  // shows a failure.
  errno = 0;
  const long word = ::ptrace(PTRACE_PEEKDATA, child, address, nullptr);
  if (errno != 0) return std::nullopt;
  int value = 0;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

bool write_child_int(pid_t child, std::uint64_t address, int value) {
  errno = 0;
  // PTRACE_POKEDATA writes a whole word, so the bytes beside the int are read first and written
  // back unchanged.
  long word = ::ptrace(PTRACE_PEEKDATA, child, address, nullptr);
  if (errno != 0) return false;
  std::memcpy(&word, &value, sizeof value);
  return ::ptrace(PTRACE_POKEDATA, child, address, word) == 0;
}

StopHandler failing_calls(std::function<int(const __ptrace_syscall_info& entry)> error_for) {
  // The error of the call under way, from its entry to its exit.
  auto pending = std::make_shared<int>(0);
  return
      [pending, error_for = std::move(error_for)](pid_t child, const __ptrace_syscall_info& call) {
        if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
          *pending = error_for(call);
          if (*pending != 0 && !refuse_call(child)) return AtStop::Kill;
        } else if (call.op == PTRACE_SYSCALL_INFO_EXIT && *pending != 0) {
          // Replaces the kernel's own error for the refused number: a pending 5 becomes a result
          // of -5.
          const bool set = set_result(child, -*pending);
          *pending = 0;
          if (!set) return AtStop::Kill;
        }
        return AtStop::GoOn;
      };
}

StopHandler failing_occurrence(long number, int occurrence, int error) {
  auto seen = std::make_shared<int>(0);
  return failing_calls([=](const __ptrace_syscall_info& entry) {
    if (static_cast<long>(entry.entry.nr) != number) return 0;
    // With occurrence 2, the first matching call counts 1 and goes through, the second counts 2
    // and fails, the third goes through. The shared counter holds across copies of the handler.
    return ++*seen == occurrence ? error : 0;
  });
}

}  // namespace wexmoor
