#!/usr/bin/env bash
# scripts/test.sh [--only PART]...
#
# The whole test run from nothing: installs what is missing, builds the host
# build (sanitized), the Windows build and the fuzz build, runs every test,
# and ends with a table of where the time went. PART (one of host, windows,
# packages, fuzz, browser; the option may be repeated) runs that part alone,
# after the same installs and the build it needs; the CTest tests of a part
# carry its name as their label (ctest --preset windows -L packages).
#
# The parts run one after the other, each using every processor: the
# Windows build (the template prefix every Wine suite copies boots beside
# it), the host build and tests, the fuzz build and runs, then the Windows
# build's three parts (the Wine suites, the packages, the browser), each as
# one `ctest -L PART -j N` in a Wine prefix of its own.
# Each part's output is prefixed with its name; a failing test is named in
# its part's summary, a test past its time limit as "(Timeout)".
set -uo pipefail
cd "$(dirname "$0")/.."

parts=(host windows packages fuzz browser)
usage() {
  echo "usage: $0 [--only host|windows|packages|fuzz|browser]..." >&2
  exit 2
}
only=()
while (($#)); do
  case $1 in
    --only)
      (($# >= 2)) && [[ " ${parts[*]} " == *" $2 "* ]] || usage
      only+=("$2")
      shift 2
      ;;
    *) usage ;;
  esac
done
wanted() { ((${#only[@]} == 0)) || [[ " ${only[*]} " == *" $1 "* ]]; }

logs=build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*
times=$logs/times

# step NAME CMD...: runs CMD with its output prefixed by NAME (and kept in
# build/test-logs/NAME.log), and records its start, end and exit status.
step() {
  local name=$1 start status
  shift
  start=$EPOCHREALTIME
  "$@" 2>&1 | tee -a "$logs/$name.log" | sed -u "s/^/[$name] /"
  status=${PIPESTATUS[0]}
  echo "$name $start $EPOCHREALTIME $status" >>"$times"
  return "$status"
}

# The tests of a part in a build, as `ctest -N` counts them.
count_tests() {  # count_tests PRESET PART
  ctest --preset "$1" -N -L "^$2\$" | sed -n 's/^Total Tests: //p'
}

# Every test carries one part's label and a time limit of its own, so that
# none is left out of every part or can hold the run (cmake/OrvexTests.cmake).
check_registered() {  # check_registered BUILD_DIR
  ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, sys
parts = set(sys.argv[1].split())
wrong = []
for test in json.load(sys.stdin)["tests"]:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    labels = set(props.get("LABELS", []))
    if len(labels & parts) != 1 or not props.get("TIMEOUT"):
        wrong.append(test["name"])
for name in wrong:
    print(f"{name}: registered without one part label or without a TIMEOUT "
          "(use orvex_add_test)", file=sys.stderr)
sys.exit(1 if wrong else 0)' "${parts[*]}"
}

# ctest_part PRESET PART JOBS [WRAPPER...]: the tests of PART, JOBS at a time.
ctest_part() {
  local preset=$1 part=$2 jobs=$3
  shift 3
  "$@" ctest --preset "$preset" -L "^$part\$" -j "$jobs"
}

wine_part() {  # wine_part PART JOBS: a Windows-build part in a prefix of its own
  if [[ $(count_tests windows "$1") == 0 ]]; then
    echo "no tests labelled $1"
    return 0
  fi
  ctest_part windows "$1" "$2" \
    tests/wine/with-wine.sh --fresh-prefix --template build/windows/wine-template
}

host_part() {
  cmake --preset host && cmake --build --preset host &&
    check_registered build/host && ctest_part host host "$(nproc)"
}

fuzz_part() {
  cmake --preset fuzz && cmake --build --preset fuzz &&
    check_registered build/fuzz && ctest_part fuzz fuzz "$(nproc)"
}

windows_build() {
  cmake --preset windows || return 1
  # The template prefix every Wine suite copies boots while the build runs.
  tests/wine/with-wine.sh --boot-template build/windows/wine-template &
  local boot=$!
  cmake --build --preset windows
  local status=$?
  wait "$boot" || status=1
  ((status == 0)) && check_registered build/windows
}

run_start=$EPOCHREALTIME
step installing scripts/install-deps.sh all || exit 1

# One part after the other: each build already keeps every processor busy,
# and work side by side only slowed the whole. Measured on two processors
# from a fresh clone: the host and fuzz builds and tests beside the Windows
# build took 310 s, where one after the other they take about 230 s; the
# eight Wine suites of the three Wine parts at once took 266 s and 489 s of
# processor time, one part after the other 215 s and 390 s. The Windows
# build comes first, so that the template prefix boots beside it.
windows_parts=()
for part in windows packages browser; do
  if wanted "$part"; then windows_parts+=("$part"); fi
done
windows_built=false
if ((${#windows_parts[@]})) && step "windows-build" windows_build; then
  windows_built=true
fi
if wanted host; then step host host_part; fi
if wanted fuzz; then step fuzz fuzz_part; fi
if $windows_built; then
  declare -A jobs=([windows]=$(nproc) [packages]=$(nproc) [browser]=1)
  for part in "${windows_parts[@]}"; do
    step "$part" wine_part "$part" "${jobs[$part]}"
  done
fi
run_end=$EPOCHREALTIME

# --- where the time went
declare -A took=() status_of=()
while read -r name start end status; do
  took[$name]=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", e - s }')
  status_of[$name]=$status
done <"$times"
failed=()
for name in installing host windows-build windows packages fuzz browser; do
  if [[ -n ${status_of[$name]:-} && ${status_of[$name]} != 0 ]]; then failed+=("$name"); fi
done
# A part that has no tests yet, or was not asked for, shows as such.
shown() {  # shown STEP PART
  if [[ -n ${took[$1]:-} ]]; then
    if [[ $1 != windows-build && -f $logs/$1.log ]] && grep -q '^no tests labelled' "$logs/$1.log"; then
      echo "none"
    else
      echo "${took[$1]} s"
    fi
  elif ! wanted "$2"; then
    echo "-"
  else
    echo "not run"
  fi
}
echo
echo "== where the time went (wall-clock, one part after the other)"
printf '%-22s %s\n' \
  "installing" "$(shown installing installing)" \
  "host build and tests" "$(shown host host)" \
  "Windows build" "$(shown windows-build windows-build)" \
  "Wine suites" "$(shown windows windows)" \
  "packages" "$(shown packages packages)" \
  "fuzzing" "$(shown fuzz fuzz)" \
  "browser" "$(shown browser browser)" \
  "total" "$(awk -v s="$run_start" -v e="$run_end" 'BEGIN { printf "%.0f s", e - s }')"

# failure_lines LOG: for each failed test in a CTest log, the lines of its
# own output that say what failed, and its last lines, so that a run whose
# logs are gone (CI keeps only the end of the output) can still be read.
failure_lines() {
  awk '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      flush(); failing = ($0 ~ /\*\*\*|Failed|Timeout|Not Run/); name = $0; n = 0; next
    }
    /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ { flush(); next }
    failing { lines[++n] = $0 }
    function flush(   i, shown, first) {
      if (failing && n) {
        print "  output of" substr(name, index(name, ":") + 1)
        shown = 0
        for (i = 1; i <= n && shown < 20; i++)
          if (lines[i] ~ /^(not ok|FAIL|ERROR)|Error|error:|Failure|Traceback/) {
            print "  | " lines[i]; shown++
          }
        print "  | ... its last lines:"
        first = n > 12 ? n - 11 : 1
        for (i = first; i <= n; i++) print "  | " lines[i]
      }
      failing = 0; n = 0
    }
    END { flush() }' "$1"
}

if ((${#failed[@]})); then
  echo
  for name in "${failed[@]}"; do
    echo "FAILED: $name (its log: $logs/$name.log)"
    failure_lines "$logs/$name.log"
    # CTest names each failed test, and "(Timeout)" for one past its limit.
    sed -n '/^The following tests FAILED:/,/^Errors while running CTest/p' \
      "$logs/$name.log" | sed '1d;$d'
  done
  exit 1
fi
