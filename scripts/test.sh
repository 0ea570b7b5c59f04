#!/usr/bin/env bash
# Builds the library and every test, and runs them all under ctest, first
# under Tcl 8.6 and then under Tcl 9 where a Tcl 9 can be had.
#   scripts/test.sh              in build/ and build-tcl9/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan builds, in
#                                build-asan/ and build-asan-tcl9/
#   scripts/test.sh --target T   cross build for T (aarch64, s390x, mingw64)
#                                in build-T/, run under qemu-user or Wine
#                                (Tcl 8.6)
# The Tcl 9 is the one whose tclConfig.sh is in $QX_TCL9_CONFIG, or else the
# one scripts/tcl9.sh builds (once) from Debian 13's tcl9.0 source package.
# Without either the Tcl 9 run is left out with a note, unless
# QX_REQUIRE_TCL9=1 (as in CI) makes that a failure. QX_JOBS=N caps the
# parallel jobs (all the processors by default).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--target" ]; then
  exec scripts/cross.sh "${2:?--target needs aarch64, s390x or mingw64}" "${@:3}"
fi
scripts/deps.sh cmake g++ make tcl8.6-dev libedit-dev libgtest-dev libgmp-dev libmpfr-dev libbenchmark-dev bc man-db expect tcl-thread

jobs=${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DQX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
suite() {  # build-folder cmake-options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -DQX_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

suite "$build" ${flags[@]+"${flags[@]}"}
config=${QX_TCL9_CONFIG:-}
if [ -z "$config" ] && ! config=$(scripts/tcl9.sh); then
  config=""
fi
if [ -z "$config" ]; then
  echo "No Tcl 9: the suite ran under Tcl 8.6 only. To run it under Tcl 9 too, let" >&2
  echo "scripts/tcl9.sh build one (it needs apt access to Debian's archive), or build" >&2
  echo "Tcl 9.0 yourself (unix/configure --prefix=DIR && make && make install) and" >&2
  echo "set QX_TCL9_CONFIG=DIR/lib." >&2
  [ "${QX_REQUIRE_TCL9:-0}" = 1 ] && exit 1
  exit 0
fi
# The install tests put the Tcl 8.6 build beside this one.
QUORIX_OTHER_BUILD="$PWD/$build" suite "$build-tcl9" ${flags[@]+"${flags[@]}"} -DQX_TCL_CONFIG="$config"
