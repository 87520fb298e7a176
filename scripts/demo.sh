#!/usr/bin/env bash
# The main job, end to end on Linux: builds the Windows launcher and, under
# Wine, opens an orvex link naming a folder (with a space and Chinese
# characters) that holds a demo companion. Shows the launcher's Started line
# and the companion's own greeting.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target orvex-launcher corvane-desk-demo

work=$(mktemp -d /tmp/orvex-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
folder="$work/Demo Apps 演示"
mkdir -p "$folder"
cp build/windows/corvane-desk-demo.exe "$folder/corvane-desk.exe"

# Wine sees the Linux root as drive Z:. The page percent-encodes the folder.
. tests/wine/link-text.sh
link="orvex://open?dir=$(percent_encode "$(windows_path "$folder")")"

echo "link: $link"
WINEPREFIX="$work/prefix" tests/wine/with-wine.sh bash -c '
  wine build/windows/orvex-launcher.exe "$1" > "$2/launcher.out"
  echo "launcher exit status: $?"
  for _ in $(seq 50); do grep -q hello "$2/launcher.out" && break; sleep 0.1; done
  cat "$2/launcher.out"' demo "$link" "$work"
