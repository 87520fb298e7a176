# shellcheck shell=bash
# Sourced by bench/run.sh (the host rows), bench/run-in-wine.sh (the Wine
# rows) and bench/compare-in-wine.sh: how commands are timed side by side and
# their memory measured, and the tools that needs.

# Ends the script with a word on what to install when a tool is missing.
require_bench_tools() {
  local tool
  for tool in hyperfine /usr/bin/time x86_64-w64-mingw32-gcc; do
    command -v "$tool" >/dev/null || {
      echo "$tool is missing: run scripts/install-deps.sh bench" >&2
      exit 2
    }
  done
}

# Peak resident memory of one run of a command, in KiB (the largest of three).
peak_kib() {
  local i kib peak=0
  for i in 1 2 3; do
    kib=$(/usr/bin/time -v "$@" 2>&1 >/dev/null |
      sed -n 's/^\s*Maximum resident set size (kbytes): //p')
    ((kib > peak)) && peak=$kib
    sleep 0.2
  done
  echo "$peak"
}

# measure OUT SIDE PREPARE_SECONDS ROUNDS RUNS LAUNCHER_CMD... -- FLOOR_CMD...
#         -- DIRECT_CMD...
# Times the three with hyperfine (no shell in between) into OUT/SIDE-ROUND.json,
# ROUNDS rounds of RUNS runs each, and their peak memory into OUT/SIDE.mem.
# Every argument is single-quoted for hyperfine, so Windows paths keep their
# backslashes.
measure() {
  local out=$1 side=$2 pause=$3 rounds=$4 runs=$5; shift 5
  local commands=() current=() arg quoted
  for arg in "$@" --; do
    if [[ $arg == -- ]]; then
      printf -v quoted "'%s' " "${current[@]}"
      commands+=("$quoted")
      peak_kib "${current[@]}" >>"$out/$side.mem"
      current=()
    else
      current+=("$arg")
    fi
  done
  time_rounds "$out" "$side" "$pause" "$rounds" "$runs" null \
    "$side launcher" "${commands[0]}" \
    "$side floor spawner" "${commands[1]}" \
    "$side companion direct" "${commands[2]}"
}

# time_rounds OUT PREFIX PAUSE ROUNDS RUNS OUTPUT NAME COMMAND [NAME COMMAND]...
# Times each COMMAND (quoted for hyperfine, run with no shell in between)
# under its NAME into OUT/PREFIX-ROUND.json, ROUNDS rounds of RUNS runs each.
# Even rounds take the commands in the reverse order, so that a change in the
# load of the machine during the run weighs on each of them alike. The pause
# of PAUSE seconds lets the companion started by the previous run finish, so
# it does not compete with the next run for the cores. A run that fails is
# kept (its exit code is in the JSON) instead of ending the benchmark. OUTPUT
# is hyperfine's --output: null, or inherit to pass on what the commands
# write.
time_rounds() {
  local out=$1 prefix=$2 pause=$3 rounds=$4 runs=$5 output=$6
  shift 6
  local pairs=("$@") count=$(($# / 2)) round i k
  for ((round = 1; round <= rounds; round++)); do
    local arguments=()
    for ((i = 0; i < count; i++)); do
      k=$i
      ((round % 2 == 0)) && k=$((count - 1 - i))
      arguments+=(-n "${pairs[2 * k]}" "${pairs[2 * k + 1]}")
    done
    hyperfine -N --style basic --warmup 3 --runs "$runs" \
      --prepare "sleep $pause" --ignore-failure --output "$output" \
      --export-json "$out/$prefix-$round.json" "${arguments[@]}"
  done
}
