#!/usr/bin/env bash
# Builds the suite and runs its main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" >/dev/null
build=${BUILD_DIR:-$root/build}
sample=${1:-$root/../shared/testdata/pngsuite/png/basn2c08.png}
exec "$build/run/bin/qload" "$sample"
