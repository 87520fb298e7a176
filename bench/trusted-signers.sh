#!/usr/bin/env bash
# bench/trusted-signers.sh [--runs N] [--exe EXE] [--listed] — what the TrustedSigners
# policy adds to a start under Wine.
#
# Signs a copy of the launcher and the benchmark's companion with a
# throwaway code-signing certificate (openssl, osslsigncode), then times the
# signed launcher opening a link to the companion in one fresh prefix, with
# the policy off and on in alternating runs: on with `--listed`, that signer
# listed (one signature checked, the companion's); else on with an empty
# list, as for a signed release (the companion's and the launcher's own); hyperfine
# prepares each run by writing or removing the machine's policy, which is
# not timed. Prints each one's median and the ratio on/off. Not a test. The
# launcher is build/windows-release/orvex-launcher.exe unless --exe names
# another; needs the bench install group and openssl, osslsigncode.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

runs=40
exe=
listed=
while (($#)); do
  case $1 in
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --exe) exe=$(realpath "${2:?--exe needs a file}"); shift 2 ;;
    --listed) listed=1; shift ;;
    *) echo "usage: $0 [--runs N] [--exe EXE] [--listed]" >&2; exit 2 ;;
  esac
done
# shellcheck source=SCRIPTDIR/measure.sh
. "$root/bench/measure.sh"
require_bench_tools
if [[ -z $exe ]]; then
  cmake --preset windows-release >/dev/null
  cmake --build --preset windows-release >/dev/null
  exe=$root/build/windows-release/orvex-launcher.exe
fi

out=$root/build/bench/trusted-signers
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-signers.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/app" "$work/signers"
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -o "$work/companion.exe" \
  "$root/bench/companion.c"
# The test suite's throwaway signers; the launcher's own signs both.
thumbprint=$(python3 - "$root/tests/wine" "$work" "$exe" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
from test_signers import TestSigners
work, exe = sys.argv[2], sys.argv[3]
signers = TestSigners(os.path.join(work, "signers"))
signers.sign(exe, "own", os.path.join(work, "orvex-launcher.exe"))
signers.sign(os.path.join(work, "companion.exe"), "own",
             os.path.join(work, "app", "corvane-desk.exe"))
print(signers.thumbprint("own"))
PY
)

"$root/tests/wine/with-wine.sh" --fresh-prefix bash -c '
  set -euo pipefail
  . "$1/tests/wine/wine-env.sh"; orvex_find_wine
  . "$1/tests/wine/link-text.sh"
  work=$2 out=$3 runs=$4 thumbprint=$5 listed=$6
  key="HKLM\\SOFTWARE\\Policies\\vestrolin\\orvex-launcher"
  link="orvex://open?dir=$(percent_encode "$(windows_path "$work/app")")"
  # hyperfine runs the preparations through a shell: the key is quoted.
  off="$ORVEX_WINE reg delete '"'"'$key'"'"' /f >/dev/null 2>&1 || true"
  on="$ORVEX_WINE reg add '"'"'$key'"'"' /v TrustedSigners /t REG_DWORD /d 1 /f"
  if [[ -n $listed ]]; then
    on="$on && $ORVEX_WINE reg add '"'"'$key\\TrustedSigners'"'"' /v 1 /t REG_SZ /d $thumbprint /f"
  fi
  launch="$ORVEX_WINE $work/orvex-launcher.exe $link"
  # Each policy is seen to act once before it is timed: the launcher starts
  # the companion signed by the listed signer with it on and off alike.
  for prepare in "$on" "$off"; do
    sh -c "$prepare" >/dev/null
    "$ORVEX_WINE" "$work/orvex-launcher.exe" "$link" >/dev/null
  done
  hyperfine --runs "$runs" --export-json "$out/times.json" \
    --prepare "$off" -n off "$launch" \
    --prepare "$on >/dev/null 2>&1" -n on "$launch" >/dev/null
' bash "$root" "$work" "$out" "$runs" "$thumbprint" "$listed"

python3 - "$out/times.json" <<'PY'
import json, statistics, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
medians = {}
for name in ("off", "on"):
    times = [t * 1000 for t in results[name]["times"]]
    failed = sum(code != 0 for code in results[name]["exit_codes"])
    medians[name] = statistics.median(times)
    print(f"TrustedSigners {name:3}  median {medians[name]:8.2f} ms"
          f"  min {min(times):8.2f} ms  runs {len(times)}  failed {failed}")
print(f"on/off {medians['on'] / medians['off']:.3f}")
PY
