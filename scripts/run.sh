#!/usr/bin/env bash
# Builds the suite and starts the weaving program quillo (or, with --mantel,
# the drape program mantel) on the user's display.
#   bash scripts/run.sh [FABRIC]           FABRIC: a fabric file to open at start
#   bash scripts/run.sh --mantel [FILE]    FILE: a model image or a ".drape" project
#   bash scripts/run.sh pictol [IMAGE]     the paint program; IMAGE: a picture to open
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=quillo
if [ "${1:-}" = "--mantel" ]; then
  program=mantel
  shift
elif [ "${1:-}" = "pictol" ]; then
  program=pictol
  shift
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display: DISPLAY is not set." >&2
  echo "$program is an X11 program. Run it on a desktop, or without a screen under a" >&2
  echo "virtual X server:  xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/run.sh" >&2
  exit 1
fi
if [ -z "${Q_RUN_NO_BUILD:-}" ]; then
  bash "$root/scripts/install-deps.sh"
  # Only the program, the resources of its run tree and the helpers it starts
  # are built (scripts/test.sh builds everything); ninja shows its progress.
  if [ ! -x "${BUILD_DIR:-$root/build}/run/bin/$program" ]; then
    echo "Building $program and what it runs; a first build takes roughly 12 to 20 minutes on 2 cores."
  fi
  TARGET="run_$program" bash "$root/scripts/build.sh"
fi
build=${BUILD_DIR:-$root/build}
if [ "$program" = pictol ]; then
  if [ $# -ge 1 ]; then
    exec "$build/run/bin/pictol" "$(realpath -- "$1")"
  fi
  exec "$build/run/bin/pictol"
fi
if [ "$program" = mantel ]; then
  if [ $# -ge 1 ]; then
    exec "$build/run/bin/mantel" "$(realpath -- "$1")"
  fi
  exec "$build/run/bin/mantel"
fi
if [ $# -ge 1 ]; then
  exec "$build/run/bin/quillo" "$(realpath -- "$1")" -nosplash
fi
exec "$build/run/bin/quillo"
