#!/usr/bin/env bash
# bench/run.sh — what starting the companion costs, side by side in one run.
#
# Under Wine (one fresh prefix, one wineserver) and on the Linux host, three
# rows each: the launcher starting the companion from a link; the floor, a
# minimal spawner (bench/spawner.c) that starts the same companion with the
# same start settings and does nothing else; and the companion started
# directly. Under Wine the companion is the probe of the Wine test suite;
# on the host a tiny native program (bench/companion.c). Then the .exe's size
# and the DLLs it imports. Prints medians and the ratios launcher/floor and
# launcher/direct against the budgets. Not a test: nothing here fails a build.
#
# Environment: BENCH_ROUNDS (default 4) rounds of BENCH_RUNS (default 15) runs
# of each command, WIN_BUILD (Windows build tree, default
# build/windows), HOST_BUILD (default build/bench-host: an optimised host
# build without sanitizers, so that the host row times the launcher and not
# AddressSanitizer's start-up).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${BENCH_ROUNDS:-4}
runs=${BENCH_RUNS:-15}

# windows_path and percent_encode.
. "$root/tests/wine/link-text.sh"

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

# measure SIDE PREPARE_SECONDS LAUNCHER_CMD... -- FLOOR_CMD... -- DIRECT_CMD...
# Times the three with hyperfine (no shell in between) into $out/SIDE.json
# and their peak memory into $out/SIDE.mem. Every argument is single-quoted
# for hyperfine, so Windows paths keep their backslashes.
measure() {
  local side=$1 pause=$2; shift 2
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

wine_half() {
  . "$root/tests/wine/wine-env.sh"
  orvex_find_wine
  local app=$work/wine-app
  local link
  link="orvex://open?dir=$(percent_encode "$(windows_path "$app")")"
  measure wine 0.3 \
    "$ORVEX_WINE" "$work/wine-bin/orvex-launcher.exe" "$link" -- \
    "$ORVEX_WINE" "$work/wine-bin/spawner.exe" "$(windows_path "$app")" \
    "$(windows_path "$app/corvane-desk.exe")" -- \
    "$ORVEX_WINE" "$app/corvane-desk.exe"
}

if [[ "${1:-}" == --wine-half ]]; then
  work=$2 out=$3
  wine_half
  exit 0
fi

cd "$root"
scripts/install-deps.sh bench

win_build=$(realpath -m "${WIN_BUILD:-build/windows}")
host_build=$(realpath -m "${HOST_BUILD:-build/bench-host}")
out=$root/build/bench
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.mem

echo "== building"
[[ -f "$win_build/CMakeCache.txt" ]] || cmake --preset windows -B "$win_build"
cmake --build "$win_build" --target orvex-launcher orvex_wine_probe
if [[ ! -f "$host_build/CMakeCache.txt" ]]; then
  cmake -S . -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DORVEX_SANITIZE=OFF -DORVEX_BUILD_TESTS=OFF
fi
cmake --build "$host_build" --target orvex-launcher
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -municode -o "$out/spawner.exe" bench/spawner.c
cc -O2 -Wall -Wextra -o "$out/spawner" bench/spawner.c
cc -O2 -Wall -Wextra -o "$out/companion" bench/companion.c

work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/wine-bin" "$work/wine-app" "$work/host-app"
cp "$win_build/orvex-launcher.exe" "$out/spawner.exe" "$work/wine-bin/"
cp "$win_build/tests/wine/orvex_wine_probe.exe" "$work/wine-app/corvane-desk.exe"
cp "$out/companion" "$work/host-app/corvane-desk.exe"
# The probe's report goes to one file out of the way; it is not read.
export PROBE_REPORT
PROBE_REPORT=$(windows_path "$work/probe-report.txt")

echo "== under Wine"
tests/wine/with-wine.sh bash "$0" --wine-half "$work" "$out"

echo "== on the host"
host_link="orvex://open?dir=$(percent_encode "$work/host-app")"
measure host 0.02 \
  "$host_build/orvex-launcher" "$host_link" -- \
  "$out/spawner" "$work/host-app" "$work/host-app/corvane-desk.exe" -- \
  "$work/host-app/corvane-desk.exe"

exe=$win_build/orvex-launcher.exe
python3 - "$out" "$exe" <<'PY'
import glob, json, os, statistics, subprocess, sys

out, exe = sys.argv[1], sys.argv[2]
names = ("launcher", "floor spawner", "companion direct")

def samples(side):
    """All timings of each of the three over every round, in ms."""
    times = {name: [] for name in names}
    for file in sorted(glob.glob(os.path.join(out, side + "-*.json"))):
        for result in json.load(open(file))["results"]:
            times[result["command"].split(" ", 1)[1]] += [
                t * 1000 for t in result["times"]]
    return [times[name] for name in names]

print()
print(f"{'':28} {'median ms':>10} {'min ms':>8} {'runs':>5} {'peak RSS KiB':>13}")
for side in ("wine", "host"):
    memory = open(os.path.join(out, side + ".mem")).read().split()
    times = samples(side)
    medians = [statistics.median(t) for t in times]
    for name, t, median, kib in zip(names, times, medians, memory):
        print(f"{side + ' ' + name:28} {median:10.2f} {min(t):8.2f} {len(t):5} {kib:>13}")
    launcher, floor, direct = medians
    budget = "  (budget <= 1.10)" if side == "wine" else ""
    print(f"  {side}: launcher/floor  {launcher / floor:.3f}{budget}")
    print(f"  {side}: launcher/direct {launcher / direct:.3f}")
    print()

size = os.path.getsize(exe)
dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe],
                      capture_output=True, text=True, check=True).stdout
dlls = [line.split("DLL Name:")[1].strip() for line in dump.splitlines()
        if "DLL Name:" in line]
print(f"orvex-launcher.exe: {size} bytes = {size / 1024:.1f} KiB (budget <= 256 KiB)")
print(f"imports: {', '.join(dlls)} (budget: system DLLs only)")
PY
