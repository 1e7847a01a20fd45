// Writing a generated converted ban list of a million records with
// serialize_ban_list, beside a bare libyaml emitter fed the same events with the
// styles decided beforehand: the difference is the writer's own share. And the
// quoted form of the written text, as the console echoes it.

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/text_forms.h"
#include "documents/converted_ban_list.h"
#include "documents/writer.h"
#include "documents/writing/requested_style.h"
#include "helpers/record_maps.h"

namespace {

using wexmoor::ConvertedBanList;
using wexmoor::test_helpers::List;
using wexmoor::test_helpers::push_record;
using wexmoor::test_helpers::RecordMap;
using wexmoor::test_helpers::Text;

constexpr std::size_t kRecordCount = 1'000'000;

// One engine feeds every draw, so a record depends on all the draws before it: adding, removing or
// reordering a single chance or pick changes the rest of the list, and timings no longer compare
// with earlier runs.
class BanListGenerator {
 public:
  ConvertedBanList generate(std::size_t count) {
    ConvertedBanList bans;
    for (std::size_t index = 0; index < count; ++index) push_record(bans, record(index));
    return bans;
  }

 private:
  // Users are always present, while the other fields are left out at random, so the records differ
  // in their number of fields. The fields are put in a fixed order, and the draws follow that
  // order.
  RecordMap record(std::size_t index) {
    RecordMap map;
    map.put("users", List{{user_name(index)}});
    if (chance(0.8)) map.put("uuids", List{{uuid()}});
    if (chance(0.9)) {
      List ips;
      // The count runs from 0 to 3 and the field is put even at 0, so some records carry an empty
      // list.
      const int count = static_cast<int>(random_() % 4);
      for (int i = 0; i < count; ++i) ips.items.push_back(chance(0.8) ? ipv4() : ipv6());
      map.put("ips", std::move(ips));
    }
    if (chance(0.85)) map.put("reason", Text{reason()});
    return map;
  }

  bool chance(double probability) {
    return std::uniform_real_distribution<double>(0, 1)(random_) < probability;
  }
  template <std::size_t N>
  const char* pick(const char* const (&choices)[N]) {
    return choices[random_() % N];
  }

  std::string user_name(std::size_t index) {
    // Index 5 gives "10000005": a text of digits alone, which would read back as a number if
    // written plain. Adding the index keeps these names distinct, whereas names made of syllables
    // may repeat.
    if (chance(0.08)) return std::to_string(10'000'000 + index);  // came from an integer key
    static constexpr const char* kSyllables[] = {"ka",  "ro", "mi",  "zed", "lu",  "var", "to",
                                                 "shi", "en", "qua", "bel", "dor", "ix",  "ny"};
    std::string name;
    const int syllables = 1 + static_cast<int>(random_() % 3);
    for (int i = 0; i < syllables; ++i) name += pick(kSyllables);
    if (chance(0.4)) name += std::to_string(random_() % 1000);
    return name;
  }

  std::string uuid() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 32; ++i) {
      // Hyphens go in before digits 8, 12, 16 and 20, giving groups of 8, 4, 4, 4 and 12 digits,
      // 36 characters in all.
      if (i == 8 || i == 12 || i == 16 || i == 20) text += '-';
      text += kHex[random_() % 16];
    }
    return text;
  }

  std::string ipv4() {
    std::string text;
    for (int i = 0; i < 4; ++i) {
      if (i != 0) text += '.';
      text += std::to_string(random_() % 256);
    }
    return text;
  }

  std::string ipv6() { return "2001:db8::" + std::to_string(random_() % 10000); }

  std::string reason() {
    // Some of these can't stand as plain YAML: ": " would start a mapping value, a leading "- " a
    // list item, and "true" would read as a truth value. The line break, the tab, the quotes and
    // the non-ASCII texts exercise escaping and character checks.
    static constexpr const char* kReasons[] = {
        "spam",
        "griefing",
        "Abuse: repeated offence",
        "fly hacks",
        "x-ray",
        "ban evasion",
        "Beleidigung im Chat – wiederholt",
        "荒らし行為 (スパム)",
        "spam 🚫 links",
        "line one\nline two",
        "said \"hi\" 100 times",
        "true",
        "- listed twice",
        "duping\tand scamming",
    };
    return pick(kReasons);
  }

  std::mt19937_64 random_{20261215};
};

