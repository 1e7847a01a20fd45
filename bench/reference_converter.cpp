// A reference for the whole-run benchmark: the same job done the plain C way.
// libyaml's event parser feeds compact records (every text of every record in
// one byte arena, a record a few offsets into it, the addresses of all records
// in one flat array), libyaml's emitter writes into one in-memory buffer, and
// each console line is one write(2). Not part of the product, and its output
// need not match wexmoor's byte for byte; it does the same work: every record,
// every field, every console line.
//
// Usage: printf '%s\n\n' PATH | reference_converter [--buffered]
// --buffered (or REFERENCE_BUFFERED=1 in the environment) gathers console lines
// into 64 KiB writes, to show what writing each line on its own costs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

[[noreturn]] void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "reference_converter: %.*s%s%.*s\n", static_cast<int>(what.size()),
               what.data(), detail.empty() ? "" : ": ", static_cast<int>(detail.size()),
               detail.data());
  std::exit(101);
}

// A buffer grown with realloc: large blocks grow in place by remapping, so a
// growing arena never holds its old and new copies at once.
template <class T>
struct Growing {
  static_assert(std::is_trivially_copyable_v<T>);
  T* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  void reserve(std::size_t wanted) {
    if (wanted <= capacity) return;
    void* grown = std::realloc(data, wanted * sizeof(T));
    if (grown == nullptr) fail("out of memory");
    data = static_cast<T*>(grown);
    capacity = wanted;
  }
  T* extend(std::size_t count) {
    if (size + count > capacity) {
      std::size_t wanted = capacity < 512 ? 512 : capacity * 2;
      if (wanted < size + count) wanted = size + count;
      reserve(wanted);
    }
    T* at = data + size;
    size += count;
    return at;
  }
  void push(const T& value) { *extend(1) = value; }
  void append(const T* values, std::size_t count) {
    if (count != 0) std::memcpy(extend(count), values, count * sizeof(T));
  }
  void release() {
    std::free(data);
    *this = Growing();
  }
};

using Bytes = Growing<char>;

void append(Bytes& out, std::string_view text) {
  out.append(text.data(), text.size());
}

