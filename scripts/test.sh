#!/usr/bin/env bash
# Installs what is missing, builds everything (and the fuzz programs with
# clang) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
# The libFuzzer programs with clang: built only (the replays of their corpora
# are among the tests).
bash "$root/scripts/build-fuzz.sh"
build=${BUILD_DIR:-$root/build}
cd "$build"
# Most tests wait on a program or an X server more than they compute: twice as
# many at once as there are cores keeps the cores busy.
ctest --output-on-failure -j "${JOBS:-$(( $(nproc) * 2 ))}" --timeout 900
echo "test run took $(( $(date +%s) - start )) s"
