/*
 * Feeds events to EventEmitter by hand and looks at what reaches the sink or comes back as an
 * error. TestSink plays three ways a sink can behave, which separates errors that libyaml finds in
 * the order of events from those that begin in the sink. The last test formats error details
 * without an emitter.
 */
#include "documents/writing/emitter.h"

#include <gtest/gtest.h>
#include <yaml.h>

#include <expected>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diagnostics/io_error.h"
#include "documents/writing/requested_style.h"

namespace wexmoor {
namespace {

// Collects what libyaml writes, or fails every write.
class TestSink final : public OutputSink {
 public:
  enum class Behaviour { Collect, Fail, Throw };
  explicit TestSink(Behaviour behaviour) : behaviour_(behaviour) {}
  std::expected<void, IoError> write(std::string_view bytes) override {
    switch (behaviour_) {
      case Behaviour::Collect:
        bytes_.append(bytes);
        return {};
      case Behaviour::Fail:
        return std::unexpected(IoError::message(ErrorKind::WriteZero, kWriteWholeBufferMessage));
      case Behaviour::Throw:
        throw std::runtime_error("sink gone");
    }
    // Reached just for a value outside the enum, as each case above returns or throws.
    return {};
  }
  const std::string& bytes() const { return bytes_; }

 private:
  Behaviour behaviour_;
  std::string bytes_;
};

TEST(EventEmitter, ReportsAnEventOutOfPlaceWithLibyamlsProblem) {
  TestSink sink(TestSink::Behaviour::Collect);
  EventEmitter emitter(sink);
  ASSERT_TRUE(emitter.start_document());
  // A document has to open with a node, so libyaml refuses the end of a mapping that wasn't
  // started.
  const auto ended = emitter.end_mapping();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().detail,
            "Error { kind: EMITTER, problem: \"expected SCALAR, SEQUENCE-START, MAPPING-START, or "
            "ALIAS\" }");
}

TEST(EventEmitter, ReportsAScalarBeforeTheDocument) {
  TestSink sink(TestSink::Behaviour::Collect);
  EventEmitter emitter(sink);
  // The message asks for a document start, not a stream start, so the stream is already open by
  // the time the first event is sent.
  const auto written = emitter.scalar("x", RequestedStyle::Any);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().detail,
            "Error { kind: EMITTER, problem: \"expected DOCUMENT-START or STREAM-END\" }");
}

TEST(EventEmitter, ReportsTheSinksOwnErrorOverLibyamls) {
  TestSink sink(TestSink::Behaviour::Fail);
  EventEmitter emitter(sink);
  ASSERT_TRUE(emitter.start_document());
  // Succeeds although the sink fails every write: the bytes wait in a buffer until the document
  // ends.
  ASSERT_TRUE(emitter.scalar("x", RequestedStyle::Any));
  const auto ended = emitter.end_document();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().detail, "Error(\"failed to write whole buffer\")");
}

TEST(EventEmitter, PassesOnWhatTheSinkThrows) {
  TestSink sink(TestSink::Behaviour::Throw);
  EventEmitter emitter(sink);
  ASSERT_TRUE(emitter.start_document());
  ASSERT_TRUE(emitter.scalar("x", RequestedStyle::Any));
  // The buffered scalar is handed to the sink here, so this is the call that throws.
  EXPECT_THROW((void)emitter.end_document(), std::runtime_error);
}

TEST(EventEmitter, WritesEverythingAtTheDocumentEndWithoutStreamEnd) {
  TestSink sink(TestSink::Behaviour::Collect);
  EventEmitter emitter(sink);
  ASSERT_TRUE(emitter.start_document());
  ASSERT_TRUE(emitter.start_sequence());
  ASSERT_TRUE(emitter.scalar("a\n\n", RequestedStyle::Literal));
  ASSERT_TRUE(emitter.end_sequence());
  ASSERT_TRUE(emitter.end_document());
  // Nothing ended the stream, yet all bytes have arrived. The plus keeps both final line feeds of
  // the text.
  EXPECT_EQ(sink.bytes(), "- |+\n  a\n\n");
}

TEST(EmitterErrorDetail, LeavesOutAMissingKindAndFillsInAMissingProblem) {
  // Quotes inside the problem get a backslash, so they can't be mistaken for the end of the quoted
  // part.
  EXPECT_EQ(emitter_error_detail(YAML_EMITTER_ERROR, "bad \"thing\""),
            "Error { kind: EMITTER, problem: \"bad \\\"thing\\\"\" }");
  EXPECT_EQ(emitter_error_detail(YAML_WRITER_ERROR, nullptr),
            "Error { kind: WRITER, problem: \"libyaml emitter failed but there is no error\" }");
  // The writer's tests expect this same text for input that isn't UTF-8.
  EXPECT_EQ(emitter_error_detail(YAML_NO_ERROR, nullptr),
            "Error { problem: \"libyaml emitter failed but there is no error\" }");
}

}  // namespace
}  // namespace wexmoor
