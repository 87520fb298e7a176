#!/bin/sh
# with-wine.sh (--fresh-prefix | --prefix DIR) CMD [ARG]...
#
# Runs CMD with one Wine prefix and one wineserver for the whole run, so each
# Windows program CMD starts costs about a tenth of a second instead of a
# server start. The prefix is what the option says, never what the caller's
# environment happens to hold:
#
#   --fresh-prefix  a new prefix in a temporary folder, removed afterwards
#   --prefix DIR    the prefix in DIR, made there on first use and kept
#
# CMD gets the prefix in WINEPREFIX, as Wine itself takes it; run-exe.sh and
# the test scripts run their Windows programs there. Exits with CMD's status.
set -u

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$here/wine-env.sh"
orvex_find_wine || exit 127

usage() {
  echo "usage: $0 (--fresh-prefix | --prefix DIR) CMD [ARG]..." >&2
  exit 2
}

own_prefix=
case ${1:-} in
  --fresh-prefix)
    own_prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvex-wine.XXXXXX") || exit 1
    WINEPREFIX=$own_prefix
    shift
    ;;
  --prefix)
    [ "$#" -ge 2 ] || usage
    mkdir -p -- "$2" || exit 1
    WINEPREFIX=$(CDPATH='' cd -- "$2" && pwd)
    shift 2
    ;;
  *) usage ;;
esac
[ "$#" -ge 1 ] || usage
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
