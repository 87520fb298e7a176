#!/usr/bin/env bash
# make_icon.sh [--check]
#
# Draws resources/orvex-launcher.ico from resources/orvex-launcher.svg: the
# drawing rendered at 16, 32 and 48 pixels (rsvg-convert, Debian's
# librsvg2-bin) and packed into one icon file (icotool, Debian's icoutils),
# 32-bit images with alpha, which every Windows from 7 on shows.
#
# The .ico is committed, so building the launcher needs neither tool; rerun
# this after changing the drawing. With --check it writes nothing and fails
# when the committed .ico is not what the drawing gives (a test runs this).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
svg=$root/resources/orvex-launcher.svg
ico=$root/resources/orvex-launcher.ico

check=
case ${1:-} in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

for tool in rsvg-convert icotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "make_icon.sh: $tool is missing (scripts/install-deps.sh all installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
pngs=()
for size in 16 32 48; do
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$work/$size.png" "$svg"
  pngs+=("$work/$size.png")
done
icotool --create --output "$work/icon.ico" "${pngs[@]}"

if [[ -n $check ]]; then
  if ! cmp -s "$work/icon.ico" "$ico"; then
    echo "make_icon.sh: $ico is not what $svg draws; run tools/make_icon.sh" >&2
    exit 1
  fi
  echo "make_icon.sh: $ico is up to date"
else
  cp "$work/icon.ico" "$ico"
  echo "make_icon.sh: wrote $ico"
fi
