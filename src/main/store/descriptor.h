#pragma once
// A file descriptor that is closed when it goes out of scope.

#include <unistd.h>

#include <cerrno>
#include <expected>
#include <utility>

#include "diagnostics/io_error.h"

namespace wexmoor {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }

  // Closes now and reports the result, which for a written file can be the
  // first sign of a failed write. Linux frees the descriptor even when close
  // reports EINTR, so that is no failure and there is no retry.
  std::expected<void, IoError> close() {
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0 && errno != EINTR) {
      return std::unexpected(IoError::system(errno));
    }
    return {};
  }

 private:
  void reset() {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
  }

  int descriptor_ = -1;
};

}  // namespace wexmoor
