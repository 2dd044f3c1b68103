#!/usr/bin/env bash
# Configures (once) and builds the suite into build/ (or $BUILD_DIR); with
# TARGET set, only that target and what it needs (scripts/run.sh builds one
# program this way).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
if [ -n "${TARGET:-}" ]; then
  cmake --build "$build" -j "$jobs" --target "$TARGET"
else
  cmake --build "$build" -j "$jobs"
fi
