#!/usr/bin/env bash
# demo-in-wine.sh LAUNCHER_EXE LINK
#
# The Wine half of scripts/demo.sh, which runs it inside tests/wine/with-wine.sh:
# opens LINK with the launcher and shows the launcher's exit status, then what
# it printed and the companion's greeting. The companion writes to the
# launcher's output and outlives it, and with-wine.sh ends every program of
# its prefix once this script returns, so this waits for the greeting first.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $# -ne 2 ]]; then
  echo "usage: $0 LAUNCHER_EXE LINK" >&2
  exit 2
fi
# shellcheck source=SCRIPTDIR/../tests/wine/wine-env.sh
. "$here/../tests/wine/wine-env.sh"
orvex_find_wine || exit 127

launcher=$1 link=$2
out=$(mktemp "${TMPDIR:-/tmp}/orvex-demo-out.XXXXXX")
trap 'rm -f -- "$out"' EXIT

"$ORVEX_WINE" "$launcher" "$link" >"$out"
echo "launcher exit status: $?"
for _ in $(seq 50); do grep -q hello "$out" && break; sleep 0.1; done
cat "$out"
