// A background load for the whole-run benchmarks, as a compiler's heap makes
// one: pieces of 4 KiB to 2 MiB, each mapped on its own, mostly small and now
// and then large, until they hold MIB MiB; every page touched, then all of it
// given back, and again, until the process is told to stop. Each round asks
// the kernel for fresh pages and hands them back, which is what other builds
// on the machine do to the page allocator a run of ours meets.
// bench/run-whole and bench/run-compare start these beside their runs
// (--loaders N) and stop them at the end.
//
// Ends on SIGTERM, and at once when the process PARENT ends, so that a
// benchmark ended by force leaves none running.
//
// Usage: background_load MIB SEED PARENT

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kPageBytes = 4096;
constexpr double kLargestPiecePages = 512;  // 2 MiB

struct Piece {
  char* bytes;
  std::size_t size;
};

// Sizes spread evenly on a log scale, 4 KiB as likely as the range from 1 MiB
// to 2 MiB: a heap's many small blocks and its few large ones.
std::size_t piece_pages(std::mt19937_64& random) {
  std::uniform_real_distribution<double> exponent(0.0, std::log2(kLargestPiecePages + 1));
  return static_cast<std::size_t>(std::exp2(exponent(random)));
}

Piece map_and_touch(std::size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    std::perror("background_load: mmap");
    std::exit(1);
  }
  auto* bytes = static_cast<volatile char*>(mapped);
  for (std::size_t at = 0; at < size; at += kPageBytes) bytes[at] = 1;
  return {static_cast<char*>(mapped), size};
}

void one_round(std::size_t total, std::mt19937_64& random, std::vector<Piece>& pieces) {
  for (std::size_t held = 0; held < total;) {
    const std::size_t size = std::min(piece_pages(random) * kPageBytes, total - held);
    pieces.push_back(map_and_touch(size));
    held += size;
  }
  for (const Piece& piece : pieces) munmap(piece.bytes, piece.size);
  pieces.clear();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: background_load MIB SEED PARENT\n", stderr);
    return 2;
  }
  const long mib = std::strtol(argv[1], nullptr, 10);
  const auto parent = static_cast<pid_t>(std::strtol(argv[3], nullptr, 10));
  if (mib <= 0 || parent <= 0) {
    std::fputs("background_load: MIB and PARENT are positive numbers\n", stderr);
    return 2;
  }
  // Asked before the check: a parent that ended in between is seen by it.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) return 1;
  std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));
  std::vector<Piece> pieces;
  const std::size_t total = static_cast<std::size_t>(mib) << 20;
  for (;;) one_round(total, random, pieces);
}
