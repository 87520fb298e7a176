#!/bin/sh
# run-exe.sh EXE [ARG]...
#
# Runs a Windows program under Wine with this project's Wine settings; CMake
# uses it to run the cross-built tests. Inside with-wine.sh it shares that
# run's prefix and server. On its own it uses a lasting prefix "wineprefix" in
# the build tree that holds EXE (else in ~/.cache/orvex-launcher), made on
# first use.
set -u

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$here/wine-env.sh"
orvex_find_wine || exit 127

if [ "$#" -eq 0 ]; then
  echo "usage: $0 EXE [ARG]..." >&2
  exit 2
fi

# The nearest folder above EXE that holds CMakeCache.txt, if any.
build_tree_of() {
  dir=$(CDPATH='' cd -- "$(dirname -- "$1")" 2>/dev/null && pwd) || return 1
  while [ "$dir" != "/" ]; do
    if [ -f "$dir/CMakeCache.txt" ]; then
      echo "$dir"
      return 0
    fi
    dir=$(dirname -- "$dir")
  done
  return 1
}

if [ -z "${WINEPREFIX:-}" ]; then
  if tree=$(build_tree_of "$1"); then
    WINEPREFIX="$tree/wineprefix"
  else
    WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/orvex-launcher/wineprefix"
  fi
  mkdir -p "$WINEPREFIX"
  export WINEPREFIX
fi

exec "$ORVEX_WINE" "$@"
