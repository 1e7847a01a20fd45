# Helpers the benchmark scripts share; sourced, not run.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# median: the median of the numbers on standard input, one per line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# column_of N: column N of each line of standard input.
column_of() { awk -v c="$1" '{ print $c }'; }

# machine_line [LOADERS MIB]: the machine a figure was taken on: CPU model,
# cores, the transparent-huge-page settings, on which the cost of fresh memory
# depends, the load average as the script starts (other work on the machine),
# and the background load of its own that the runs meet, if any.
machine_line() {
  local cpu_model load background=none
  cpu_model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  load=$(awk '{ print $1 ", " $2 ", " $3 }' /proc/loadavg)
  thp() { local f=/sys/kernel/mm/transparent_hugepage/$1; [[ -r $f ]] && sed 's/.*\[\(.*\)\].*/\1/' "$f" || echo "n/a"; }
  if ((${1:-0} > 0)); then background="$1 loaders of $2 MiB (bench/background_load.cpp)"; fi
  echo "Machine: ${cpu_model:-unknown CPU}, $(nproc) cores; transparent huge pages: enabled $(thp enabled), defrag $(thp defrag);" \
    "load average $load; background load: $background."
}

# build_tool NAME DIR: compiles bench/NAME.cpp, a helper of the runs (the timer
# time_run, the background load background_load), into DIR and prints its path.
build_tool() {
  "${CXX:-g++}" -std=c++23 -O2 -Wall -Wextra -Werror -o "$2/$1" "$bench_dir/$1.cpp"
  echo "$2/$1"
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

# check_loaders SCRIPT LOADERS MIB: ends the script unless both are whole
# numbers, MIB above zero.
check_loaders() {
  [[ $2 =~ ^[0-9]+$ && $3 =~ ^[1-9][0-9]*$ ]] && return 0
  echo "$1: --loaders takes a whole number and --loader-mib a positive one" >&2
  exit 2
}

# The background load: start_loaders LOADERS MIB DIR builds
# bench/background_load.cpp into DIR and starts LOADERS loaders of MIB MiB
# each; stop_loaders ends and reaps them. Both run in the script's own shell,
# not in a subshell, which would lose the loaders' ids; a script that starts
# them stops them from its exit trap (stop_loaders_at_exit), and a loader ends
# by itself when the script does.
loader_pids=()
start_loaders() {
  local loader index
  (($1 > 0)) || return 0
  loader=$(build_tool background_load "$3")
  for ((index = 0; index < $1; ++index)); do
    "$loader" "$2" "$index" "$$" &
    loader_pids+=("$!")
  done
}
stop_loaders() {
  local pid status
  for pid in "${loader_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    # 143: ended by the kill. Anything else: it had ended before, and the load
    # was lighter than the machine line says.
    ((status == 143)) || echo "background load: loader $pid had ended by itself (status $status)" >&2
  done
  loader_pids=()
}

# stop_loaders_at_exit DIR: at the script's end, on an error and on HUP, INT or
# TERM, stops the loaders and removes the work folder DIR.
stop_loaders_at_exit() {
  work_dir_at_exit=$1
  trap 'stop_loaders; rm -rf "$work_dir_at_exit"' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
