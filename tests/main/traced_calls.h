#pragma once
// A store made in a child process under this process's tracing. The child stops
// at the entry to and the exit from each system call it makes, and the tracer
// can look at the call, end the child there, or make the call fail with an
// error of its choosing: what the tracer does happens between the store's
// steps, in the same order on every run.

#include <sys/ptrace.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace wexmoor {

// What the tracer does once it has seen a stop.
enum class AtStop { GoOn, Kill };

// Called at each system-call stop of the child with the child and the call;
// PTRACE_SYSCALL_INFO_ENTRY or _EXIT in `call.op` tells which stop it is.
using StopHandler = std::function<AtStop(pid_t child, const __ptrace_syscall_info& call)>;

// Runs in the child before it is traced, to make a set-up of its own (a mount
// namespace, another user); false when it cannot.
using ChildSetUp = std::function<bool()>;

struct TracedChild {
  bool traced = false;  // false where tracing a child is not allowed
  bool set_up = true;   // false where the child's set-up could not be made
  bool killed = false;  // ended by a signal (the tracer's kill among them)
  int error = 0;        // the child's exit status: a store's error number, 0 for success
};

// Runs `body` in a traced child, calling `on_stop` at each of its system-call
// stops from the start of `body` to the child's end; the child exits with what
// `body` returns.
TracedChild trace_child(const std::function<int()>& body, const StopHandler& on_stop,
                        const ChildSetUp& set_up = nullptr);

// Stores `content` at `path` in a traced child.
TracedChild trace_store(const std::string& path, const std::string& content,
                        const StopHandler& on_stop, const ChildSetUp& set_up = nullptr);

// Whether this machine's tracing can change a call (its number at the entry,
// its result at the exit): the registers are those of x86-64.
bool calls_can_be_changed();

// The int at `address` in the child, as a call's argument points to it, read
// and written.
std::optional<int> read_child_int(pid_t child, std::uint64_t address);
bool write_child_int(pid_t child, std::uint64_t address, int value);

// Makes calls fail: `error_for` is asked at each call's entry and gives the
// error number the call is to fail with, or 0 to let it be made. A failed call
// is turned at its entry into one the kernel refuses without doing anything
// (number -1), and its result at the exit becomes -error.
StopHandler failing_calls(std::function<int(const __ptrace_syscall_info& entry)> error_for);

// Fails the `occurrence`-th call (counted from 1) numbered `number` with
// `error`, and lets every other call be made.
StopHandler failing_occurrence(long number, int occurrence, int error);

}  // namespace wexmoor
