#include "main/console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "diagnostics/text_forms.h"
#include "helpers/files.h"

namespace wexmoor {
namespace {

// A text long enough to be written in several pieces, with characters of two,
// three and four bytes on every side of the places where pieces may be cut.
std::string long_mixed_text() {
  std::string text;
  const char* pieces[] = {"plain ", "caf\u00e9 ", "\u20ac", "\U0001F600", "\t\"\\", "\n"};
  for (std::size_t i = 0; text.size() < 1'200'000; ++i) text += pieces[i % 6];
  return text;
}

TEST(ConsoleOutput, WritesALongQuotedLineInPiecesThatMakeItsQuotedForm) {
  test_helpers::TemporaryDirectory directory;
  const auto path = directory.path() / "stdout";
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(descriptor, 0);
  const std::string text = long_mixed_text();
  {
    ConsoleOutput out(descriptor);
    out.write_quoted_line(text);
    out.write_quoted_line("");
  }
  ::close(descriptor);
  EXPECT_EQ(test_helpers::read_file(path), quoted(text) + "\n\"\"\n");
}

}  // namespace
}  // namespace wexmoor
