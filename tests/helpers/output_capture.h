#pragma once
// What code under test writes to a file descriptor, caught in a temporary file.

#include <cstdio>
#include <memory>
#include <string>

namespace wexmoor::test_helpers {

// An unnamed temporary file for code under test to write to through its
// descriptor; it is gone when the object goes.
class CaptureFile {
 public:
  CaptureFile();
  int descriptor() const;  // -1 when no file could be made
  // Everything written so far, from the start of the file.
  std::string contents() const;

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Close> file_;
};

// Sends standard error (descriptor 2) into a capture file until finish() or the
// end of the object, so that reports land there and not in the test log.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture() { restore(); }

  // Gives standard error back and returns what was written to it meanwhile.
  std::string finish();

 private:
  void restore();

  CaptureFile file_;
  int saved_stderr_;
};

}  // namespace wexmoor::test_helpers