void write_all(int descriptor, const char* data, std::size_t size, std::string_view what) {
  while (size != 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(what, std::strerror(errno));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Console lines go out one write each, or gathered when buffering is asked for.
struct Console {
  bool buffered = false;
  Bytes pending;

  void line(const Bytes& text) {
    if (!buffered) {
      write_all(1, text.data, text.size, "writing to standard output");
      return;
    }
    pending.append(text.data, text.size);
    if (pending.size >= (std::size_t{64} << 10)) flush();
  }
  void flush() {
    write_all(1, pending.data, pending.size, "writing to standard output");
    pending.size = 0;
  }
};

// The quoted form: a backslash before quote and backslash, control characters
// escaped; other bytes, UTF-8 included, as they are.
std::size_t escaped_length(unsigned char c) {
  if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t') return 2;
  if (c < 0x20 || c == 0x7f) return 6;  // \u{XX}
  return 1;
}

std::size_t quoted_length(std::string_view text) {
  std::size_t length = 2;
  for (const char c : text) length += escaped_length(static_cast<unsigned char>(c));
  return length;
}

void append_quoted(Bytes& out, std::string_view text) {
  out.reserve(out.size + quoted_length(text));
  out.push('"');
  std::size_t run = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (escaped_length(c) == 1) continue;
    out.append(text.data() + run, at - run);
    run = at + 1;
    switch (c) {
      case '\n':
        append(out, "\\n");
        break;
      case '\r':
        append(out, "\\r");
        break;
      case '\t':
        append(out, "\\t");
        break;
      case '"':
      case '\\': {
        const char pair[2] = {'\\', static_cast<char>(c)};
        out.append(pair, 2);
        break;
      }
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escape[6] = {'\\', 'u', '{', kHex[c >> 4], kHex[c & 0xf], '}'};
        out.append(escape, 6);
      }
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push('"');
}

void append_decimal(Bytes& out, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// A record: offsets into the arena, and its run of addresses in the flat array.
struct Span {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};
enum : std::uint8_t { kHasUuid = 1, kHasIps = 2, kHasReason = 4 };
struct Record {
  Span name;
  Span uuid;
  Span reason;
  std::uint32_t first_ip = 0;
  std::uint32_t ip_count = 0;
  std::uint8_t fields = 0;
};

struct Parser {
  yaml_parser_t parser{};
  yaml_event_t event{};
  bool holds_event = false;

  // The event's texts are libyaml's until the next call: copy them first.
  yaml_event_type_t next() {
    if (holds_event) yaml_event_delete(&event);
    holds_event = false;
    if (yaml_parser_parse(&parser, &event) == 0) {
      char where[64];
      std::snprintf(where, sizeof where, " at line %zu, column %zu", parser.problem_mark.line + 1,
                    parser.problem_mark.column + 1);
      std::fprintf(stderr, "reference_converter: %s%s\n",
                   parser.problem ? parser.problem : "YAML error", where);
      std::exit(101);
    }
    holds_event = true;
    return event.type;
  }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length};
  }
  // A plain scalar without a tag: the only kind the core schema resolves.
  bool plain() const { return event.data.scalar.plain_implicit != 0; }

  // Passes the node that starts at the current event.
  void skip_node() {
    int depth = 0;
    for (;;) {
      switch (event.type) {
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
      if (depth == 0) return;
      next();
    }
  }
};

Span keep(Bytes& arena, std::string_view text) {
  if (arena.size + text.size() > UINT32_MAX) fail("the texts of the list pass 4 GiB");
  const Span span{static_cast<std::uint32_t>(arena.size), static_cast<std::uint32_t>(text.size())};
  arena.append(text.data(), text.size());
  return span;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_null(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

enum class Field { Other, Uuid, Ips, Reason };

Field field_of(const Parser& p) {
  if (p.event.type != YAML_SCALAR_EVENT) return Field::Other;
  const std::string_view name = p.text();
  if (name == "uuid") return Field::Uuid;
  if (name == "ips") return Field::Ips;
  if (name == "reason") return Field::Reason;
  return Field::Other;
}

struct BanList {
  Bytes arena;
  Growing<Record> records;
  Growing<Span> ips;

  std::string_view text(Span span) const { return {arena.data + span.offset, span.length}; }
};

// The value of a uuid or reason: a text, or nothing for an empty one.
void read_text_field(Parser& p, BanList& bans, Record& record, Span& span, std::uint8_t flag) {
  if (p.event.type == YAML_SCALAR_EVENT) {
    if (p.plain() && is_null(p.text())) return;
    span = keep(bans.arena, p.text());
    record.fields |= flag;
  } else {
    p.skip_node();
  }
}

void read_ips(Parser& p, BanList& bans, Record& record) {
  if (p.event.type != YAML_SEQUENCE_START_EVENT) {
    p.skip_node();
    return;
  }
  record.fields |= kHasIps;
  record.first_ip = static_cast<std::uint32_t>(bans.ips.size);
  while (p.next() != YAML_SEQUENCE_END_EVENT) {
    if (p.event.type == YAML_SCALAR_EVENT) {
      bans.ips.push(keep(bans.arena, p.text()));
    } else {
      p.skip_node();
    }
  }
  record.ip_count = static_cast<std::uint32_t>(bans.ips.size - record.first_ip);
}

// The key line: an all-digit plain name is an integer, written without leading zeros.
Span read_name(Parser& p, BanList& bans, Bytes& line) {
  if (p.event.type != YAML_SCALAR_EVENT) fail("a record's name is not a text");
  std::string_view name = p.text();
  line.size = 0;
  append(line, "Key: ");
  if (p.plain() && all_digits(name)) {
    while (name.size() > 1 && name.front() == '0') name.remove_prefix(1);
    append(line, "Integer(");
    append(line, name);
  } else {
    append(line, "String(");
    append_quoted(line, name);
  }
  append(line, ")\n");
  return keep(bans.arena, name);
}

void read_records(Parser& p, BanList& bans, Console& console) {
  if (p.next() != YAML_STREAM_START_EVENT || p.next() != YAML_DOCUMENT_START_EVENT ||
      p.next() != YAML_MAPPING_START_EVENT) {
    fail("the list is not a mapping");
  }
  Bytes line;
  while (p.next() != YAML_MAPPING_END_EVENT) {
    Record record;
    record.name = read_name(p, bans, line);
    console.line(line);
    if (p.next() != YAML_MAPPING_START_EVENT) fail("a record is not a mapping");
    while (p.next() != YAML_MAPPING_END_EVENT) {
      const Field field = field_of(p);
      p.skip_node();
      p.next();
      switch (field) {
        case Field::Uuid:
          read_text_field(p, bans, record, record.uuid, kHasUuid);
          break;
        case Field::Reason:
          read_text_field(p, bans, record, record.reason, kHasReason);
          break;
        case Field::Ips:
          read_ips(p, bans, record);
          break;
        case Field::Other:
          p.skip_node();
          break;
      }
    }
    bans.records.push(record);
    line.size = 0;
    append(line, "Inserted ");
    append_decimal(line, bans.records.size - 1);
    line.push('\n');
    console.line(line);
  }
  // The rest of the stream is parsed too, so a broken tail fails the run.
  while (p.next() != YAML_STREAM_END_EVENT) {
  }
  line.release();
}

struct Emitter {
  yaml_emitter_t emitter{};
  Bytes output;

  static int append_output(void* data, unsigned char* buffer, size_t size) {
    static_cast<Bytes*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
  }
  void emit(yaml_event_t& event, int initialised) {
    if (initialised == 0) fail("out of memory");
    if (yaml_emitter_emit(&emitter, &event) == 0) {
      fail("emitting", emitter.problem ? emitter.problem : "unknown error");
    }
  }
  void scalar(std::string_view text, yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE) {
    // An empty plain scalar would read back as null, not as an empty text.
    if (text.empty()) style = YAML_SINGLE_QUOTED_SCALAR_STYLE;
    yaml_event_t event;
    emit(event, yaml_scalar_event_initialize(
                    &event, nullptr, nullptr,
                    reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.data())),
                    static_cast<int>(text.size()), 1, 1, style));
  }
  void mapping_start() {
    yaml_event_t event;
    emit(event, yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1,
                                                    YAML_BLOCK_MAPPING_STYLE));
  }
  void mapping_end() {
    yaml_event_t event;
    emit(event, yaml_mapping_end_event_initialize(&event));
  }
  void sequence_start() {
    yaml_event_t event;
    emit(event, yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1,
                                                     YAML_BLOCK_SEQUENCE_STYLE));
  }
  void sequence_end() {
    yaml_event_t event;
    emit(event, yaml_sequence_end_event_initialize(&event));
  }
  void one_item_list(std::string_view name, std::string_view item,
                     yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE) {
    scalar(name);
    sequence_start();
    scalar(item, style);
    sequence_end();
  }
};

