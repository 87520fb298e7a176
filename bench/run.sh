#!/usr/bin/env bash
# bench/run.sh [--rounds N] [--runs N] — what starting the companion costs,
# side by side in one run.
#
# Under Wine (one fresh prefix, one wineserver) and on the Linux host, three
# rows each: the launcher starting the companion from a link; the floor, a
# minimal spawner (bench/spawner.c) that starts the same companion with the
# same start settings and does nothing else; and the companion started
# directly. The companion is a tiny native program (bench/companion.c), built
# for each side. Then the .exe's size and the DLLs it imports. Prints medians
# and the ratios launcher/floor and launcher/direct against the budgets. Not a
# test: nothing here fails a build.
#
# It builds the release presets (windows-release: the product; host-release:
# optimised, no sanitizers, so that the host row times the launcher and not
# AddressSanitizer's start-up) and installs nothing: run
# `scripts/install-deps.sh bench` once first. The Wine rows are in
# run-in-wine.sh, which this runs inside tests/wine/with-wine.sh; the timing
# both sides use is in measure.sh.
#
#   --rounds N  rounds of each command (default 4; rounds alternate the order)
#   --runs N    runs per round (default 15)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=4 runs=15
while [[ $# -gt 0 ]]; do
  case $1 in
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--runs N]" >&2; exit 2 ;;
  esac
done
# windows_path and percent_encode.
# shellcheck source=SCRIPTDIR/../tests/wine/link-text.sh
. "$root/tests/wine/link-text.sh"
# require_bench_tools and measure.
# shellcheck source=SCRIPTDIR/measure.sh
. "$root/bench/measure.sh"
require_bench_tools

cd "$root"
win_build=$root/build/windows-release
host_build=$root/build/host-release
out=$root/build/bench
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.mem

echo "== building"
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release --target orvex-launcher
cmake --preset host-release >/dev/null
cmake --build --preset host-release --target orvex-launcher
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -municode -o "$out/spawner.exe" bench/spawner.c
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -o "$out/companion.exe" bench/companion.c
cc -O2 -Wall -Wextra -o "$out/spawner" bench/spawner.c
cc -O2 -Wall -Wextra -o "$out/companion" bench/companion.c

work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/wine-bin" "$work/wine-app" "$work/host-app"
cp "$win_build/orvex-launcher.exe" "$out/spawner.exe" "$work/wine-bin/"
cp "$out/companion.exe" "$work/wine-app/corvane-desk.exe"
cp "$out/companion" "$work/host-app/corvane-desk.exe"

echo "== under Wine"
tests/wine/with-wine.sh --fresh-prefix \
  bash bench/run-in-wine.sh "$work" "$out" "$rounds" "$runs"

echo "== on the host"
# The host build reads a drive as the one root, as Wine's Z: is.
host_link="orvex://open?dir=$(percent_encode "Z:$work/host-app")"
measure "$out" host 0.02 "$rounds" "$runs" \
  "$host_build/orvex-launcher" "$host_link" -- \
  "$out/spawner" "$work/host-app" "$work/host-app/corvane-desk.exe" -- \
  "$work/host-app/corvane-desk.exe"

exe=$win_build/orvex-launcher.exe
python3 - "$out" "$exe" <<'PY'
import glob, json, os, statistics, subprocess, sys

out, exe = sys.argv[1], sys.argv[2]
names = ("launcher", "floor spawner", "companion direct")

def samples(side):
    """All timings of each of the three over every round, in ms, and how
    many of their runs failed."""
    times = {name: [] for name in names}
    failed = {name: 0 for name in names}
    for file in sorted(glob.glob(os.path.join(out, side + "-*.json"))):
        for result in json.load(open(file))["results"]:
            name = result["command"].split(" ", 1)[1]
            times[name] += [t * 1000 for t in result["times"]]
            failed[name] += sum(code != 0 for code in result["exit_codes"])
    return [times[name] for name in names], [failed[name] for name in names]

print()
print(f"{'':28} {'median ms':>10} {'min ms':>8} {'runs':>5} {'failed':>6}"
      f" {'peak RSS KiB':>13}")
for side in ("wine", "host"):
    memory = open(os.path.join(out, side + ".mem")).read().split()
    times, failed = samples(side)
    medians = [statistics.median(t) for t in times]
    for name, t, median, bad, kib in zip(names, times, medians, failed, memory):
        print(f"{side + ' ' + name:28} {median:10.2f} {min(t):8.2f} {len(t):5}"
              f" {bad:6} {kib:>13}")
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
