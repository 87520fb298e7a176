#!/bin/sh
# with-wine.sh (--fresh-prefix [--template DIR] | --prefix DIR) CMD [ARG]...
# with-wine.sh --boot-template DIR
#
# Runs CMD with one Wine prefix and one wineserver for the whole run, so each
# Windows program CMD starts costs about a tenth of a second instead of a
# server start. The prefix is what the option says, never what the caller's
# environment happens to hold:
#
#   --fresh-prefix  a new prefix in a temporary folder, removed afterwards
#   --template DIR  with --fresh-prefix: the new prefix starts as a copy of
#                   the booted prefix in DIR, which the first run that needs
#                   it boots there (once, under a lock, so runs started side
#                   by side share one boot); a copy takes about a second where
#                   a boot takes 10 to 30 s
#   --prefix DIR    the prefix in DIR, made there on first use and kept
#   --boot-template DIR  only boots the template in DIR, if it has none yet
#                   (scripts/test.sh does it while the Windows build runs)
#
# CMD gets the prefix in WINEPREFIX, as Wine itself takes it; run-exe.sh and
# the test scripts run their Windows programs there. Exits with CMD's status.
set -u

here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-env.sh
. "$here/wine-env.sh"
orvex_find_wine || exit 127

usage() {
  echo "usage: $0 (--fresh-prefix [--template DIR] | --prefix DIR) CMD [ARG]..." >&2
  echo "       $0 --boot-template DIR" >&2
  exit 2
}

# The stamp wineboot compares with the one a prefix keeps: a prefix whose
# .update-timestamp differs is updated, which rewrites its system files.
wine_inf_stamp() {
  for inf in /usr/share/wine/wine.inf /usr/local/share/wine/wine.inf; do
    if [ -f "$inf" ]; then
      stat -c %Y "$inf"
      return 0
    fi
  done
  return 1
}

# Boots the template prefix in $1 unless it holds a complete one of the Wine
# installed now, made as this script makes it (a template of another Wine, or
# made before the settings below, is booted again).
boot_template() {
  stamp="$(wine_inf_stamp || echo unknown) quiet-controllers"
  if [ -f "$1/.orvex-template" ] && [ "$(cat "$1/.orvex-template")" = "$stamp" ]; then
    return 0
  fi
  rm -rf -- "$1" && mkdir -p -- "$1" || return 1
  (
    WINEPREFIX=$(CDPATH='' cd -- "$1" && pwd) || exit 1
    export WINEPREFIX
    "$ORVEX_WINE" "$(orvex_wine_program wineboot)" -i </dev/null >/dev/null 2>&1
    # Wine's game-controller driver asks SDL for controllers all the time,
    # about 3 % of a processor for every prefix alive; no test uses one.
    "$ORVEX_WINE" "$(orvex_wine_program reg)" add \
      'HKLM\System\CurrentControlSet\Services\winebus' \
      /v "Enable SDL" /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
    # The server writes the registry to the prefix when it exits.
    "$ORVEX_WINESERVER" -w >/dev/null 2>&1
  )
  [ -f "$1/system.reg" ] && echo "$stamp" >"$1/.orvex-template"
}

# Copies the template $1 into the empty prefix folder $2. The system folders
# (nine tenths of a prefix's 700 MB) are hard links: only a prefix update
# rewrites files there, and none happens in a copy of a template of the Wine
# installed now (boot_template); everything else, the registry and the
# profile, is copied.
copy_template() {
  link=-al
  # Without the stamp a template cannot be known to match this Wine.
  wine_inf_stamp >/dev/null || link=-a
  for entry in "$1"/* "$1"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    case ${entry##*/} in
      drive_c | .orvex-template) ;;
      *) cp -a -- "$entry" "$2/" || return 1 ;;
    esac
  done
  mkdir -p -- "$2/drive_c/windows" || return 1
  for entry in "$1"/drive_c/* "$1"/drive_c/windows/*; do
    case $entry in
      "$1/drive_c/windows") ;;
      "$1"/drive_c/windows/system32 | "$1"/drive_c/windows/syswow64 | \
        "$1"/drive_c/windows/winsxs)
        cp "$link" -- "$entry" "$2/drive_c/windows/" || return 1 ;;
      "$1"/drive_c/windows/*) cp -a -- "$entry" "$2/drive_c/windows/" || return 1 ;;
      *) cp -a -- "$entry" "$2/drive_c/" || return 1 ;;
    esac
  done
}

# Boots (once) and copies under one lock: runs side by side share one boot,
# and none copies a template while another boots it.
locked_template() {  # locked_template DIR [COPY_TO]
  mkdir -p -- "$1" || return 1
  (
    flock 9 || exit 1
    boot_template "$1" || exit 1
    if [ "$#" -ge 2 ]; then copy_template "$1" "$2"; fi
  ) 9>"$1.lock"
}

own_prefix=
case ${1:-} in
  --boot-template)
    [ "$#" -eq 2 ] || usage
    locked_template "$2" || {
      echo "$0: could not boot the template prefix $2" >&2
      exit 1
    }
    exit 0
    ;;
  --fresh-prefix)
    own_prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvex-wine.XXXXXX") || exit 1
    WINEPREFIX=$own_prefix
    shift
    if [ "${1:-}" = --template ]; then
      [ "$#" -ge 2 ] || usage
      template=$2
      shift 2
      if ! locked_template "$template" "$own_prefix"; then
        echo "$0: could not boot or copy the template prefix $template" >&2
        rm -rf -- "$own_prefix"
        exit 1
      fi
    fi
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
  rm -f -- "$unfinished"
}

# A run killed outright (CTest ends a test past its time limit with SIGKILL,
# which no trap sees, and kills only the processes below the test, not Wine's
# server and programs, which Wine detaches) would leave them running for
# good. A watcher outside this process tree ends them, and removes a fresh
# prefix, once this script is gone without finishing; it looks every five
# seconds (every second was a few hundred `sleep` processes a test run).
unfinished=$(mktemp "${TMPDIR:-/tmp}/orvex-wine-run.XXXXXX") || exit 1
(
  setsid sh -c 'while kill -0 "$1" 2>/dev/null && [ -e "$2" ]; do sleep 5; done
    if [ -e "$2" ]; then
      "$3" -k; rm -f -- "$2"
      if [ -n "$4" ]; then rm -rf -- "$4"; fi
    fi' sh "$$" "$unfinished" "$ORVEX_WINESERVER" "$own_prefix" \
    </dev/null >/dev/null 2>&1 &
)
trap 'finish; exit 130' INT
trap 'finish; exit 143' TERM

# Keep the server alive between programs for as long as this run lasts. Its
# output goes nowhere, so it never holds a pipe of CMD's caller open.
"$ORVEX_WINESERVER" -p </dev/null >/dev/null 2>&1
# Create or update the prefix up front (in a copy of a template: start its
# services), so the first test is not charged with it; wineboot returns once
# the prefix is ready.
"$ORVEX_WINE" "$(orvex_wine_program wineboot)" -i </dev/null >/dev/null 2>&1

"$@"
status=$?
finish
exit "$status"
