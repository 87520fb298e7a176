#!/usr/bin/env bash
# package.sh [BUILD_DIR]
#
# Builds the Windows launcher (the `windows` preset, a stripped MinSizeRel
# build) and packs it with the registration scripts and USAGE.txt into
# dist/orvex-launcher-<version>-win64.zip, everything under one top folder.
# Refuses to pack an .exe that needs any DLL beyond the system's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/windows}")
version=$(tr -d ' \r\n' <"$root/packaging/VERSION")
name="orvex-launcher-$version-win64"
zip="$root/dist/$name.zip"

cd "$root"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake --preset windows -B "$build"
fi
cmake --build "$build" --target orvex-launcher
exe="$build/orvex-launcher.exe"

# Only DLLs that every Windows has: the kernel and the system C runtime.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
foreign=$(grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' \
  <<<"$imports" || true)
if [[ -n "$foreign" ]]; then
  echo "package.sh: orvex-launcher.exe needs DLLs Windows does not ship:" >&2
  echo "$foreign" >&2
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf -- "$stage"' EXIT
mkdir "$stage/$name"
cp "$exe" "$stage/$name/"
# Windows' cmd.exe needs CRLF, whatever the checkout did to line endings.
for file in register.cmd unregister.cmd USAGE.txt; do
  sed 's/\r*$/\r/' "$root/packaging/$file" >"$stage/$name/$file"
done

mkdir -p "$root/dist"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")
echo "$zip"
(cd "$stage" && ls -l "$name")
