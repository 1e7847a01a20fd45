// Runs a command as GNU time -f '%e %U %S %M %R' -o FILE would, to the
// microsecond: wall, user and system seconds, peak resident KiB and minor
// faults, on one line of FILE. GNU time prints hundredths of a second, a step
// of 3 % on a run of a third of a second; the kernel keeps the times in
// microseconds, and wait4 hands them over. Plain C calls only, so that the
// image the command is started from stays smaller than any run's peak.
//
// Standard input, output and error pass through; the exit status is the
// command's, or 128 and the signal that ended it.
//
// Usage: time_run FILE COMMAND [ARGUMENT...]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

double seconds(const timeval& value) {
  return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

double now() {
  timespec value{};
  clock_gettime(CLOCK_MONOTONIC, &value);
  return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: time_run FILE COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const double started = now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("time_run: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("time_run: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("time_run: wait4");
      return 2;
    }
  }
  const double wall = now() - started;
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror("time_run: output file");
    return 2;
  }
  std::fprintf(out, "%.6f %.6f %.6f %ld %ld\n", wall, seconds(usage.ru_utime),
               seconds(usage.ru_stime), usage.ru_maxrss, usage.ru_minflt);
  if (std::fclose(out) != 0) return 2;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
