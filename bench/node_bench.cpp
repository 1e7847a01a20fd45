// The document node model under the loads of a run: building record trees the
// way the reader does, the conversion's walk over a large mapping, and mappings
// that get many repeated keys, and keys put into one large mapping with and
// without their index slots fetched ahead.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "documents/nodes/node.h"
#include "documents/nodes/ordered_mapping.h"

namespace {

using wexmoor::Node;
using wexmoor::OrderedMapping;

Node record(std::int64_t index) {
  OrderedMapping fields;
  fields.insert(Node::string("uuid"),
                Node::string("0f8c2e6a-1b2d-4c3e-9f4a-" + std::to_string(100000000000 + index)));
  std::vector<Node> ips;
  ips.push_back(Node::string("203.0.113." + std::to_string(index % 250)));
  ips.push_back(Node::string("198.51.100." + std::to_string(index % 200)));
  fields.insert(Node::string("ips"), Node::array(std::move(ips)));
  fields.insert(Node::string("reason"), Node::string("spam and advertising in chat"));
  return Node::hash(std::move(fields));
}

Node user(std::int64_t index) {
  return index % 10 == 0 ? Node::integer(index) : Node::string("user_" + std::to_string(index));
}

Node ban_list(std::int64_t count) {
  OrderedMapping records;
  for (std::int64_t i = 0; i < count; ++i) records.insert(user(i), record(i));
  return Node::hash(std::move(records));
}

void build_ban_list(benchmark::State& state) {
  double held = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    Node list = ban_list(state.range(0));
    held = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["heap_bytes_per_record"] = held / static_cast<double>(state.range(0));
}
BENCHMARK(build_ban_list)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion: every key by position, its record by lookup, three fields.
void walk_ban_list(benchmark::State& state) {
  const Node list = ban_list(state.range(0));
  const OrderedMapping& records = *list.as_mapping();
  const Node uuid = Node::string("uuid");
  const Node ips = Node::string("ips");
  const Node reason = Node::string("reason");
  for (auto _ : state) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < records.count(); ++i) {
      const OrderedMapping& fields = *records.lookup(records.key_at(i))->as_mapping();
      found += fields.has_key(uuid) + fields.has_key(ips) + fields.has_key(reason);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(walk_ban_list)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every insert after the first round repeats a key, so entries keep moving to
// the end; then one walk in order.
void repeated_keys(benchmark::State& state) {
  const std::int64_t keys = state.range(0);
  for (auto _ : state) {
    OrderedMapping mapping;
    for (std::int64_t step = 0; step < keys * 8; ++step) {
      mapping.insert(Node::integer((step * 7919) % keys), Node::integer(step));
    }
    std::int64_t sum = 0;
    for (const auto& entry : mapping) sum += entry.value.integer_value();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * keys * 8);
}
BENCHMARK(repeated_keys)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A million new keys into one mapping, as the reader puts a list's records in:
// with each key's index slot fetched when the key arrives, some keys before its
// insert (as the reader does while it reads the record), and without. The two
// side by side show what the fetch is worth; equal times mean it stopped working.
std::vector<Node> distinct_keys(std::int64_t count) {
  std::vector<Node> keys;
  keys.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) keys.push_back(user(i * 7 + 3));
  return keys;
}

void insert_keys(benchmark::State& state) {
  const std::vector<Node> keys = distinct_keys(state.range(0));
  for (auto _ : state) {
    OrderedMapping mapping;
    for (const Node& key : keys) mapping.insert(key, Node::integer(1));
    benchmark::DoNotOptimize(mapping);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(insert_keys)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void insert_keys_slots_fetched_ahead(benchmark::State& state) {
  const std::vector<Node> keys = distinct_keys(state.range(0));
  constexpr std::size_t kAhead = 8;
  for (auto _ : state) {
    OrderedMapping mapping;
    std::array<std::optional<std::uint64_t>, kAhead> hashes{};
    for (std::size_t i = 0; i < keys.size() + kAhead; ++i) {
      if (i >= kAhead) {
        const std::size_t at = i - kAhead;
        mapping.insert(keys[at], Node::integer(1), hashes[at % kAhead]);
      }
      if (i < keys.size()) hashes[i % kAhead] = mapping.prefetch_slot(keys[i]);
    }
    benchmark::DoNotOptimize(mapping);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(insert_keys_slots_fetched_ahead)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void copy_ban_list(benchmark::State& state) {
  const Node list = ban_list(state.range(0));
  for (auto _ : state) {
    Node copy = list;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(copy_ban_list)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
