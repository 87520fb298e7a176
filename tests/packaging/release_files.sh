#!/usr/bin/env bash
# release_files.sh PACKAGE_SCRIPT LAUNCHER NEXT_LAUNCHER OUT
#
# The release files the package tests read, made once for all of them (the
# CTest fixture `release_files`): OUT/old and OUT/rebuilt from LAUNCHER, in
# two runs of PACKAGE_SCRIPT (a rebuild must make the same product), and
# OUT/new from NEXT_LAUNCHER, the newer build upgrades install. The three
# runs go side by side; what each wrote on standard error is kept in
# OUT/<name>.stderr for the tests to read. Fails, saying why, when a run fails.
set -uo pipefail
if [[ $# -ne 4 ]]; then
  echo "usage: $0 PACKAGE_SCRIPT LAUNCHER NEXT_LAUNCHER OUT" >&2
  exit 2
fi
script=$1 launcher=$2 next=$3 out=$4
rm -rf -- "$out" && mkdir -p -- "$out" || exit 1

declare -A runs=()
for name in old rebuilt new; do
  exe=$launcher
  [[ $name == new ]] && exe=$next
  "$script" --exe "$exe" --out "$out/$name" >"$out/$name.stdout" 2>"$out/$name.stderr" &
  runs[$name]=$!
done
failed=0
for name in old rebuilt new; do
  if ! wait "${runs[$name]}"; then
    echo "package.sh for '$name' failed:" >&2
    cat "$out/$name.stdout" "$out/$name.stderr" >&2
    failed=1
  fi
done
((failed == 0)) && echo "release files in $out: old, rebuilt, new"
exit "$failed"
