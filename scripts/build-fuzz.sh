#!/usr/bin/env bash
# Configures (once) and builds the libFuzzer programs with clang into
# build-fuzz/ (or $FUZZ_BUILD_DIR): only the "fuzz" target, that is the fuzz
# programs and the libraries they need, without tests or programs, so that a
# change clang refuses is found without doubling the build. With --sanitize
# first, the programs are built with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz-san/ (or $FUZZ_BUILD_DIR), as
# they are run to fuzz; that build takes several times as long. With --check
# first, they are built without optimisation into build-fuzz-check/ (or
# $FUZZ_BUILD_DIR): only to find what clang refuses, three times quicker;
# scripts/test.sh builds them so. Other arguments go to the configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=()
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
if [ "${1:-}" = "--sanitize" ]; then
  shift
  variant=(-DSANITIZE=ON)
  build=${FUZZ_BUILD_DIR:-$root/build-fuzz-san}
elif [ "${1:-}" = "--check" ]; then
  shift
  variant=("-DQ_FUZZ_FLAGS=-O0;-g0")
  build=${FUZZ_BUILD_DIR:-$root/build-fuzz-check}
fi
jobs=${JOBS:-$(nproc)}
start=$(date +%s)
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
    -DBUILD_TESTING=OFF "${variant[@]}" "$@" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fuzz
echo "fuzz build took $(( $(date +%s) - start )) s"
