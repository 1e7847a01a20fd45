#pragma once
// Holds signals back for a scope: while handlers and the state they read
// change, none of them may run half-way through.

#include <signal.h>

#include <span>

namespace wexmoor {

class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::span<const int> signal_numbers) {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal_number : signal_numbers) ::sigaddset(&set, signal_number);
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace wexmoor
