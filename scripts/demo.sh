#!/usr/bin/env bash
# The main job, end to end on Linux: builds the Windows launcher and, under
# Wine, opens an orvex link naming a folder (with a space and Chinese
# characters) that holds a demo companion. Shows the launcher's Started line
# and the companion's own greeting.
#
# It installs only what this needs (CMake, Ninja, the MinGW-w64 cross
# compiler, Wine) and builds the windows-release preset (no tests) in
# build/windows-release, so it leaves the test build in build/windows alone.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh demo
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release --target orvex-launcher corvane-desk-demo
build=build/windows-release

work=$(mktemp -d /tmp/orvex-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
folder="$work/Demo Apps 演示"
mkdir -p "$folder"
cp "$build/corvane-desk-demo.exe" "$folder/corvane-desk.exe"

# Wine sees the Linux root as drive Z:. The page percent-encodes the folder.
# shellcheck source=SCRIPTDIR/../tests/wine/link-text.sh
. tests/wine/link-text.sh
link="orvex://open?dir=$(percent_encode "$(windows_path "$folder")")"

echo "link: $link"
# A fresh Wine prefix of its own, made and removed by with-wine.sh.
tests/wine/with-wine.sh --fresh-prefix \
  bash scripts/demo-in-wine.sh "$build/orvex-launcher.exe" "$link"
