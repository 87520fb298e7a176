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
# This script builds, runs the host rows and prints the summary; the Wine rows
# are in run-in-wine.sh, which it runs inside tests/wine/with-wine.sh, and the
# timing both use is in measure.sh.
#
# Environment: BENCH_ROUNDS (default 4) rounds of BENCH_RUNS (default 15) runs
# of each command, WIN_BUILD (Windows build tree, default
# build/windows), HOST_BUILD (default build/bench-host: an optimised host
# build without sanitizers, so that the host row times the launcher and not
# AddressSanitizer's start-up).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

# windows_path and percent_encode.
# shellcheck source=SCRIPTDIR/../tests/wine/link-text.sh
. "$root/tests/wine/link-text.sh"
# peak_kib and measure.
# shellcheck source=SCRIPTDIR/measure.sh
. "$root/bench/measure.sh"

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

echo "== under Wine"
tests/wine/with-wine.sh bash bench/run-in-wine.sh "$work" "$out"

echo "== on the host"
host_link="orvex://open?dir=$(percent_encode "$work/host-app")"
measure "$out" host 0.02 \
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