// Built on the first call and shared by the benchmarks. They reach it before their timed loops, so
// generating the records isn't measured.
const ConvertedBanList& ban_list() {
  static const ConvertedBanList bans = BanListGenerator().generate(kRecordCount);
  return bans;
}

void serialize_ban_list_bench(benchmark::State& state) {
  const ConvertedBanList& bans = ban_list();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The result lives for one iteration, so releasing its memory is timed along with the writing.
    auto output = wexmoor::serialize_ban_list(bans);
    if (!output) {
      state.SkipWithError(output.error().detail.c_str());
      return;
    }
    bytes = output->size();
    benchmark::DoNotOptimize(output->data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bans.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(serialize_ban_list_bench)->Unit(benchmark::kMillisecond);

// The quoted form of the written list, in pieces of 256 KiB into one reused
// line, as the console's echo makes it.
void quoted_echo_bench(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count; the list is written only once, outside the timed loop.
  static const std::string written = [] {
    auto output = wexmoor::serialize_ban_list(ban_list());
    return output ? std::string(output->view()) : std::string();
  }();
  constexpr std::size_t kPieceBytes = std::size_t{1} << 18;
  std::string line;
  for (auto _ : state) {
    std::size_t at = 0;
    while (at < written.size()) {
      std::size_t end = std::min(written.size(), at + kPieceBytes);
      // Moves the cut past UTF-8 continuation bytes (binary 10xxxxxx), so that no character is
      // split between two pieces. If a three-byte character starts one byte before the cut, end
      // advances by two, and the next piece begins at a lead byte.
      while (end < written.size() && (static_cast<unsigned char>(written[end]) & 0xC0) == 0x80) {
        ++end;
      }
      line.clear();
      wexmoor::append_quoted_inner(line, std::string_view(written).substr(at, end - at));
      benchmark::DoNotOptimize(line.data());
      at = end;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written.size()));
}
BENCHMARK(quoted_echo_bench)->Unit(benchmark::kMillisecond);

// The bare run: libyaml alone, with every requested style known in advance.
class BareEmitter {
 public:
  explicit BareEmitter(const std::vector<yaml_scalar_style_t>& styles) : styles_(styles) {
    yaml_emitter_initialize(&emitter_);
    yaml_emitter_set_unicode(&emitter_, 1);
    // A negative width means no limit, so libyaml doesn't fold long scalars over several lines.
    yaml_emitter_set_width(&emitter_, -1);
    yaml_emitter_set_output(&emitter_, &append, &output_);
  }
  ~BareEmitter() { yaml_emitter_delete(&emitter_); }
  // The emitter holds the address of this object's output_ and owns buffers that the destructor
  // frees. A copy would write into the other object's string and free the same buffers again.
  BareEmitter(const BareEmitter&) = delete;
  BareEmitter& operator=(const BareEmitter&) = delete;

  // Serves for one run per object, since a second stream start would be refused. No stream end is
  // sent: the document end already makes libyaml flush its buffer into output_.
  bool run(const ConvertedBanList& bans) {
    output_.reserve(128);
    yaml_event_t event;
    if (!(yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING) && emit(event))) {
      return false;
    }
    if (!(yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1) &&
          emit(event) && start_mapping())) {
      return false;
    }
    // Steps through styles_ in the order requested_styles filled it: the field name, then its
    // texts. A record with one user, a reason and three addresses takes 3 + 1 + 1 + 3 = 8 styles;
    // an empty list takes one, for its name.
    std::size_t next_style = 0;
    for (std::size_t index = 0; index < bans.size(); ++index) {
      // The index key is always plain and takes no entry from styles_, just as requested_styles
      // adds none for it.
      if (!(scalar(std::to_string(index), YAML_PLAIN_SCALAR_STYLE) && start_mapping())) {
        return false;
      }
      for (const wexmoor::FieldView field : bans.fields(index)) {
        if (!scalar(field.name, styles_[next_style++])) return false;
        if (field.shape == wexmoor::FieldShape::OneText) {
          if (!scalar(field.texts.front(), styles_[next_style++])) return false;
          continue;
        }
        if (!(yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1,
                                                   YAML_ANY_SEQUENCE_STYLE) &&
              emit(event))) {
          return false;
        }
        for (const std::string_view item : field.texts) {
          if (!scalar(item, styles_[next_style++])) return false;
        }
        if (!(yaml_sequence_end_event_initialize(&event) && emit(event))) return false;
      }
      if (!end_mapping()) return false;
    }
    return end_mapping() && yaml_document_end_event_initialize(&event, 1) && emit(event);
  }

  std::size_t output_size() const { return output_.size(); }

 private:
  // Returning 1 tells libyaml the bytes were taken; 0 would make the emit call fail.
  static int append(void* output, unsigned char* bytes, size_t size) {
    static_cast<std::string*>(output)->append(reinterpret_cast<const char*>(bytes), size);
    return 1;
  }
  // libyaml takes over the event and destroys it even on failure, so callers don't delete it.
  bool emit(yaml_event_t& event) { return yaml_emitter_emit(&emitter_, &event) != 0; }
  bool scalar(std::string_view text, yaml_scalar_style_t style) {
    yaml_event_t event;
    // The length is passed because a string_view need not end in a NUL. Both implicit flags are
    // set, as libyaml refuses a scalar that has neither a tag nor a fitting flag.
    return yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                        reinterpret_cast<const yaml_char_t*>(text.data()),
                                        static_cast<int>(text.size()), 1, 1, style) &&
           emit(event);
  }
  bool start_mapping() {
    yaml_event_t event;
    return yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1,
                                               YAML_ANY_MAPPING_STYLE) &&
           emit(event);
  }
  bool end_mapping() {
    yaml_event_t event;
    return yaml_mapping_end_event_initialize(&event) && emit(event);
  }

  // Held by reference and indexed without a bounds check: the vector must outlive the emitter and
  // come from the same ban list that run is given.
  const std::vector<yaml_scalar_style_t>& styles_;
  yaml_emitter_t emitter_;
  std::string output_;
};

