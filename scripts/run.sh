#!/usr/bin/env bash
# Builds the suite and starts the weaving program quillo on the user's display.
#   bash scripts/run.sh [FABRIC]     FABRIC: a fabric file to open at start
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display: DISPLAY is not set." >&2
  echo "quillo is an X11 program. Run it on a desktop, or without a screen under a" >&2
  echo "virtual X server:  xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/run.sh" >&2
  exit 1
fi
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" >/dev/null
build=${BUILD_DIR:-$root/build}
if [ $# -ge 1 ]; then
  exec "$build/run/bin/quillo" "$(realpath -- "$1")" -nosplash
fi
exec "$build/run/bin/quillo"
