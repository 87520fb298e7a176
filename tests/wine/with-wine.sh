#!/bin/sh
# with-wine.sh CMD [ARG]...
#
# Runs CMD with one Wine prefix and one wineserver for the whole run, so each
# Windows program CMD starts costs about a tenth of a second instead of a
# server start. Unless the caller set WINEPREFIX, the prefix is fresh, made in
# a temporary folder and removed afterwards. Exits with CMD's status.
set -u

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$here/wine-env.sh"
orvex_find_wine || exit 127

if [ "$#" -eq 0 ]; then
  echo "usage: $0 CMD [ARG]..." >&2
  exit 2
fi

own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvex-wine.XXXXXX") || exit 1
  WINEPREFIX="$own_prefix"
fi
export WINEPREFIX

finish() {
  # Ends only the server of this prefix (and the programs still running in it).
  "$ORVEX_WINESERVER" -k >/dev/null 2>&1
  "$ORVEX_WINESERVER" -w >/dev/null 2>&1
  if [ -n "$own_prefix" ]; then
    rm -rf -- "$own_prefix"
  fi
}
trap 'finish; exit 130' INT
trap 'finish; exit 143' TERM

# Keep the server alive between programs for as long as this run lasts. Its
# output goes nowhere, so it never holds a pipe of CMD's caller open.
"$ORVEX_WINESERVER" -p </dev/null >/dev/null 2>&1
# Create or update the prefix up front, so the first test is not charged with
# it; wineboot returns once the prefix is ready.
"$ORVEX_WINE" wineboot -i </dev/null >/dev/null 2>&1

"$@"
status=$?
finish
exit "$status"
