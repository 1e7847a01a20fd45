#include "documents/writing/emitter.h"

#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "diagnostics/text_forms.h"
#include "support/utf8.h"

namespace wexmoor {
namespace {

constexpr std::string_view kNoProblemText = "libyaml emitter failed but there is no error";

// libyaml's name of an error kind; empty for "no error".
std::string_view error_kind_name(yaml_error_type_t kind) {
  switch (kind) {
    case YAML_NO_ERROR:
      return {};
    case YAML_MEMORY_ERROR:
      return "MEMORY";
    case YAML_READER_ERROR:
      return "READER";
    case YAML_SCANNER_ERROR:
      return "SCANNER";
    case YAML_PARSER_ERROR:
      return "PARSER";
    case YAML_COMPOSER_ERROR:
      return "COMPOSER";
    case YAML_WRITER_ERROR:
      return "WRITER";
    case YAML_EMITTER_ERROR:
      return "EMITTER";
  }
  return {};
}

}  // namespace

std::string emitter_error_detail(yaml_error_type_t kind, const char* problem) {
  const std::string problem_form = quoted(problem != nullptr ? problem : kNoProblemText);
  const std::string_view kind_name = error_kind_name(kind);
  if (kind_name.empty()) return record_form("Error", {{"problem", problem_form}});
  return record_form("Error", {{"kind", kind_name}, {"problem", problem_form}});
}

YamlEmitterHandle::YamlEmitterHandle() {
  // yaml_emitter_initialize clears the struct first and fails only on allocation.
  if (yaml_emitter_initialize(&emitter_) == 0) throw std::bad_alloc();
}

YamlEmitterHandle::~YamlEmitterHandle() {
  yaml_emitter_delete(&emitter_);
}

// Owns an event's contents until libyaml takes them over.
class EventEmitter::Event {
 public:
  // Only the type is read before libyaml fills the event: each initializer
  // clears it whole on success and leaves it alone on failure (clearing it here
  // too: the writer 1.015 times the time, writer_bench).
  Event() { event_.type = YAML_NO_EVENT; }
  ~Event() {
    if (event_.type != YAML_NO_EVENT) yaml_event_delete(&event_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  yaml_event_t* get() { return &event_; }
  // yaml_emitter_emit takes the contents over even when it fails; an event without
  // a type owns nothing.
  void hand_over() { event_.type = YAML_NO_EVENT; }

 private:
  yaml_event_t event_;
};

EventEmitter::EventEmitter(OutputSink& sink) : sink_(sink) {
  yaml_emitter_t* emitter = emitter_.get();
  yaml_emitter_set_unicode(emitter, 1);
  // A negative width means no folding, however long a line gets.
  yaml_emitter_set_width(emitter, -1);
  yaml_emitter_set_output(emitter, &EventEmitter::write_to_sink, this);

  // A fresh emitter refuses the stream start only when it cannot allocate.
  Event event;
  if (yaml_stream_start_event_initialize(event.get(), YAML_UTF8_ENCODING) == 0) {
    throw std::bad_alloc();
  }
  if (auto started = emit(event); !started) {
    throw std::runtime_error("libyaml refused to start a stream: " + started.error().detail);
  }
}

std::expected<void, WriterError> EventEmitter::start_document() {
  Event event;
  return emit_initialized(
      yaml_document_start_event_initialize(event.get(), nullptr, nullptr, nullptr, 1), event);
}

std::expected<void, WriterError> EventEmitter::end_document() {
  Event event;
  return emit_initialized(yaml_document_end_event_initialize(event.get(), 1), event);
}

std::expected<void, WriterError> EventEmitter::start_mapping() {
  Event event;
  return emit_initialized(
      yaml_mapping_start_event_initialize(event.get(), nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE),
      event);
}

std::expected<void, WriterError> EventEmitter::end_mapping() {
  Event event;
  return emit_initialized(yaml_mapping_end_event_initialize(event.get()), event);
}

std::expected<void, WriterError> EventEmitter::start_sequence() {
  Event event;
  return emit_initialized(yaml_sequence_start_event_initialize(event.get(), nullptr, nullptr, 1,
                                                               YAML_ANY_SEQUENCE_STYLE),
                          event);
}

std::expected<void, WriterError> EventEmitter::end_sequence() {
  Event event;
  return emit_initialized(yaml_sequence_end_event_initialize(event.get()), event);
}

std::expected<void, WriterError> EventEmitter::scalar(std::string_view text, RequestedStyle style) {
  // libyaml insists on a pointer even for the empty text, and takes lengths as int.
  const auto* value =
      reinterpret_cast<const yaml_char_t*>(text.data() != nullptr ? text.data() : "");
  const bool length_fits = text.size() <= static_cast<std::size_t>(INT_MAX);
  Event event;
  if (!length_fits || yaml_scalar_event_initialize(event.get(), nullptr, nullptr, value,
                                                   static_cast<int>(text.size()), 1, 1,
                                                   static_cast<yaml_scalar_style_t>(style)) == 0) {
    // libyaml refuses texts that are not UTF-8; for any other text it ran out of memory.
    if (length_fits && is_valid_utf8(text)) throw std::bad_alloc();
    return std::unexpected(refusal());
  }
  return emit(event);
}

std::expected<void, WriterError> EventEmitter::emit_initialized(int initialized, Event& event) {
  if (initialized == 0) return std::unexpected(refusal());
  return emit(event);
}

std::expected<void, WriterError> EventEmitter::emit(Event& event) {
  const int emitted = yaml_emitter_emit(emitter_.get(), event.get());
  event.hand_over();
  if (emitted == 0) return std::unexpected(refusal());
  return {};
}

WriterError EventEmitter::refusal() {
  // The sink's own failure is the cause of libyaml's "write error", so it comes first.
  if (sink_exception_) std::rethrow_exception(std::exchange(sink_exception_, nullptr));
  if (sink_error_) return {tuple_form("Error", {quoted(sink_error_->text())})};
  const yaml_emitter_t* emitter = emitter_.get();
  if (emitter->error == YAML_MEMORY_ERROR) throw std::bad_alloc();
  return {emitter_error_detail(emitter->error, emitter->problem)};
}

int EventEmitter::write_to_sink(void* self, unsigned char* bytes, size_t size) {
  auto& emitter = *static_cast<EventEmitter*>(self);
  // Nothing may unwind through libyaml's C frames: keep the exception for refusal().
  try {
    auto written =
        emitter.sink_.write(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (written) return 1;
    emitter.sink_error_.emplace(std::move(written.error()));
  } catch (...) {
    emitter.sink_exception_ = std::current_exception();
  }
  return 0;
}

}  // namespace wexmoor
