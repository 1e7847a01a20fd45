/*
 * Catches what is written to a descriptor in a temporary file. StderrCapture points descriptor 2
 * at such a file and keeps a duplicate of the old one, which finish or the destructor puts back,
 * whichever comes first. Set-up problems are recorded as test failures, not thrown.
 */
#include "helpers/output_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "support/system_calls.h"

namespace wexmoor::test_helpers {

CaptureFile::CaptureFile() : file_(std::tmpfile()) {
  if (file_ == nullptr) ADD_FAILURE() << "cannot make a capture file";
}

int CaptureFile::descriptor() const {
  return file_ == nullptr ? -1 : ::fileno(file_.get());
}

std::string CaptureFile::contents() const {
  std::string text;
  const int descriptor = this->descriptor();
  if (descriptor < 0) return text;
  // Reads by position, so the writer's offset stays where it is.
  char buffer[4096];
  for (;;) {
    // The text's size is also the offset of the next byte, so a short read is simply continued.
    const ssize_t got = retry_on_interrupt([&] {
      return ::pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    });
    if (got == 0) break;
    if (got < 0) {
      ADD_FAILURE() << "cannot read the capture file";
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

StderrCapture::StderrCapture() : saved_stderr_(::dup(STDERR_FILENO)) {
  if (file_.descriptor() < 0 || saved_stderr_ < 0 ||
      ::dup2(file_.descriptor(), STDERR_FILENO) < 0) {
    ADD_FAILURE() << "cannot redirect standard error";
  }
}

std::string StderrCapture::finish() {
  restore();
  return file_.contents();
}

void StderrCapture::restore() {
  if (saved_stderr_ < 0) return;
  ::dup2(saved_stderr_, STDERR_FILENO);
  ::close(saved_stderr_);
  // Marks standard error as given back, so the destructor does nothing after finish.
  saved_stderr_ = -1;
}

}  // namespace wexmoor::test_helpers
