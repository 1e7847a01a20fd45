// Reading a ban list with our reader, beside libyaml's event parser walking
// the same text. The list is the file WEXMOOR_BENCH_INPUT names, or else one
// that bench/generate_ban_list.py writes for the run:
//
//   reader_bench [--shape=NAME] [--count=N] [Google Benchmark's flags]
//
// (a block list of 100,000 records by default). The report's context names
// the list: its shape and size, or the file.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <yaml.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "documents/reader.h"
#include "support/chunked_text.h"
#include "support/memory_plan.h"

extern char** environ;

namespace {

struct ListChoice {
  std::string shape = "block";
  std::string count = "100000";
};

// Takes --shape=NAME and --count=N out of the arguments and leaves the rest to
// Google Benchmark, which stops at flags it does not know.
ListChoice take_list_flags(int& argc, char** argv) {
  ListChoice choice;
  int kept = 1;
  for (int at = 1; at < argc; ++at) {
    const std::string_view argument = argv[at];
    if (argument.starts_with("--shape=")) {
      choice.shape = argument.substr(std::string_view("--shape=").size());
    } else if (argument.starts_with("--count=")) {
      choice.count = argument.substr(std::string_view("--count=").size());
    } else {
      argv[kept++] = argv[at];
    }
  }
  argc = kept;
  return choice;
}

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Runs the generator into a temporary file and reads it back; nothing when
// the generator fails (it says why on standard error).
std::optional<std::string> generated_list(const ListChoice& choice) {
  std::string path = (std::filesystem::temp_directory_path() / "reader_bench.XXXXXX").string();
  const int descriptor = mkstemp(path.data());
  if (descriptor < 0) return std::nullopt;
  close(descriptor);
  const char* arguments[] = {"python3",
                             WEXMOOR_BENCH_GENERATOR,
                             "--shape",
                             choice.shape.c_str(),
                             choice.count.c_str(),
                             path.c_str(),
                             nullptr};
  pid_t child = 0;
  int status = 1;
  if (posix_spawnp(&child, "python3", nullptr, nullptr, const_cast<char**>(arguments), environ) ==
      0) {
    waitpid(child, &status, 0);
  }
  std::optional<std::string> text;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) text = read_whole(path);
  std::remove(path.c_str());
  return text;
}

// The list every benchmark reads, loaded before any runs.
std::string& input() {
  static std::string text;
  return text;
}

// Reads or generates the list and names it in the report's context.
bool load_input(const ListChoice& choice) {
  const char* path = std::getenv("WEXMOOR_BENCH_INPUT");
  std::optional<std::string> text = path != nullptr ? read_whole(path) : generated_list(choice);
  if (!text) return false;
  input() = std::move(*text);
  const std::string size = std::to_string(input().size()) + " bytes";
  benchmark::AddCustomContext("list", path != nullptr
                                          ? std::string(path) + ", " + size
                                          : choice.count + " records of the " + choice.shape +
                                                " shape (bench/generate_ban_list.py), " + size);
  return true;
}

// The reader as a run uses it: the source read into a fresh memory plan (not
// timed, as the file read is no part of reading), then read while its chunks go
// back to the plan and the tree is built in them.
void read_documents_bench(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<wexmoor::MemoryPlan> plan(std::in_place);
    std::optional<wexmoor::ChunkedText> source(std::in_place, plan->stage_memory());
    source->reserve(text.size());
    source->append(text);
    state.ResumeTiming();
    auto documents =
        wexmoor::read_documents(source->view(), plan->stage_memory(), source->passed_input());
    source.reset();  // as the dialogue drops it once read
    if (!documents) {
      state.SkipWithError(documents.error().detail().c_str());
      return;
    }
    benchmark::DoNotOptimize(documents->data());
    // Releasing the trees is no part of reading: the program releases them
    // record by record while converting.
    state.PauseTiming();
    documents = {};
    plan.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(read_documents_bench)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap in use, large blocks that malloc maps on their own included: a mapping
// of a million records lives in one of those.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap held by the document trees, per byte of source text: the program keeps
// the trees of lists with millions of records for the whole run.
void read_documents_heap(benchmark::State& state) {
  const std::string& text = input();
  double held = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto documents = wexmoor::read_documents(text);
    const std::size_t after = heap_in_use();
    if (!documents) {
      state.SkipWithError(documents.error().detail().c_str());
      return;
    }
    held = static_cast<double>(after - before);
  }
  state.counters["heap_per_source_byte"] = held / static_cast<double>(text.size());
  state.counters["heap_MiB"] = held / (1024.0 * 1024.0);
}
BENCHMARK(read_documents_heap)->Unit(benchmark::kMillisecond)->Iterations(1);

void libyaml_events_bench(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    std::size_t events = 0;
    bool done = false;
    while (!done) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) {
        state.SkipWithError(parser.problem != nullptr ? parser.problem : "libyaml failed");
        yaml_parser_delete(&parser);
        return;
      }
      done = event.type == YAML_STREAM_END_EVENT;
      ++events;
      yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(libyaml_events_bench)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const ListChoice choice = take_list_flags(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!load_input(choice)) {
    std::fputs("reader_bench: no list: WEXMOOR_BENCH_INPUT unreadable or the generator failed\n",
               stderr);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
