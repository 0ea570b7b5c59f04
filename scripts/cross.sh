#!/usr/bin/env bash
# Builds the library, the calculator and the tests for another machine and
# runs them all under ctest, through qemu-user (aarch64, s390x) or Wine
# (mingw64):
#   scripts/cross.sh aarch64|s390x|mingw64 [ctest arguments...]
# (scripts/test.sh --target T calls it). The target's Tcl, GMP, MPFR and
# GoogleTest come from Debian's packages of that architecture, unpacked
# into a private sysroot under the cache folder (QX_CROSS_CACHE, by
# default ~/.cache/quorix-cross) rather than installed: multiarch would
# replace the host's own libc and tclsh. Windows has no such packages, so
# its Tcl is built there from Debian's Tcl source with MinGW-w64, and its
# GoogleTest from the sources Debian's googletest ships. The build goes
# into build-TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
target=${1:?usage: scripts/cross.sh aarch64|s390x|mingw64 [ctest arguments...]}
shift
cache=${QX_CROSS_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quorix-cross}
jobs=${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}

# apt-get over a private state (lists, downloads, an empty dpkg status) for
# architecture $1, so that the host's own apt and dpkg are left alone.
private_apt() {
  local arch=$1 dir=$cache/apt-$1
  shift
  mkdir -p "$dir/lists/partial" "$dir/archives/partial" "$dir/etc"
  [ -f "$dir/status" ] || : >"$dir/status"
  apt-get -q -o APT::Architecture="$arch" -o APT::Architectures::="$arch" \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir" -o Dir::Cache::archives="$dir/archives" \
    -o Dir::State::status="$dir/status" -o Dir::Etc::SourceParts="$dir/etc" \
    -o Dir::Etc::SourceList="$dir/sources.list" -o APT::Sandbox::User=root -o Debug::NoLocking=1 "$@"
}

# The host's own apt sources, of type $2 (deb, or deb-src for source
# packages), for the private apt of architecture $1.
private_sources() {
  local dir=$cache/apt-$1 type=$2 f
  mkdir -p "$dir/etc"
  : >"$dir/sources.list"
  rm -f "$dir/etc/"*
  if [ -f /etc/apt/sources.list ]; then
    sed -n "s/^deb\(-src\)\{0,1\} /$type /p" /etc/apt/sources.list | sort -u >"$dir/sources.list"
  fi
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    case $f in
      *.sources) sed "s/^Types:.*/Types: $type/" "$f" >"$dir/etc/$(basename "$f")" ;;
      *.list) sed -n "s/^deb\(-src\)\{0,1\} /$type /p" "$f" | sort -u >"$dir/etc/$(basename "$f")" ;;
    esac
  done
}

# Unpacks Debian packages of architecture $1 (the rest) into sysroot $2.
unpack_packages() {
  local arch=$1 root=$2
  shift 2
  private_sources "$arch" deb
  private_apt "$arch" update >/dev/null
  local debs=$cache/debs-$arch
  mkdir -p "$debs" "$root"
  (cd "$debs" && private_apt "$arch" download "$@" >/dev/null)
  local deb
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$root"; done
}

linux_target() {
  local arch=$1 triple=$2 qemu=$3
  scripts/deps.sh cmake make xz-utils qemu-user "g++-$triple"
  local root=$cache/sysroot-$arch
  if [ ! -f "$root/.complete" ]; then
    rm -rf "$root" "$cache/debs-$arch"
    unpack_packages "$arch" "$root" libc6 libgcc-s1 libstdc++6 zlib1g libtcl8.6 tcl8.6 tcl8.6-dev \
      libgmp10 libgmpxx4ldbl libgmp-dev libmpfr6 libmpfr-dev libgtest-dev tcl-thread
    # The development links are absolute: make them point into the sysroot.
    find "$root" -type l -lname '/*' | while read -r link; do
      ln -sfn "$root$(readlink "$link")" "$link"
    done
    touch "$root/.complete"
  fi
  build=build-$target
  cmake -S . -B "$build" -DQX_TESTS=ON -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-$target.cmake" \
    -DQX_CROSS_SYSROOT="$root" -DQX_LINE_EDITING=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
  cd "$build"
  ctest --output-on-failure -j "$jobs" "$@"
}

case $target in
  aarch64) linux_target arm64 aarch64-linux-gnu qemu-aarch64 "$@" ;;
  s390x) linux_target s390x s390x-linux-gnu qemu-s390x "$@" ;;
  mingw64) . scripts/cross-mingw.sh ;;
  *) echo "unknown target \"$target\": aarch64, s390x or mingw64" >&2; exit 2 ;;
esac
