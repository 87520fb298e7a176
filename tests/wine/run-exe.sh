#!/bin/sh
# run-exe.sh EXE [ARG]...
#
# Runs a Windows program under Wine with this project's Wine settings, in the
# prefix of the with-wine.sh run it is part of; CMake uses it to run the
# cross-built tests, so run those as `tests/wine/with-wine.sh --fresh-prefix
# ctest --preset windows`. Outside such a run it refuses, rather than pick a
# prefix of its own.
set -u

# Its folder without starting a process: every Windows program of a test run
# starts through this script, a few hundred a run.
case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$here/wine-env.sh"
orvex_find_wine || exit 127

if [ "$#" -eq 0 ]; then
  echo "usage: $0 EXE [ARG]..." >&2
  exit 2
fi
if [ -z "${WINEPREFIX:-}" ]; then
  echo "$0: no Wine prefix: run it inside tests/wine/with-wine.sh" >&2
  exit 2
fi

program=$(orvex_wine_program "$1")
shift
exec "$ORVEX_WINE" "$program" "$@"
