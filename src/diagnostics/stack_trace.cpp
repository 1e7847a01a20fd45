#include "diagnostics/stack_trace.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "diagnostics/fatal_report.h"
#include "support/system_calls.h"

namespace wexmoor {

TraceStyle trace_style_from(const char* value) noexcept {
  if (value == nullptr) return TraceStyle::Off;
  const std::string_view text = value;
  if (text == "full") return TraceStyle::Full;
  if (text == "0") return TraceStyle::Off;
  return TraceStyle::Short;
}

namespace {

// Writes the vector out, continuing after partial writes. Consumes `vec`.
bool write_vector(int fd, iovec* vec, int count) noexcept {
  while (count > 0) {
    if (vec->iov_len == 0) {
      ++vec;
      --count;
      continue;
    }
    const ssize_t written = retry_on_interrupt([&] { return ::writev(fd, vec, count); });
    if (written <= 0) return false;
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= vec->iov_len) {
      left -= vec->iov_len;
      ++vec;
      --count;
    }
    if (left > 0) {
      vec->iov_base = static_cast<char*>(vec->iov_base) + left;
      vec->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

void write_unbuffered(int fd, std::span<const std::string_view> pieces) noexcept {
  constexpr std::size_t kBatch = 16;
  while (!pieces.empty()) {
    std::array<iovec, kBatch> vec{};
    const std::size_t count = std::min(kBatch, pieces.size());
    for (std::size_t i = 0; i < count; ++i) {
      vec[i].iov_base = const_cast<char*>(pieces[i].data());
      vec[i].iov_len = pieces[i].size();
    }
    if (!write_vector(fd, vec.data(), static_cast<int>(count))) return;
    pieces = pieces.subspan(count);
  }
}

namespace {

struct FreeDeleter {
  void operator()(void* memory) const noexcept { std::free(memory); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

// Collects trace text in a fixed buffer so the section goes out in few writes
// and without allocation.
class TraceWriter {
 public:
  explicit TraceWriter(int fd) noexcept : fd_(fd) {}
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;
  ~TraceWriter() { flush(); }

  void put(std::string_view text) noexcept {
    if (!text.empty()) line_open_ = text.back() != '\n';
    if (text.size() > buffer_.size() - used_) {
      flush();
      if (text.size() > buffer_.size()) {
        write_unbuffered(fd_, std::span(&text, 1));
        return;
      }
    }
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }

  void put_spaces(std::size_t count) noexcept {
    constexpr std::string_view kSpaces = "                                ";
    for (; count > kSpaces.size(); count -= kSpaces.size()) put(kSpaces);
    put(kSpaces.substr(0, count));
  }

  void put_decimal(std::uint64_t value) noexcept {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    put(std::string_view(digits.data(), end));
  }

  // Decimal, right-aligned in `width` columns.
  void put_decimal(std::uint64_t value, std::size_t width) noexcept {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length < width) put_spaces(width - length);
    put(std::string_view(digits.data(), end));
  }

  // "0x" and all sixteen hexadecimal digits, so addresses line up.
  void put_address(std::uintptr_t address) noexcept {
    std::array<char, 2 + 2 * sizeof(address)> text{};
    text[0] = '0';
    text[1] = 'x';
    for (std::size_t i = text.size(); i > 2; --i, address >>= 4) {
      text[i - 1] = "0123456789abcdef"[address & 0xF];
    }
    put(std::string_view(text.data(), text.size()));
  }

  void flush() noexcept {
    const std::string_view pending(buffer_.data(), used_);
    write_unbuffered(fd_, std::span(&pending, 1));
    used_ = 0;
  }

  // Whether the last line put has not been ended yet.
  [[nodiscard]] bool line_open() const noexcept { return line_open_; }

 private:
  int fd_;
  std::size_t used_ = 0;
  bool line_open_ = false;
  std::array<char, 4096> buffer_;
};

// One frame of the call stack: its code address, and whether that address is a
// return address (the call instruction lies just before it).
struct Frame {
  std::uintptr_t address;
  bool is_return_address;

  // An address inside the instruction that the frame is executing, for lookups.
  [[nodiscard]] std::uintptr_t lookup_address() const noexcept {
    return is_return_address ? address - 1 : address;
  }
};

// The frames of the stack, innermost first, in memory from malloc so that
// collecting them cannot throw.
class FrameList {
 public:
  FrameList() = default;
  FrameList(const FrameList&) = delete;
  FrameList& operator=(const FrameList&) = delete;

  // False when no memory is left for the frame.
  bool push(Frame frame) noexcept {
    if (size_ == capacity_) {
      const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
      void* grown = std::realloc(frames_.get(), capacity * sizeof(Frame));
      if (grown == nullptr) return false;
      (void)frames_.release();
      frames_.reset(static_cast<Frame*>(grown));
      capacity_ = capacity;
    }
    frames_.get()[size_++] = frame;
    return true;
  }

  [[nodiscard]] std::span<const Frame> frames() const noexcept { return {frames_.get(), size_}; }

 private:
  MallocPtr<Frame> frames_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

_Unwind_Reason_Code record_frame(_Unwind_Context* context, void* frames) {
  int before_instruction = 0;
  const std::uintptr_t address = _Unwind_GetIPInfo(context, &before_instruction);
  if (address == 0) return _URC_END_OF_STACK;
  const bool stored = static_cast<FrameList*>(frames)->push({address, before_instruction == 0});
  return stored ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// Kept out of line so that the innermost frame is always this walk itself.
[[gnu::noinline]] void collect_frames(FrameList& frames) noexcept {
  _Unwind_Backtrace(record_frame, &frames);
}

// The separate debug file of a module from the local build-id tree, or -1.
int open_build_id_debuginfo(Dwfl_Module* module) noexcept {
  const unsigned char* id = nullptr;
  GElf_Addr id_address = 0;
  const int id_length = dwfl_module_build_id(module, &id, &id_address);
  constexpr std::string_view kTree = "/usr/lib/debug/.build-id/";
  constexpr std::string_view kSuffix = ".debug";
  constexpr int kMaxIdLength = 64;
  if (id_length < 2 || id_length > kMaxIdLength) return -1;
  std::array<char, kTree.size() + 2 * kMaxIdLength + 1 + kSuffix.size() + 1> path{};
  char* end = std::copy(kTree.begin(), kTree.end(), path.data());
  for (int i = 0; i < id_length; ++i) {
    if (i == 1) *end++ = '/';
    *end++ = "0123456789abcdef"[id[i] >> 4];
    *end++ = "0123456789abcdef"[id[i] & 0xF];
  }
  std::copy(kSuffix.begin(), kSuffix.end(), end);
  return retry_on_interrupt([&] { return ::open(path.data(), O_RDONLY | O_CLOEXEC); });
}

// Finds separate debug files on this machine only. The standard search also asks
// the debuginfod servers named in the environment, which could hold the report up
// for minutes with downloads; it is used only where none are named.
int find_local_debuginfo(Dwfl_Module* module, void** user_data, const char* module_name,
                         Dwarf_Addr base, const char* file_name, const char* debuglink_file,
                         GElf_Word debuglink_crc, char** debuginfo_file_name) {
  const char* servers = std::getenv("DEBUGINFOD_URLS");
  if (servers == nullptr || *servers == '\0') {
    return dwfl_standard_find_debuginfo(module, user_data, module_name, base, file_name,
                                        debuglink_file, debuglink_crc, debuginfo_file_name);
  }
  return open_build_id_debuginfo(module);
}

// The modules (executable and shared objects) of this process with their
// symbol tables and debug information, as far as they can be found.
class ProcessDebugInfo {
 public:
  ProcessDebugInfo() noexcept : session_(dwfl_begin(&kCallbacks)) {
    if (session_ == nullptr) return;
    dwfl_report_begin(session_.get());
    // A failure part way (a mapped file gone since) keeps the modules reported so
    // far: the frames in them still get their names.
    dwfl_linux_proc_report(session_.get(), getpid());
    if (dwfl_report_end(session_.get(), nullptr, nullptr) != 0) session_.reset();
  }

  [[nodiscard]] Dwfl_Module* module_at(std::uintptr_t address) const noexcept {
    return session_ ? dwfl_addrmodule(session_.get(), address) : nullptr;
  }

 private:
  struct SessionEnd {
    void operator()(Dwfl* session) const noexcept { dwfl_end(session); }
  };
  static constexpr Dwfl_Callbacks kCallbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = find_local_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  std::unique_ptr<Dwfl, SessionEnd> session_;
};

// A position in the source, as far as the debug information knows it.
struct SourcePosition {
  const char* file = nullptr;
  int line = 0;
  int column = 0;
};

void write_function_name(TraceWriter& out, const char* name) noexcept {
  if (name == nullptr || *name == '\0') {
    out.put("<unknown>");
    return;
  }
  // Versioned symbols ("name@@VERSION") demangle and read better without the version.
  std::array<char, 1024> unversioned{};
  if (const char* at = std::strchr(name, '@')) {
    const auto length = static_cast<std::size_t>(at - name);
    if (length > 0 && length < unversioned.size()) {
      std::memcpy(unversioned.data(), name, length);
      name = unversioned.data();
    }
  }
  int status = 0;
  const MallocPtr<char> readable(std::strncmp(name, "_Z", 2) == 0
                                     ? abi::__cxa_demangle(name, nullptr, nullptr, &status)
                                     : nullptr);
  out.put(readable ? readable.get() : name);
}

void write_position_line(TraceWriter& out, const SourcePosition& position) noexcept {
  if (position.file == nullptr || position.line <= 0) return;
  out.put("             at ");
  out.put(position.file);
  out.put(":");
  out.put_decimal(static_cast<std::uint64_t>(position.line));
  out.put(":");
  out.put_decimal(static_cast<std::uint64_t>(position.column > 0 ? position.column : 0));
  out.put("\n");
}

constexpr std::size_t kNumberWidth = 4;
// Number, ": ", address and " - ": where the function name begins.
constexpr std::size_t kNameIndent = kNumberWidth + 2 + 18 + 3;

void write_entry_head(TraceWriter& out, std::size_t number, std::uintptr_t address) noexcept {
  out.put_decimal(number, kNumberWidth);
  out.put(": ");
  out.put_address(address);
  out.put(" - ");
}

// What one frame's lookups in debug information may take: the largest unit of
// the program (scanner.cpp, its line table and its DIEs) takes 1.6 MiB, the
// largest of the C library's 1.1 MiB.
constexpr std::size_t kLookupRoomBytes = std::size_t{4} << 20;

// Whether that much fresh memory could be had now. Asked before each frame's
// lookups, because libdw does not meet every failed allocation with its
// handler: growing one of its hash tables asserts that the memory came, and the
// assertion ends the process with the rest of the report lost. Mapped and
// unmapped untouched, it costs no memory.
bool has_room_for_lookups() noexcept {
  void* room =
      ::mmap(nullptr, kLookupRoomBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  (void)::munmap(room, kLookupRoomBytes);
  return true;
}

// The trace under way, for the handler below: libdw's handler for a failed
// allocation takes no argument, so what it needs to finish the trace stands
// here, the one piece of state the trace keeps outside its call. Set only
// while a report names its frames, the last thing a run does.
struct TraceInProgress {
  TraceWriter* out = nullptr;
  std::span<const Frame> frames;
  std::size_t current = 0;  // the frame whose entry is being written
};
TraceInProgress trace_in_progress;

// Called by libdw when an allocation fails part way through the trace; libdw
// cannot go on, and on its own it would end the process with a message of its
// own and the rest of the report lost. The entry under way is ended, the frames
// after it get what needs no memory (number and address), and the process ends
// as a report ends it. Unwinding would have nothing left to undo: no report is
// made while a temporary file exists or the terminal is in single-key mode, and
// standard output holds nothing unwritten. (Not noexcept: libdw's type for the
// handler takes no such function. GNU's spelling of noreturn, which clang makes
// part of the function's type as libdw's handler type asks.)
__attribute__((noreturn)) void finish_trace_without_memory() {
  TraceWriter& out = *trace_in_progress.out;
  if (out.line_open()) out.put("<unknown>\n");
  const std::span<const Frame> frames = trace_in_progress.frames;
  for (std::size_t number = trace_in_progress.current + 1; number < frames.size(); ++number) {
    write_entry_head(out, number, frames[number].address);
    out.put("<unknown>\n");
  }
  out.flush();
  ::_exit(kFatalExitStatus);
}

// Gives the module's debug information, and the file it refers to for what it
// shares with others, our handler for a failed allocation before anything is
// looked up in them. Both are opened here, so that no lookup opens one later;
// and before the room for the lookups is asked for, as opening maps the files
// and unpacks compressed sections (a failure there only leaves them unread).
void guard_debug_info(Dwfl_Module* module) noexcept {
  Dwarf_Addr bias = 0;
  Dwarf* dwarf = dwfl_module_getdwarf(module, &bias);
  if (dwarf == nullptr) return;
  dwarf_new_oom_handler(dwarf, finish_trace_without_memory);
  if (Dwarf* shared = dwarf_getalt(dwarf)) {
    dwarf_new_oom_handler(shared, finish_trace_without_memory);
  }
}

// The DIE that declares a function, found by following DW_AT_abstract_origin of an
// expanded call and DW_AT_specification of an out-of-line definition.
Dwarf_Die declaration_of(Dwarf_Die die) noexcept {
  constexpr int kMaxLinks = 8;  // two links in practice, and some slack
  for (int link = 0; link < kMaxLinks; ++link) {
    Dwarf_Attribute attribute;
    Dwarf_Die target;
    const bool linked = dwarf_attr(&die, DW_AT_abstract_origin, &attribute) != nullptr ||
                        dwarf_attr(&die, DW_AT_specification, &attribute) != nullptr;
    if (!linked || dwarf_formref_die(&attribute, &target) == nullptr) break;
    die = target;
  }
  return die;
}

// Writes the namespaces and classes around `declaration`, outermost first, each
// followed by "::".
void write_enclosing_scopes(TraceWriter& out, Dwarf_Die* declaration) noexcept {
  Dwarf_Die* scopes_memory = nullptr;
  const int count = dwarf_getscopes_die(declaration, &scopes_memory);
  const MallocPtr<Dwarf_Die> scopes(scopes_memory);
  for (int i = count - 1; i >= 1; --i) {
    Dwarf_Die* scope = &scopes.get()[i];
    const char* name = dwarf_diename(scope);
    switch (dwarf_tag(scope)) {
      case DW_TAG_namespace:
        out.put(name != nullptr ? name : "(anonymous namespace)");
        out.put("::");
        break;
      case DW_TAG_class_type:
      case DW_TAG_structure_type:
      case DW_TAG_union_type:
        out.put(name != nullptr ? name : "{anonymous}");
        out.put("::");
        break;
      default:
        break;
    }
  }
}

// Writes the name of a function DIE, fully qualified: from its linkage name where
// it has one, otherwise (functions with internal linkage) from the scopes around
// its declaration, without the parameter list.
void write_die_function_name(TraceWriter& out, Dwarf_Die* function) noexcept {
  for (const int name_attribute : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    Dwarf_Attribute attribute;
    if (dwarf_attr_integrate(function, name_attribute, &attribute) != nullptr) {
      if (const char* name = dwarf_formstring(&attribute)) {
        write_function_name(out, name);
        return;
      }
    }
  }
  Dwarf_Die declaration = declaration_of(*function);
  write_enclosing_scopes(out, &declaration);
  write_function_name(out, dwarf_diename(&declaration));
}

int unsigned_attribute(Dwarf_Die* die, unsigned int name) noexcept {
  Dwarf_Attribute attribute;
  Dwarf_Word value = 0;
  if (dwarf_attr(die, name, &attribute) == nullptr || dwarf_formudata(&attribute, &value) != 0) {
    return 0;
  }
  return static_cast<int>(value);
}

// Where the calls expanded in place at `inlined` were written in the source.
SourcePosition call_position(Dwarf_Die* inlined) noexcept {
  SourcePosition position;
  position.line = unsigned_attribute(inlined, DW_AT_call_line);
  position.column = unsigned_attribute(inlined, DW_AT_call_column);
  Dwarf_Die unit;
  Dwarf_Files* files = nullptr;
  std::size_t file_count = 0;
  Dwarf_Attribute attribute;
  Dwarf_Word file_index = 0;
  if (dwarf_attr(inlined, DW_AT_call_file, &attribute) != nullptr &&
      dwarf_formudata(&attribute, &file_index) == 0 &&
      dwarf_diecu(inlined, &unit, nullptr, nullptr) != nullptr &&
      dwarf_getsrcfiles(&unit, &files, &file_count) == 0 && file_index < file_count) {
    position.file = dwarf_filesrc(files, file_index, nullptr, nullptr);
  }
  return position;
}

SourcePosition line_table_position(Dwfl_Module* module, std::uintptr_t address) noexcept {
  SourcePosition position;
  if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
    Dwarf_Addr line_address = 0;
    position.file =
        dwfl_lineinfo(line, &line_address, &position.line, &position.column, nullptr, nullptr);
  }
  return position;
}

bool is_function(Dwarf_Die* die) noexcept {
  const int tag = dwarf_tag(die);
  return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
}

bool may_hold_functions(int tag) noexcept {
  switch (tag) {
    case DW_TAG_namespace:
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_subprogram:
    case DW_TAG_inlined_subroutine:
    case DW_TAG_lexical_block:
    case DW_TAG_try_block:
    case DW_TAG_catch_block:
      return true;
    default:
      return false;
  }
}

// Searches the whole unit for the innermost function DIE holding `pc`. Needed for
// what dwarf_getscopes misses: the member functions of a class local to another
// function (a lambda's among them) lie inside that function's DIE, whose own
// address ranges do not hold them.
bool innermost_function_in_unit(Dwarf_Die* unit, Dwarf_Addr pc, Dwarf_Die& function) noexcept {
  constexpr std::size_t kMaxDepth = 128;  // far beyond any real nesting
  std::array<Dwarf_Die, kMaxDepth> path;  // the DIE under visit at each depth
  std::size_t depth = 0;
  std::size_t found_depth = 0;
  bool found = false;
  if (dwarf_child(unit, &path[0]) != 0) return false;
  while (true) {
    Dwarf_Die* die = &path[depth];
    const int tag = dwarf_tag(die);
    if (may_hold_functions(tag)) {
      if (is_function(die) && dwarf_haspc(die, pc) == 1 && (!found || depth > found_depth)) {
        function = *die;
        found = true;
        found_depth = depth;
      }
      if (depth + 1 < kMaxDepth && dwarf_child(die, &path[depth + 1]) == 0) {
        ++depth;
        continue;
      }
    }
    // On to the next sibling, climbing out of finished parents.
    while (true) {
      Dwarf_Die sibling;
      if (dwarf_siblingof(&path[depth], &sibling) == 0) {
        path[depth] = sibling;
        break;
      }
      if (depth == 0) return found;
      --depth;
    }
  }
}

// The innermost function DIE (out of line or expanded in place) holding `address`.
bool innermost_function(Dwfl_Module* module, std::uintptr_t address, Dwarf_Die& function) noexcept {
  Dwarf_Addr bias = 0;
  Dwarf_Die* unit = dwfl_module_addrdie(module, address, &bias);
  if (unit == nullptr) return false;
  Dwarf_Die* scopes_memory = nullptr;
  const int count = dwarf_getscopes(unit, address - bias, &scopes_memory);
  const MallocPtr<Dwarf_Die> scopes(scopes_memory);
  for (int i = 0; i < count; ++i) {
    if (is_function(&scopes.get()[i])) {
      function = scopes.get()[i];
      return true;
    }
  }
  return innermost_function_in_unit(unit, address - bias, function);
}

// The scopes around the innermost function at an address, innermost first: that
// function, the functions it was expanded into, out to the compilation unit. Both
// lookups walk the whole unit, so the last result is kept: a recursion repeats
// one return address frame after frame.
class FunctionScopes {
 public:
  FunctionScopes() = default;
  FunctionScopes(const FunctionScopes&) = delete;
  FunctionScopes& operator=(const FunctionScopes&) = delete;

  // Empty when the debug information does not cover the address.
  std::span<Dwarf_Die> at(Dwfl_Module* module, std::uintptr_t address) noexcept {
    if (module != module_ || address != address_) {
      module_ = module;
      address_ = address;
      resolve();
    }
    return {scopes_.get(), count_};
  }

 private:
  void resolve() noexcept {
    scopes_.reset();
    count_ = 0;
    Dwarf_Die innermost;
    if (!innermost_function(module_, address_, innermost)) return;
    Dwarf_Die* scopes_memory = nullptr;
    // The concrete scopes around the DIE, unlike those that dwarf_getscopes
    // gives past an expanded call (the ones of its abstract definition).
    const int count = dwarf_getscopes_die(&innermost, &scopes_memory);
    scopes_.reset(scopes_memory);
    count_ = count > 0 ? static_cast<std::size_t>(count) : 0;
  }

  Dwfl_Module* module_ = nullptr;
  std::uintptr_t address_ = 0;
  MallocPtr<Dwarf_Die> scopes_;
  std::size_t count_ = 0;
};

// Writes the lines of one entry whose function is described by debug
// information: the chain of calls expanded in place, innermost first, ending at
// the function compiled out of line. False when nothing is known of the address.
bool write_inline_chain(TraceWriter& out, Dwfl_Module* module, const Frame& frame,
                        FunctionScopes& function_scopes, TraceStyle style) noexcept {
  const std::span<Dwarf_Die> scopes = function_scopes.at(module, frame.lookup_address());
  if (scopes.empty()) return false;

  SourcePosition position = line_table_position(module, frame.lookup_address());
  bool first = true;
  for (Dwarf_Die& scope : scopes) {
    if (!is_function(&scope)) continue;
    if (!first) out.put_spaces(kNameIndent);
    first = false;
    const bool out_of_line = dwarf_tag(&scope) == DW_TAG_subprogram;
    // The symbol table names the compiled function with its full signature, and
    // says when it is a specialised clone; expanded calls have only the DIE.
    const char* symbol =
        out_of_line ? dwfl_module_addrname(module, frame.lookup_address()) : nullptr;
    if (symbol != nullptr) {
      write_function_name(out, symbol);
    } else {
      write_die_function_name(out, &scope);
    }
    out.put("\n");
    if (style == TraceStyle::Full) write_position_line(out, position);
    if (out_of_line) break;
    position = call_position(&scope);
  }
  return true;
}

void write_entry(TraceWriter& out, std::size_t number, const Frame& frame,
                 const ProcessDebugInfo& debug_info, FunctionScopes& function_scopes,
                 TraceStyle style) noexcept {
  write_entry_head(out, number, frame.address);
  Dwfl_Module* module = debug_info.module_at(frame.lookup_address());
  if (module == nullptr) {
    out.put("<unknown>\n");
    return;
  }
  guard_debug_info(module);
  if (has_room_for_lookups() && write_inline_chain(out, module, frame, function_scopes, style)) {
    return;
  }
  // No debug information, or no room to look in it: the symbol table may still
  // name the function. A line table found for such an address belongs to a unit
  // whose ranges merely span it, so it is not shown.
  write_function_name(out, dwfl_module_addrname(module, frame.lookup_address()));
  out.put("\n");
}

}  // namespace

void write_stack_trace(int fd, TraceStyle style) noexcept {
  if (style == TraceStyle::Off) return;
  FrameList frames;
  collect_frames(frames);
  TraceWriter out(fd);
  out.put("stack backtrace:\n");
  trace_in_progress = {&out, frames.frames(), 0};
  const ProcessDebugInfo debug_info;
  FunctionScopes function_scopes;
  for (const Frame& frame : frames.frames()) {
    write_entry(out, trace_in_progress.current, frame, debug_info, function_scopes, style);
    ++trace_in_progress.current;
  }
  trace_in_progress = {};
}

}  // namespace wexmoor
