#!/usr/bin/env bash
# Runs every libFuzzer target from an existing fuzz build with a fixed seed.
#
#   fuzz/run.sh                 bounded run for tests (fixed number of runs)
#   fuzz/run.sh --runs N        N runs per target
#   fuzz/run.sh --time SECONDS  long run: SECONDS per target (e.g. --time 600)
#   fuzz/run.sh --build DIR     the fuzz build in DIR (default build/fuzz)
#   fuzz/run.sh --target NAME   only the target NAME (default: every target;
#                               ctest --preset fuzz runs each as a test)
#
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
# Each target works on a scratch copy of its committed seed corpus. Findings
# are kept in <build>/findings/<target>/; the exit status is 1 on any finding.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
targets=(fuzz_link fuzz_quote fuzz_settings fuzz_path)
limit=(-runs=200000)

while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) limit=(-runs="${2:?--runs needs a number}"); shift 2 ;;
    --time) limit=(-max_total_time="${2:?--time needs seconds}"); shift 2 ;;
    --build) build=$(realpath -m "${2:?--build needs a folder}"); shift 2 ;;
    --target)
      [[ " ${targets[*]} " == *" ${2:?--target needs a name} "* ]] ||
        { echo "unknown target: $2 (one of ${targets[*]})" >&2; exit 2; }
      targets=("$2"); shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

for target in "${targets[@]}"; do
  if [[ ! -x $build/fuzz/$target ]]; then
    echo "missing $build/fuzz/$target: build the fuzz preset first" >&2
    exit 2
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
for target in "${targets[@]}"; do
  corpus=$scratch/$target
  cp -r "$root/fuzz/corpus/$target" "$corpus"
  findings=$build/findings/$target
  rm -rf "$findings"
  mkdir -p "$findings"
  dict=()
  name=${target#fuzz_}
  [[ -f $root/fuzz/$name.dict ]] && dict=(-dict="$root/fuzz/$name.dict")
  log=$findings/log.txt
  echo "== $target ${limit[*]}"
  if "$build/fuzz/$target" -seed=1 "${limit[@]}" "${dict[@]}" \
      -timeout=10 -rss_limit_mb=2048 -max_len=4096 -use_value_profile=1 \
      -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
    passed=$((passed + 1))
  else
    echo "FINDING in $target (log and input in $findings):" >&2
    grep -E 'property failed|ERROR:|SUMMARY:|^input|Test unit written' "$log" >&2 || tail -20 "$log" >&2
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
