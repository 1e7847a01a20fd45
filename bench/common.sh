# Helpers the whole-run benchmarks share; sourced, not run.

# median: the median of the numbers on standard input, one per line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# column_of N: column N of each line of standard input.
column_of() { awk -v c="$1" '{ print $c }'; }

# machine_line: the machine a figure was taken on: CPU model, cores and the
# transparent-huge-page settings, on which the cost of fresh memory depends.
machine_line() {
  local cpu_model
  cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  thp() { local f=/sys/kernel/mm/transparent_hugepage/$1; [[ -r $f ]] && sed 's/.*\[\(.*\)\].*/\1/' "$f" || echo "n/a"; }
  echo "Machine: ${cpu_model:-unknown CPU}, $(nproc) cores; transparent huge pages: enabled $(thp enabled), defrag $(thp defrag)."
}

# build_timer DIR: compiles bench/time_run.cpp, the runs' timer, into DIR and
# prints its path.
build_timer() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  "${CXX:-g++}" -std=c++23 -O2 -Wall -Wextra -Werror -o "$1/time_run" "$root/bench/time_run.cpp"
  echo "$1/time_run"
}

# build_with_benchmarks DIR TARGET...: configures DIR with the benchmarks preset
# of CMakePresets.json and builds the targets; the build's output is shown only
# when it fails.
build_with_benchmarks() {
  local root build=$1
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  # shellcheck source=scripts/quietly.sh
  source "$root/scripts/quietly.sh"
  quietly cmake --preset benchmarks -S "$root" -B "$build"
  quietly cmake --build "$build" --target "$@"
}
