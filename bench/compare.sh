#!/usr/bin/env bash
# bench/compare.sh [--rounds N] [--runs N] BEFORE_EXE AFTER_EXE — two builds
# of orvex-launcher.exe starting the same companion from the same link under
# Wine, side by side in one run: what a change costs on every start.
#
# Both launchers run in one fresh prefix with one wineserver, in rounds that
# alternate which goes first, so that a change in the machine's load weighs
# on both alike. The companion is bench/companion.c. Prints each one's median
# and the ratio after/before. Not a test: nothing here fails a build. Needs
# the bench install group (scripts/install-deps.sh bench). The Wine half is
# compare-in-wine.sh; the timing is measure.sh's, as for run.sh.
#
#   --rounds N  rounds (default 6)
#   --runs N    runs of each launcher per round (default 20)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=6 runs=20
while [[ $# -gt 2 ]]; do
  case $1 in
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    *) break ;;
  esac
done
if [[ $# -ne 2 ]]; then
  echo "usage: $0 [--rounds N] [--runs N] BEFORE_EXE AFTER_EXE" >&2
  exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
# shellcheck source=SCRIPTDIR/measure.sh
. "$root/bench/measure.sh"
require_bench_tools

out=$root/build/bench/compare
mkdir -p "$out"
rm -f "$out"/*.json "$out"/stderr.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-compare.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/before" "$work/after" "$work/app"
cp "$before" "$work/before/orvex-launcher.exe"
cp "$after" "$work/after/orvex-launcher.exe"
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -o "$work/app/corvane-desk.exe" \
  "$root/bench/companion.c"

# The Wine half, run inside with-wine.sh so that both share the prefix.
"$root/tests/wine/with-wine.sh" --fresh-prefix \
  bash "$root/bench/compare-in-wine.sh" "$work" "$out" "$rounds" "$runs"

python3 - "$out" <<'PY'
import glob, json, os, statistics, sys

times = {"before": [], "after": []}
failed = {"before": 0, "after": 0}
for file in sorted(glob.glob(os.path.join(sys.argv[1], "round-*.json"))):
    for result in json.load(open(file))["results"]:
        times[result["command"]] += [t * 1000 for t in result["times"]]
        failed[result["command"]] += sum(code != 0 for code in result["exit_codes"])
for line in open(os.path.join(sys.argv[1], "stderr.txt"), encoding="utf-8",
                 errors="replace"):
    # hyperfine's own warnings share the stream; the launchers' lines are
    # what is kept.
    if line.strip() and not line.strip().startswith("Warning:"):
        print("standard error:", line.rstrip())
medians = {name: statistics.median(t) for name, t in times.items()}
print()
for name in ("before", "after"):
    print(f"{name:8} median {medians[name]:8.2f} ms  min {min(times[name]):8.2f} ms"
          f"  runs {len(times[name])}  failed {failed[name]}")
print(f"after/before {medians['after'] / medians['before']:.3f}")
PY
