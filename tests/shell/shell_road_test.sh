#!/usr/bin/env bash
# shell_road_test.sh LAUNCHER_EXE PROBE_EXE PACKAGING_DIR
#
# The whole road of a user's click, under Wine: register.cmd writes the orvex
# scheme, the shell's URL dispatch (`wine start`, which is ShellExecuteEx) finds
# it and starts the launcher, and the launcher starts the companion in the
# folder the link names. After unregister.cmd the same link starts nothing.
# The checks themselves are in shell_road_in_wine.sh.
#
# Registration changes the prefix's registry, so the checks always run in a
# fresh prefix of their own, never in the one a caller shares with other
# tests: with-wine.sh --fresh-prefix makes and removes a new one.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -ne 3 ]]; then
  echo "usage: $0 LAUNCHER_EXE PROBE_EXE PACKAGING_DIR" >&2
  exit 2
fi
exec "$here/../wine/with-wine.sh" --fresh-prefix \
  bash "$here/shell_road_in_wine.sh" "$@"
