#pragma once
// A thin owner of libyaml's emitter: one method per event the writer sends, each
// checked, with libyaml's failures turned into writer errors.

#include <yaml.h>

#include <exception>
#include <expected>
#include <optional>
#include <string_view>

#include "diagnostics/io_error.h"
#include "documents/writer.h"
#include "documents/writing/requested_style.h"

namespace wexmoor {

// Receives the bytes libyaml lays out, in order.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual std::expected<void, IoError> write(std::string_view bytes) = 0;
};

// Owns a yaml_emitter_t from initialisation to yaml_emitter_delete.
class YamlEmitterHandle {
 public:
  // Throws std::bad_alloc when libyaml cannot allocate its buffers.
  YamlEmitterHandle();
  ~YamlEmitterHandle();
  YamlEmitterHandle(const YamlEmitterHandle&) = delete;
  YamlEmitterHandle& operator=(const YamlEmitterHandle&) = delete;

  yaml_emitter_t* get() { return &emitter_; }
  const yaml_emitter_t* get() const { return &emitter_; }

 private:
  yaml_emitter_t emitter_;
};

// Sends events to libyaml with unicode output, no folding, UTF-8 and no anchors or
// tags; every collection is implicit in libyaml's own style. The stream is started
// on construction and never ended: the document end writes out everything libyaml
// holds, and a stream end would add "..." after a keeping literal block.
//
// After a method has failed, no further event may be sent. Running out of memory
// is thrown as std::bad_alloc, never returned.
class EventEmitter {
 public:
  explicit EventEmitter(OutputSink& sink);
  EventEmitter(const EventEmitter&) = delete;
  EventEmitter& operator=(const EventEmitter&) = delete;

  std::expected<void, WriterError> start_document();
  std::expected<void, WriterError> end_document();
  std::expected<void, WriterError> start_mapping();
  std::expected<void, WriterError> end_mapping();
  std::expected<void, WriterError> start_sequence();
  std::expected<void, WriterError> end_sequence();
  // The text goes to libyaml with its byte length, so a zero byte inside it is kept.
  std::expected<void, WriterError> scalar(std::string_view text, RequestedStyle style);

 private:
  class Event;

  static int write_to_sink(void* self, unsigned char* bytes, size_t size);
  std::expected<void, WriterError> emit(Event& event);
  // Emits the event if its initialiser succeeded (non-zero), else reports the refusal.
  std::expected<void, WriterError> emit_initialized(int initialized, Event& event);
  // Builds the error for a call that libyaml refused; rethrows what the sink threw.
  WriterError refusal();

  OutputSink& sink_;
  std::optional<IoError> sink_error_;
  std::exception_ptr sink_exception_;
  YamlEmitterHandle emitter_;
};

// The detail text for libyaml's error state: kind (when there is one) and problem.
std::string emitter_error_detail(yaml_error_type_t kind, const char* problem);

}  // namespace wexmoor
