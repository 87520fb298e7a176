# shellcheck shell=bash
# Sourced by bench/run.sh (the host rows) and bench/run-in-wine.sh (the Wine
# rows): how one side's three commands are timed and their memory measured.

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
  # Rounds alternate the order of the three, so that a change in the load of
  # the machine during the run weighs on each of them alike. The pause lets
  # the companion started by the previous run finish, so it does not compete
  # with the next run for the cores.
  local names=("$side launcher" "$side floor spawner" "$side companion direct")
  local round order i
  for ((round = 1; round <= rounds; round++)); do
    order=(0 1 2)
    ((round % 2 == 0)) && order=(2 1 0)
    local arguments=()
    for i in "${order[@]}"; do arguments+=(-n "${names[i]}" "${commands[i]}"); done
    hyperfine -N --style basic --warmup 3 --runs "$runs" \
      --prepare "sleep $pause" --export-json "$out/$side-$round.json" \
      "${arguments[@]}"
  done
}
