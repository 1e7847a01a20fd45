// A reference for the whole-run benchmark: the same job done the plain way, with
// libyaml's event parser into compact records and libyaml's emitter, writing the
// same kind of console lines with one write per line. Not part of the product.

#include <fcntl.h>
#include <unistd.h>
#include <yaml.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void write_line(std::string& line) {
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(1, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

// All texts of all records live in one arena; a record holds offsets into it.
struct Span {
  std::size_t offset = 0;
  std::size_t length = 0;
};
struct Record {
  Span name;
  Span uuid;
  Span reason;
  bool has_uuid = false;
  bool has_reason = false;
  bool has_ips = false;
  std::size_t first_ip = 0;
  std::size_t ip_count = 0;
};

struct Parser {
  yaml_parser_t parser{};
  yaml_event_t event{};
  bool next() {
    yaml_event_delete(&event);
    return yaml_parser_parse(&parser, &event) != 0;
  }
};

Span keep(std::string& arena, const yaml_event_t& event) {
  Span span{arena.size(), event.data.scalar.length};
  arena.append(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
  return span;
}

bool skip_node(Parser& p) {
  int depth = 0;
  do {
    switch (p.event.type) {
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        ++depth;
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        --depth;
        break;
      default:
        break;
    }
    if (depth == 0) return true;
  } while (p.next());
  return false;
}

bool emit_scalar(yaml_emitter_t& emitter, std::string_view text, yaml_scalar_style_t style) {
  yaml_event_t event;
  yaml_scalar_event_initialize(&event, nullptr, nullptr,
                               reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                               static_cast<int>(text.size()), 1, 1, style);
  return yaml_emitter_emit(&emitter, &event) != 0;
}

bool emit_simple(yaml_emitter_t& emitter, yaml_event_type_t type) {
  yaml_event_t event;
  switch (type) {
    case YAML_MAPPING_START_EVENT:
      yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE);
      break;
    case YAML_MAPPING_END_EVENT:
      yaml_mapping_end_event_initialize(&event);
      break;
    case YAML_SEQUENCE_START_EVENT:
      yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE);
      break;
    default:
      yaml_sequence_end_event_initialize(&event);
      break;
  }
  return yaml_emitter_emit(&emitter, &event) != 0;
}

int append_output(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<char*>(buffer), size);
  return 1;
}

}  // namespace

