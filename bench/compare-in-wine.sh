#!/usr/bin/env bash
# compare-in-wine.sh WORK OUT ROUNDS RUNS
#
# The Wine half of bench/compare.sh, which runs this inside
# tests/wine/with-wine.sh so that both launchers share one prefix and one
# wineserver: WORK/before and WORK/after each hold an orvex-launcher.exe that
# opens a link to WORK/app, ROUNDS rounds of RUNS runs. Writes
# OUT/round-ROUND.json, and what the launchers write to standard error (a
# launcher that starts the companion writes nothing there) to OUT/stderr.txt.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -ne 4 ]]; then
  echo "usage: $0 WORK OUT ROUNDS RUNS" >&2
  exit 2
fi
# shellcheck source=SCRIPTDIR/../tests/wine/wine-env.sh
. "$here/../tests/wine/wine-env.sh"
orvex_find_wine || exit 127
# windows_path and percent_encode.
# shellcheck source=SCRIPTDIR/../tests/wine/link-text.sh
. "$here/../tests/wine/link-text.sh"
# shellcheck source=SCRIPTDIR/measure.sh
. "$here/measure.sh"

work=$1 out=$2 rounds=$3 runs=$4
link="orvex://open?dir=$(percent_encode "$(windows_path "$work/app")")"
# What the launchers and the companion write to standard output is left out
# of the report.
time_rounds "$out" round 0.3 "$rounds" "$runs" inherit \
  before "'$ORVEX_WINE' '$work/before/orvex-launcher.exe' '$link'" \
  after "'$ORVEX_WINE' '$work/after/orvex-launcher.exe' '$link'" \
  2>>"$out/stderr.txt" | grep -v -e "已启动" -e "companion started"
