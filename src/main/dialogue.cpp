#include "main/dialogue.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diagnostics/fatal_report.h"
#include "diagnostics/text_forms.h"
#include "documents/nodes/ordered_mapping.h"
#include "documents/reader.h"
#include "documents/writer.h"
#include "main/console/console.h"
#include "main/conversion.h"
#include "main/store/file_store.h"
#include "support/memory_plan.h"

namespace wexmoor {

namespace {

constexpr std::string_view kUnparsablePath = "Unable to parse this path.";
constexpr std::string_view kOutOfMemory = "Ran out of memory";
constexpr const char* kOutputPath = "./indefbans.yml";

void request_full_traces() {
  if (::setenv(kTraceStyleVariable, "full", 1) != 0) {
    const auto error = IoError::system(errno);
    fatal_report("failed to set environment variable `" + quoted(kTraceStyleVariable) + "` to `" +
                 quoted("full") + "`: " + error.text());
  }
}

void greet(ConsoleOutput& out) {
  out.write_line(
      "Welcome to Wexmoor. This program converts Corvantis indefinite bans to Ostrel's format.");
  out.write_line("Path to Corvantis indefinite bans YAML file:");
}

std::string read_answer(ConsoleInput& in) {
  auto answer = in.read_line();
  if (!answer) fatal_report(kUnparsablePath, answer.error().detail());
  return std::move(*answer);
}

// Removes every non-overlapping occurrence of `pattern`, scanning left to right.
void remove_all(std::string& text, std::string_view pattern) {
  std::size_t kept = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, pattern.size(), pattern) == 0) {
      at += pattern.size();
    } else {
      text[kept++] = text[at++];
    }
  }
  text.resize(kept);
}

// Line feeds, then backslash-n pairs, then carriage returns; nothing else changes.
void normalise_answer(std::string& path) {
  remove_all(path, "\n");
  remove_all(path, "\\n");
  remove_all(path, "\r");
}

// The first answer names a path relative to the working directory unless it is
// absolute; answers at a retry are taken as they are.
std::string ask_first_path(ConsoleInput& in) {
  std::string path = read_answer(in);
  if (path.empty() || path.front() != '/') path.insert(0, "./");
  normalise_answer(path);
  return path;
}

void ask_until_path_exists(std::string& path, ConsoleInput& in, ConsoleOutput& out) {
  bool input_ended = false;
  while (!path_exists(path)) {
    out.write_line("Unable to find " + quoted(path) + ", please provide a valid path.");
    // Only end of input gives an empty answer, and asking again would never end.
    if (input_ended) fatal_report("No valid path was given before the input ended");
    path = read_answer(in);
    input_ended = path.empty();
    normalise_answer(path);
  }
}

ChunkedText read_source(const std::string& path, MemoryPlan& plan) {
  auto text = read_text_file(path, plan.stage_memory());
  if (!text) {
    fatal_report("Unable to read this file! Perhaps it's corrupt or the file was not found.",
                 text.error().detail());
  }
  return std::move(*text);
}

std::vector<Node> parse_source(ChunkedText source, MemoryPlan& plan) {
  auto documents = read_documents(source.view(), plan.stage_memory(), source.passed_input());
  if (!documents)
    fatal_report("This file couldn't be loaded as a YAML", documents.error().detail());
  if (documents->empty() || documents->front().as_mapping() == nullptr) {
    fatal_report("Unable to load everything into a hash");
  }
  return std::move(*documents);
}

ChunkedText serialize(ConvertedBanList& bans, MemoryPlan& plan) {
  auto text = serialize_ban_list(bans, plan.stage_memory(), bans.passed_records());
  if (!text) fatal_report("Unable to convert to string", text.error().detail);
  return std::move(*text);
}

void echo_and_store(std::string_view output, ConsoleOutput& out) {
  out.write_quoted_line(output);
  std::string_view stored = output;
  if (stored.starts_with("---\n")) stored.remove_prefix(4);
  out.write_quoted_line(stored);
  if (auto written = store_text_file(kOutputPath, stored); !written) {
    fatal_report("Unable to write to file", written.error().detail());
  }
}

void wait_for_key(ConsoleInput& in, ConsoleOutput& out) {
  out.write_line("Press any key to continue...");
  if (auto key = in.read_key(); !key) {
    fatal_report("Unable to read the final key press", key.error().detail());
  }
}

// Reading, parsing and converting: the source text, its documents, the converted
// list. Each stage gives its input back as it goes: the reader the source text it
// has passed, the conversion each record of the tree once converted; the plan
// hands what went back to the stage that builds next. So a list of millions of
// records never holds two large stages whole in memory at once, and builds each
// in memory the run already holds.
ConvertedBanList read_and_convert(const std::string& path, MemoryPlan& plan, ConsoleOutput& out) {
  ConvertedBanList bans;
  {
    std::vector<Node> documents = parse_source(read_source(path, plan), plan);
    bans = convert_ban_list(std::move(*documents.front().as_mapping()), out, plan.stage_memory());
  }
  return bans;
}

// Serialising; the writer gives the converted list's chunks back to the plan as
// it passes their records, for the output text to take, and the rest goes once
// the output text is written.
ChunkedText serialize_and_release(ConvertedBanList&& bans, MemoryPlan& plan) {
  ChunkedText output = serialize(bans, plan);
  bans = ConvertedBanList();
  return output;
}

// A whole run, a call for each step: full traces, the greeting, the path asked
// for until it exists, reading, parsing and converting, serialising, the echo and
// the store, the closing key. The memory plan comes first, so that it goes last:
// everything built in its chunks is gone before it.
void run_steps() {
  request_full_traces();
  MemoryPlan plan;
  ConsoleOutput out;
  ConsoleInput in;
  greet(out);
  std::string path = ask_first_path(in);
  ask_until_path_exists(path, in, out);
  ConvertedBanList bans = read_and_convert(path, plan, out);
  const ChunkedText output = serialize_and_release(std::move(bans), plan);
  echo_and_store(output.view(), out);
  wait_for_key(in, out);
}

}  // namespace

void run_dialogue() {
  // Running out of memory ends the run like any other failure: with its report,
  // after unwinding has given back what the steps held, the old output untouched.
  // No room is set aside for the report: under an address-space limit room held
  // back is room the run lacks, and the report finds what unwinding gave back.
  // Holding 64 MiB made a 100,000-record list that completes from 56 MiB fail
  // from 72 to 119 MiB (1,000,000 records: from 514 to 577 MiB), and at no
  // limit did its report name a frame that the report without it leaves
  // unnamed (every limit from 10 to 130 MiB; 20 to 600 MiB for 1M).
  try {
    run_steps();
  } catch (const std::bad_alloc&) {
    fatal_report(kOutOfMemory);
  } catch (const std::length_error& error) {
    fatal_report(kOutOfMemory, quoted(error.what()));
  }
}

}  // namespace wexmoor