std::vector<yaml_scalar_style_t> requested_styles(const ConvertedBanList& bans) {
  std::vector<yaml_scalar_style_t> styles;
  const auto add = [&](std::string_view text) {
    // The cast carries the number over unchanged, so the writer's style values must agree with
    // libyaml's.
    styles.push_back(static_cast<yaml_scalar_style_t>(wexmoor::requested_style(text)));
  };
  // Must visit fields and texts exactly as BareEmitter::run does; a change to one loop needs the
  // same change in the other, or later scalars get the wrong styles.
  for (std::size_t index = 0; index < bans.size(); ++index) {
    for (const wexmoor::FieldView field : bans.fields(index)) {
      add(field.name);
      for (const std::string_view text : field.texts) add(text);
    }
  }
  return styles;
}

void bare_libyaml_emitter_bench(benchmark::State& state) {
  const ConvertedBanList& bans = ban_list();
  // Worked out before the loop, which keeps the cost of choosing styles out of the bare time.
  const std::vector<yaml_scalar_style_t> styles = requested_styles(bans);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh emitter for each iteration, so its setup, the growth of its string and its release
    // are timed too.
    BareEmitter emitter(styles);
    if (!emitter.run(bans)) {
      state.SkipWithError("libyaml refused an event");
      return;
    }
    bytes = emitter.output_size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bans.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(bare_libyaml_emitter_bench)->Unit(benchmark::kMillisecond);

}  // namespace
