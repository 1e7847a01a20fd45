#pragma once
// What code under test writes to a file descriptor, caught in a temporary file.

#include <string>

namespace wexmoor::test_helpers {

// An unnamed temporary file for code under test to write to through its
// descriptor; it is gone when the object goes.
class CaptureFile {
 public:
  CaptureFile();
  ~CaptureFile();
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  int descriptor() const { return descriptor_; }  // -1 when no file could be made
  // Everything written so far, from the start of the file.
  std::string contents() const;

 private:
  int descriptor_;
};

// Sends standard error (descriptor 2) into a capture file until finish() or the
// end of the object, so that reports land there and not in the test log.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Gives standard error back and returns what was written to it meanwhile.
  std::string finish();

 private:
  void restore();

  CaptureFile file_;
  int saved_stderr_;
};

}  // namespace wexmoor::test_helpers
