// Reading a generated ban list with our reader, beside libyaml's event parser
// walking the same text. Set WEXMOOR_BENCH_INPUT to a file written by
// bench/generate_ban_list.py.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <yaml.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "documents/reader.h"
#include "support/chunked_text.h"
#include "support/memory_plan.h"

namespace {

std::optional<std::string> bench_input() {
  const char* path = std::getenv("WEXMOOR_BENCH_INPUT");
  if (path == nullptr) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

const std::optional<std::string>& input() {
  static const std::optional<std::string> text = bench_input();
  return text;
}

bool skip_without_input(benchmark::State& state) {
  if (input()) return false;
  state.SkipWithError("set WEXMOOR_BENCH_INPUT to a file from bench/generate_ban_list.py");
  return true;
}

// The reader as a run uses it: the source read into a fresh memory plan (not
// timed, as the file read is no part of reading), then read while its chunks go
// back to the plan and the tree is built in them.
void read_documents_bench(benchmark::State& state) {
  if (skip_without_input(state)) return;
  const std::string& text = *input();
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
  if (skip_without_input(state)) return;
  const std::string& text = *input();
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
  if (skip_without_input(state)) return;
  const std::string& text = *input();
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