// Fields in the order the converted list keeps them: ips, reason, users, uuids.
Bytes write_list(const BanList& bans, std::size_t expected_size) {
  Emitter e;
  e.output.reserve(expected_size);
  if (yaml_emitter_initialize(&e.emitter) == 0) fail("out of memory");
  yaml_emitter_set_unicode(&e.emitter, 1);
  yaml_emitter_set_width(&e.emitter, -1);
  yaml_emitter_set_output(&e.emitter, Emitter::append_output, &e.output);
  yaml_event_t event;
  e.emit(event, yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING));
  e.emit(event, yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1));
  e.mapping_start();
  for (std::size_t index = 0; index < bans.records.size; ++index) {
    const Record& record = bans.records.data[index];
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    e.scalar({digits, static_cast<std::size_t>(end - digits)}, YAML_PLAIN_SCALAR_STYLE);
    e.mapping_start();
    if (record.fields & kHasIps) {
      e.scalar("ips");
      e.sequence_start();
      for (std::uint32_t i = 0; i < record.ip_count; ++i) {
        e.scalar(bans.text(bans.ips.data[record.first_ip + i]));
      }
      e.sequence_end();
    }
    if (record.fields & kHasReason) {
      e.scalar("reason");
      e.scalar(bans.text(record.reason));
    }
    // A name of digits is a text here: quoted, so that no reader takes it for a number.
    const std::string_view name = bans.text(record.name);
    e.one_item_list("users", name,
                    all_digits(name) ? YAML_SINGLE_QUOTED_SCALAR_STYLE : YAML_ANY_SCALAR_STYLE);
    if (record.fields & kHasUuid) e.one_item_list("uuids", bans.text(record.uuid));
    e.mapping_end();
  }
  e.mapping_end();
  e.emit(event, yaml_document_end_event_initialize(&event, 1));
  e.emit(event, yaml_stream_end_event_initialize(&event));
  yaml_emitter_delete(&e.emitter);
  return e.output;
}

