#!/usr/bin/env bash
# The whole test run from nothing: installs what is missing, builds the host
# build (sanitized) and the Windows build, runs both test suites (the Windows
# one under Wine) and a short fixed-seed run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh all

echo "== host build and tests (ASan + UBSan)"
cmake --preset host
cmake --build --preset host
ctest --preset host

echo "== Windows build and tests under Wine"
cmake --preset windows
cmake --build --preset windows
tests/wine/with-wine.sh --fresh-prefix ctest --preset windows

echo "== fuzz targets, fixed seed, bounded runs"
cmake --preset fuzz
cmake --build --preset fuzz
fuzz/run.sh
