/*
 * Tests the swap that carries characters above U+FFFF past libyaml: substitute() puts U+E000 in
 * their place and restore() puts them back into the collected output. One object remembers what
 * was replaced over several texts, and restoring goes by order of appearance.
 */
#include "documents/writing/astral_stand_ins.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/chunked_text.h"

namespace wexmoor {
namespace {

// Output as the writer collects it.
ChunkedText output_of(std::string_view text) {
  ChunkedText output;
  output.append(text);
  return output;
}

TEST(AstralStandIns, LeavesTextsWithoutCandidatesUntouched) {
  AstralStandIns stand_ins;
  const std::string text = "Jörg 名前 \uFFFD";
  // Equal data pointers show that the text was passed through without a copy.
  EXPECT_EQ(stand_ins.substitute(text).data(), text.data());
  ChunkedText output = output_of("x\uE000y");
  stand_ins.restore(output);
  EXPECT_EQ(output.view(), "x\uE000y");
}

TEST(AstralStandIns, PutsCharactersBackInOrder) {
  AstralStandIns stand_ins;
  // The genuine U+E000 must be remembered too, or the next astral character would be put in its
  // place.
  EXPECT_EQ(stand_ins.substitute("\U0001F600a\uE000"), "\uE000a\uE000");
  EXPECT_EQ(stand_ins.substitute("\U00010000\uE001\U0010FFFF"), "\uE000\uE001\uE000");
  // What libyaml would make of it: stand-ins, quotes and escapes around them.
  ChunkedText output = output_of("- \uE000a\uE000\n- \"\uE000\uE001\\t\uE000\"\n");
  stand_ins.restore(output);
  EXPECT_EQ(output.view(), "- \U0001F600a\uE000\n- \"\U00010000\uE001\\t\U0010FFFF\"\n");
}

TEST(AstralStandIns, HandsInvalidTextOverUnchangedAndForgetsItsStandIns) {
  AstralStandIns stand_ins;
  const std::string invalid = "\U0001F600\xf4\x90\x80\x80";  // above U+10FFFF
  EXPECT_EQ(stand_ins.substitute(invalid).data(), invalid.data());
  EXPECT_EQ(stand_ins.substitute("\U0001F601"), "\uE000");
  ChunkedText output = output_of("\uE000");
  stand_ins.restore(output);
  EXPECT_EQ(output.view(), "\U0001F601");
}

}  // namespace
}  // namespace wexmoor