// The answer line, read a byte at a time so that the key press stays unread.
void read_path(char (&path)[4096]) {
  std::size_t length = 0;
  for (;;) {
    char c;
    const ssize_t got = ::read(0, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
    if (length + 1 == sizeof path) fail("the path is too long");
    path[length++] = c;
  }
  while (length > 0 && path[length - 1] == '\r') --length;
  path[length] = '\0';
}

Bytes read_file(const char* path) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) fail("opening the list", std::strerror(errno));
  struct stat status;
  if (::fstat(file, &status) != 0) fail("reading the list", std::strerror(errno));
  Bytes source;
  // One block of the file's size; a file that grew meanwhile still reads whole.
  source.reserve(static_cast<std::size_t>(status.st_size) + 1);
  for (;;) {
    if (source.size == source.capacity) source.reserve(source.capacity * 2);
    const ssize_t got = ::read(file, source.data + source.size, source.capacity - source.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("reading the list", std::strerror(errno));
    if (got == 0) break;
    source.size += static_cast<std::size_t>(got);
  }
  ::close(file);
  return source;
}

}  // namespace

int main(int argc, char** argv) {
  Console console;
  const char* buffered = std::getenv("REFERENCE_BUFFERED");
  console.buffered = (buffered != nullptr && std::strcmp(buffered, "1") == 0) ||
                     (argc > 1 && std::strcmp(argv[1], "--buffered") == 0);

  Bytes line;
  append(line, "Path to the ban list YAML file:\n");
  console.line(line);
  if (console.buffered) console.flush();
  char path[4096];
  read_path(path);

  Bytes source = read_file(path);
  const std::size_t source_size = source.size;
  BanList bans;
  {
    Parser p;
    if (yaml_parser_initialize(&p.parser) == 0) fail("out of memory");
    yaml_parser_set_input_string(&p.parser, reinterpret_cast<const unsigned char*>(source.data),
                                 source.size);
    read_records(p, bans, console);
    if (p.holds_event) yaml_event_delete(&p.event);
    yaml_parser_delete(&p.parser);
  }
  source.release();

  // The output is about as long as the source; pages never reached cost nothing.
  Bytes output = write_list(bans, source_size + source_size / 4);
  bans.arena.release();
  bans.records.release();
  bans.ips.release();

  // One quoted form, written twice: the output text and the stored text are the same.
  if (console.buffered) console.flush();
  Bytes echo;
  echo.reserve(quoted_length({output.data, output.size}) + 1);
  append_quoted(echo, {output.data, output.size});
  echo.push('\n');
  write_all(1, echo.data, echo.size, "writing to standard output");
  write_all(1, echo.data, echo.size, "writing to standard output");
  echo.release();

  const int out = ::open("indefbans.yml", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) fail("opening indefbans.yml", std::strerror(errno));
  write_all(out, output.data, output.size, "writing indefbans.yml");
  if (::close(out) != 0) fail("closing indefbans.yml", std::strerror(errno));
  output.release();

  line.size = 0;
  append(line, "Press any key to continue...\n");
  console.line(line);
  if (console.buffered) console.flush();
  line.release();
  char key;
  while (::read(0, &key, 1) < 0) {
    if (errno != EINTR) fail("reading the key press", std::strerror(errno));
  }
  return 0;
}
