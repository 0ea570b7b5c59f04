#!/usr/bin/env bash
# Builds the libFuzzer harness with clang and runs it.
#   fuzz/run.sh [seconds] [libFuzzer options...]
# seconds defaults to 60 (what CI runs); 0 runs until stopped or until the
# first finding. The corpus grows in build-fuzz/corpus (kept between runs);
# the seeds are rebuilt from the test suite each time. A finding is written
# to build-fuzz/ as crash-*, leak-*, timeout-* or oom-*; replay it with
#   build-fuzz/fuzz_quorix build-fuzz/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
command -v clang++ >/dev/null || { echo "fuzz: clang++ not found" >&2; exit 1; }
jobs=$(( $(nproc 2>/dev/null || echo 2) < 8 ? $(nproc 2>/dev/null || echo 2) : 8 ))
cmake -S fuzz -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$jobs" >/dev/null
rm -rf build-fuzz/seeds
tclsh fuzz/seeds.tcl build-fuzz/seeds >/dev/null
mkdir -p build-fuzz/corpus
cd build-fuzz
# Tcl keeps allocations of its own at exit, which are not the library's.
export LSAN_OPTIONS="suppressions=../tests/lsan.supp:print_suppressions=0"
exec ./fuzz_quorix -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=512 \
    -dict=../fuzz/quorix.dict -print_final_stats=1 "$@" corpus seeds
