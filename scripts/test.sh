#!/usr/bin/env bash
# Builds the library and every test, and runs them all under ctest.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --target T   cross build for T (aarch64, s390x, mingw64)
#                                in build-T/, run under qemu-user or Wine
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--target" ]; then
  exec scripts/cross.sh "${2:?--target needs aarch64, s390x or mingw64}" "${@:3}"
fi
scripts/deps.sh cmake g++ make tcl8.6-dev libedit-dev libgtest-dev libgmp-dev libmpfr-dev libbenchmark-dev bc man-db expect tcl-thread

build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DQX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DQX_TESTS=ON "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"
