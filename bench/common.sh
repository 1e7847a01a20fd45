# Helpers the benchmark scripts share; sourced, not run.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# median: the median of the numbers on standard input, one per line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# column_of N: column N of each line of standard input.
column_of() { awk -v c="$1" '{ print $c }'; }

# machine_line: the machine a figure was taken on: CPU model, cores, the
# transparent-huge-page settings, on which the cost of fresh memory depends,
# and the load average as the script starts (other work on the machine).
machine_line() {
  local cpu_model load
  cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  load=$(awk '{ print $1 ", " $2 ", " $3 }' /proc/loadavg)
  thp() { local f=/sys/kernel/mm/transparent_hugepage/$1; [[ -r $f ]] && sed 's/.*\[\(.*\)\].*/\1/' "$f" || echo "n/a"; }
  echo "Machine: ${cpu_model:-unknown CPU}, $(nproc) cores; transparent huge pages: enabled $(thp enabled), defrag $(thp defrag);" \
    "load average $load."
}

# build_timer DIR: compiles bench/time_run.cpp, the runs' timer, into DIR and
# prints its path.
build_timer() {
  "${CXX:-g++}" -std=c++23 -O2 -Wall -Wextra -Werror -o "$1/time_run" "$bench_dir/time_run.cpp"
  echo "$1/time_run"
}

# build_with_benchmarks DIR TARGET...: configures DIR with the benchmarks preset
# of CMakePresets.json and builds the targets; the build's output is shown only
# when it fails.
build_with_benchmarks() {
  local build=$1
  shift
  # shellcheck source=scripts/quietly.sh
  source "$bench_dir/../scripts/quietly.sh"
  quietly cmake --preset benchmarks -S "$bench_dir/.." -B "$build"
  quietly cmake --build "$build" --target "$@"
}

# generate_list SHAPE COUNT PATH: writes a list of COUNT records of SHAPE.
generate_list() {
  python3 "$bench_dir/generate_ban_list.py" --shape "$1" "$2" "$3"
}

# check_shape SCRIPT SHAPE: ends the script when the generator has no such shape.
check_shape() {
  local shapes
  shapes=$(python3 "$bench_dir/generate_ban_list.py" --list-shapes)
  grep -qxF -- "$2" <<<"$shapes" && return 0
  echo "$1: no shape '$2'; the shapes: $(paste -sd ' ' <<<"$shapes")" >&2
  exit 2
}