int main() {
  std::string line = "Path to YAML file:";
  write_line(line);
  char path[4096];
  if (!std::fgets(path, sizeof path, stdin)) return 1;
  path[std::strcspn(path, "\r\n")] = '\0';
  const int file = ::open(path, O_RDONLY);
  if (file < 0) return 1;
  std::string source;
  char chunk[1 << 16];
  for (ssize_t n; (n = ::read(file, chunk, sizeof chunk)) > 0;) source.append(chunk, n);
  ::close(file);

  Parser p;
  yaml_parser_initialize(&p.parser);
  yaml_parser_set_input_string(&p.parser, reinterpret_cast<const unsigned char*>(source.data()),
                               source.size());
  std::string arena;
  std::vector<Span> ips;
  std::vector<Record> records;
  // stream start, document start, mapping start
  for (int i = 0; i < 3; ++i) p.next();
  while (p.next() && p.event.type == YAML_SCALAR_EVENT) {
    Record record;
    record.name = keep(arena, p.event);
    line = "Key: " + quoted(std::string_view(arena).substr(record.name.offset, record.name.length));
    write_line(line);
    if (!p.next() || p.event.type != YAML_MAPPING_START_EVENT) return 101;
    while (p.next() && p.event.type == YAML_SCALAR_EVENT) {
      // A copy: the next event releases this one's text.
      const std::string field(reinterpret_cast<const char*>(p.event.data.scalar.value),
                              p.event.data.scalar.length);
      p.next();
      if (field == "uuid" && p.event.type == YAML_SCALAR_EVENT) {
        record.uuid = keep(arena, p.event);
        record.has_uuid = true;
      } else if (field == "reason" && p.event.type == YAML_SCALAR_EVENT) {
        record.reason = keep(arena, p.event);
        record.has_reason = true;
      } else if (field == "ips" && p.event.type == YAML_SEQUENCE_START_EVENT) {
        record.has_ips = true;
        record.first_ip = ips.size();
        while (p.next() && p.event.type != YAML_SEQUENCE_END_EVENT) {
          if (p.event.type == YAML_SCALAR_EVENT) {
            ips.push_back(keep(arena, p.event));
          } else {
            skip_node(p);
          }
        }
        record.ip_count = ips.size() - record.first_ip;
      } else {
        skip_node(p);
      }
    }
    records.push_back(record);
    line = "Inserted " + std::to_string(records.size() - 1);
    write_line(line);
  }
  yaml_event_delete(&p.event);
  yaml_parser_delete(&p.parser);

  std::string output;
  output.reserve(128);
  yaml_emitter_t emitter;
  yaml_emitter_initialize(&emitter);
  yaml_emitter_set_unicode(&emitter, 1);
  yaml_emitter_set_width(&emitter, -1);
  yaml_emitter_set_output(&emitter, append_output, &output);
  yaml_event_t event;
  yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
  yaml_emitter_emit(&emitter, &event);
  yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
  yaml_emitter_emit(&emitter, &event);
  emit_simple(emitter, YAML_MAPPING_START_EVENT);
  const std::string_view text = arena;
  auto span_text = [&](Span s) { return text.substr(s.offset, s.length); };
  for (std::size_t index = 0; index < records.size(); ++index) {
    const Record& record = records[index];
    emit_scalar(emitter, std::to_string(index), YAML_PLAIN_SCALAR_STYLE);
    emit_simple(emitter, YAML_MAPPING_START_EVENT);
    if (record.has_ips) {
      emit_scalar(emitter, "ips", YAML_ANY_SCALAR_STYLE);
      emit_simple(emitter, YAML_SEQUENCE_START_EVENT);
      for (std::size_t i = 0; i < record.ip_count; ++i) {
        emit_scalar(emitter, span_text(ips[record.first_ip + i]), YAML_ANY_SCALAR_STYLE);
      }
      emit_simple(emitter, YAML_SEQUENCE_END_EVENT);
    }
    if (record.has_reason) {
      emit_scalar(emitter, "reason", YAML_ANY_SCALAR_STYLE);
      emit_scalar(emitter, span_text(record.reason), YAML_ANY_SCALAR_STYLE);
    }
    emit_scalar(emitter, "users", YAML_ANY_SCALAR_STYLE);
    emit_simple(emitter, YAML_SEQUENCE_START_EVENT);
    emit_scalar(emitter, span_text(record.name), YAML_ANY_SCALAR_STYLE);
    emit_simple(emitter, YAML_SEQUENCE_END_EVENT);
    if (record.has_uuid) {
      emit_scalar(emitter, "uuids", YAML_ANY_SCALAR_STYLE);
      emit_simple(emitter, YAML_SEQUENCE_START_EVENT);
      emit_scalar(emitter, span_text(record.uuid), YAML_ANY_SCALAR_STYLE);
      emit_simple(emitter, YAML_SEQUENCE_END_EVENT);
    }
    emit_simple(emitter, YAML_MAPPING_END_EVENT);
  }
  emit_simple(emitter, YAML_MAPPING_END_EVENT);
  yaml_document_end_event_initialize(&event, 1);
  yaml_emitter_emit(&emitter, &event);
  yaml_emitter_delete(&emitter);

  line = quoted(output);
  write_line(line);
  line = quoted(output);
  write_line(line);
  const int out = ::open("indefbans.yml", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0 ||
      ::write(out, output.data(), output.size()) != static_cast<ssize_t>(output.size())) {
    return 101;
  }
  ::close(out);
  line = "Press any key to continue...";
  write_line(line);
  char key;
  return ::read(0, &key, 1) < 0 ? 101 : 0;
}
