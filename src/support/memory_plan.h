#pragma once
// The run's memory plan: memory a stage has finished with is what the next stage
// builds in.
//
// Memory fresh from the system costs a page fault for every page and a page the
// kernel clears first; memory the run already holds costs neither. A run's
// stages follow one another and each gives its input back as it goes: the reader
// passes the source text while it builds the tree, the conversion releases the
// tree record by record while it builds the converted list, the writer builds
// the output text once the list is complete. So the plan keeps what a stage
// gives back, in chunks of 2 MiB, and hands those out again before it maps
// fresh ones: the source text's passed chunks become the tree's, the tree's
// released chunks become the converted list's and the output text's. The kernel
// then clears little more than the run's peak, once.
//
// Against each stage mapping fresh memory (AMD EPYC, 1M records, 9 pairs 3 s
// apart): 79,000 page faults instead of 178,000, a whole run 0.94 of the time
// and 0.78 of the system time, the reader 0.92 of its time.
//
// A chunk given out again holds whatever its last owner left in it: nothing
// taken from the plan may count on zeros.
//
// The plan belongs to one run (the dialogue owns it and hands it to the
// stages); it must outlive everything built in its chunks. Not for threads.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace wexmoor {

class MemoryPlan {
 public:
  static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

  MemoryPlan() = default;
  // Gives the chunks it holds back to the system.
  ~MemoryPlan();
  MemoryPlan(const MemoryPlan&) = delete;
  MemoryPlan& operator=(const MemoryPlan&) = delete;

  // A chunk of kChunkBytes, aligned to its size: the chunk given back last (its
  // pages most likely still in the caches), else a fresh one. Throws
  // std::bad_alloc when the system has no room.
  char* take_chunk();
  // The same, placed at `address` (aligned to a chunk, inside address space the
  // caller has reserved): a chunk given back is moved there, page tables and
  // all, without a copy; a fresh one is mapped there.
  void take_chunk_at(char* address);
  // Takes a chunk back for later stages: one from take_chunk() or
  // take_chunk_at(), or a whole chunk of a PlannedText's room.
  void give_back(char* chunk) noexcept;

  // Figures for tests and benchmarks, in chunks.
  std::size_t chunks_mapped() const { return chunks_mapped_; }
  std::size_t chunks_reused() const { return chunks_reused_; }
  std::size_t chunks_held() const { return held_.size(); }
  // Counts a fresh chunk a PlannedText mapped itself.
  void count_mapped(std::size_t chunks) { chunks_mapped_ += chunks; }

 private:
  std::vector<char*> held_;
  std::size_t chunks_mapped_ = 0;
  std::size_t chunks_reused_ = 0;
};

// One chunk of a plan's, given back to it when this goes.
class PlanChunk {
 public:
  explicit PlanChunk(MemoryPlan& plan) : plan_(&plan), data_(plan.take_chunk()) {}
  ~PlanChunk() {
    if (data_ != nullptr) plan_->give_back(data_);
  }
  PlanChunk(PlanChunk&& other) noexcept
      : plan_(other.plan_), data_(std::exchange(other.data_, nullptr)) {}
  PlanChunk& operator=(PlanChunk&& other) noexcept {
    std::swap(plan_, other.plan_);
    std::swap(data_, other.data_);
    return *this;
  }
  PlanChunk(const PlanChunk&) = delete;
  PlanChunk& operator=(const PlanChunk&) = delete;

  char* data() const { return data_; }

 private:
  MemoryPlan* plan_;
  char* data_;
};

// A text in one piece, in whole chunks of a MemoryPlan laid side by side in
// address space it reserves: it grows by moving chunks in at its end, so it is
// never copied, and gives its chunks back to the plan when it goes or, chunk by
// chunk, as a reader passes them.
class PlannedText {
 public:
  PlannedText() = default;
  explicit PlannedText(MemoryPlan& plan) : plan_(&plan) {}
  ~PlannedText();
  PlannedText(PlannedText&& other) noexcept;
  PlannedText& operator=(PlannedText&& other) noexcept;
  PlannedText(const PlannedText&) = delete;
  PlannedText& operator=(const PlannedText&) = delete;

  char* data() { return room_; }
  const char* data() const { return room_; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {room_ == nullptr ? "" : room_, size_}; }
  // Bytes the text can hold without more chunks.
  std::size_t capacity() const { return mapped_ * MemoryPlan::kChunkBytes; }

  // Room for at least `bytes`, the text kept. Fresh chunks are mapped in one
  // piece when the text has none yet (a text read from a file): its pages then
  // take only the faults their first touch makes.
  void reserve(std::size_t bytes);
  // The size set to `bytes` (at most the capacity); new bytes are left as they
  // are, not cleared.
  void set_size(std::size_t bytes);
  void append(std::string_view bytes);
  // The size set to `bytes`, with room made for them; new bytes are not cleared.
  void resize(std::size_t bytes) {
    reserve(bytes);
    set_size(bytes);
  }

  // Nothing before `offset` will be read again: every whole chunk before it
  // goes back to the plan. Called often; acts once a chunk is passed.
  void give_back_before(std::size_t offset) noexcept {
    if (offset >= (given_back_ + 1) * MemoryPlan::kChunkBytes) give_back_chunks_before(offset);
  }

 private:
  void give_back_chunks_before(std::size_t offset) noexcept;
  void release() noexcept;
  void reserve_address_space(std::size_t chunks);

  MemoryPlan* plan_ = nullptr;
  char* room_ = nullptr;        // the reserved address space
  std::size_t reserved_ = 0;    // chunks of address space
  std::size_t mapped_ = 0;      // chunks in place, from the start
  std::size_t given_back_ = 0;  // chunks from the start now the plan's
  std::size_t size_ = 0;
};

}  // namespace wexmoor
