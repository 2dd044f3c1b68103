#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$(date +%s)
bash "$root/scripts/install-deps.sh"
# A build made here first goes without debug info, compiles each target's
# sources in batches, builds the test programs of a folder as one shared
# program, compiles the test programs' own sources with clang without
# optimisation and links with lld (all quicker to compile and link, for a
# build made once); an existing build keeps its own settings. The libFuzzer
# programs' own sources are among those clang compiles (the replays of their
# corpora are tests), which finds what clang refuses in them.
# The benchmark programs are built too (not run), so that one that no longer
# builds fails here: about a minute more on two cores (they share one set of
# precompiled headers).
# Three compiles for every four cores (at least two): on a machine of eight
# virtual cores, eight compiles at once took a sixth more processor time than
# six for about the same wall time (the compilers contend for memory).
cores=$(nproc)
buildJobs=$(( cores * 3 / 4 > 2 ? cores * 3 / 4 : 2 ))
JOBS=${JOBS:-$buildJobs} bash "$root/scripts/build.sh" -DQ_DEBUG_INFO=OFF -DQ_UNITY=ON -DQ_TEST_BATCH=ON -DQ_USE_LLD=ON -DQ_TEST_CLANG=ON -DBENCH=ON
built=$(date +%s)
build=${BUILD_DIR:-$root/build}
cd "$build"
# Most tests wait on a program or an X server more than they compute: more
# tests at once than there are cores keeps the cores busy. One and a half per
# core (at least four): on eight virtual cores twelve at once took as long as
# sixteen and a fifth less processor time; on two cores four, twice as many.
testJobs=$(( cores * 3 / 2 > 4 ? cores * 3 / 2 : 4 ))
set +e
# glibc's malloc asks for transparent huge pages where the system gives them
# on request: the programs under test (and the tools they start, ImageMagick's
# above all) fault in their heaps a five-hundredth as often. On a virtual
# machine, where a page fault is dear, the tests take about a fifth less
# processor time; nothing else changes.
export GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}
ctest --output-on-failure -j "${JOBS:-$testJobs}" --timeout 900
status=$?
end=$(date +%s)
# The ten longest tests (seconds: the average ctest keeps over the runs in this build).
costs=Testing/Temporary/CTestCostData.txt
if [ -f "$costs" ]; then
  echo "longest tests:"
  sed '/^---/,$d' "$costs" | sort -k3,3 -g -r | head -n 10 | awk '{ printf "  %7.1f s  %s\n", $3, $1 }'
fi
echo "build took $(( built - start )) s, tests took $(( end - built )) s, in all $(( end - start )) s"
exit $status
