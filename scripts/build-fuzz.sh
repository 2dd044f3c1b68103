#!/usr/bin/env bash
# Configures (once) and builds the libFuzzer programs with clang into
# build-fuzz/ (or $FUZZ_BUILD_DIR): only the "fuzz" target, that is the fuzz
# programs and the libraries they need, without tests or programs, so that a
# change clang refuses is found without doubling the build. With --sanitize
# first, the programs are built with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz-san/ (or $FUZZ_BUILD_DIR), as
# they are run to fuzz; that build takes several times as long. With --check
# first, only the fuzz programs' own sources are compiled, without
# optimisation, into build-fuzz-check/ (or $FUZZ_BUILD_DIR): a quick check
# that clang takes them, for scripts/test.sh (the libraries behind them are
# built by gcc there, and by clang in the two full fuzz builds). Other
# arguments go to the configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=()
check=
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
if [ "${1:-}" = "--sanitize" ]; then
  shift
  variant=(-DSANITIZE=ON)
  build=${FUZZ_BUILD_DIR:-$root/build-fuzz-san}
elif [ "${1:-}" = "--check" ]; then
  shift
  check=1
  variant=("-DQ_FUZZ_FLAGS=-O0;-g0")
  build=${FUZZ_BUILD_DIR:-$root/build-fuzz-check}
fi
jobs=${JOBS:-$(nproc)}
start=$(date +%s)
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
    -DBUILD_TESTING=OFF "${variant[@]}" "$@" >/dev/null
fi
if [ -n "$check" ]; then
  ninja -C "$build" build.ninja >/dev/null
  # The object files of the fuzz programs themselves (CMakeFiles/fuzz_*.dir).
  mapfile -t objects < <(ninja -C "$build" -t targets all | sed -n 's|^\([^:]*/CMakeFiles/fuzz_[^/]*\.dir/[^:]*\.o\): .*|\1|p')
  if [ "${#objects[@]}" -eq 0 ]; then
    echo "build-fuzz.sh: no fuzz program sources found in $build" >&2
    exit 1
  fi
  # Each by its own compile command: as ninja's targets they would first wait
  # for what pictol's generated sources wait for, the libraries behind the
  # fuzz programs, which clang would then build too (two thirds of the
  # check's processor time). The sources need nothing generated.
  for object in "${objects[@]}"; do mkdir -p "$build/$(dirname "$object")"; done
  cd "$build"
  ninja -t commands -s "${objects[@]}" >fuzz-check-commands.txt
  tr '\n' '\0' <fuzz-check-commands.txt | xargs -0 -n 1 -P "$jobs" sh -c
else
  cmake --build "$build" -j "$jobs" --target fuzz
fi
echo "fuzz build took $(( $(date +%s) - start )) s"
