# Sourced by scripts/cross.sh for --target mingw64: Windows x86-64 with
# Debian's MinGW-w64 cross compilers (POSIX threads), run under Wine.
# Debian has no Windows packages of Tcl, GMP, MPFR or GoogleTest, so they
# are built here once into the sysroot: Tcl, its Thread package, GMP and
# MPFR from Debian's source packages (Tcl through its own win/configure),
# GoogleTest from the sources Debian's googletest package ships.
triple=x86_64-w64-mingw32
scripts/deps.sh cmake make xz-utils m4 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 googletest
root=$cache/sysroot-mingw64
work=$cache/src-mingw64
export WINEPREFIX=$cache/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The upstream sources of Debian's source package $1, unpacked into $work;
# prints the folder.
upstream_source() {
  private_sources amd64 deb-src
  private_apt amd64 update >/dev/null
  mkdir -p "$work/$1"
  (cd "$work/$1" && private_apt amd64 source --download-only "$1" >/dev/null)
  local orig
  orig=$(ls "$work/$1"/*.orig.tar.* | head -1)
  tar -xf "$orig" -C "$work/$1"
  local dir
  dir=$(find "$work/$1" -mindepth 1 -maxdepth 1 -type d | head -1)
  # Debian's upstream tarball of GMP leaves out the manual (under the GFDL),
  # which the generated build files still name.
  if [ -f "$dir/configure" ] && [ ! -d "$dir/doc" ] && grep -q 'doc/Makefile' "$dir/configure"; then
    sed -i 's| doc/Makefile||' "$dir/configure"
    sed -i 's|^\(SUBDIRS = .*\) doc$|\1|' "$dir/Makefile.in"
  fi
  echo "$dir"
}

if [ ! -f "$root/.complete" ]; then
  rm -rf "$root" "$work"
  mkdir -p "$root" "$work"
  tcl=$(upstream_source tcl8.6)
  (cd "$tcl/win" && ./configure --host=$triple --prefix="$root" --enable-64bit --enable-threads >/dev/null &&
    make -j "$jobs" >/dev/null && make install >/dev/null)
  # The private headers, laid out as Debian lays them, for the compiled
  # brackets.
  mkdir -p "$root/include/tcl-private"
  cp -r "$tcl/generic" "$tcl/win" "$root/include/tcl-private/"
  # The Thread package, for the tests of the library on many threads.
  thread=$(upstream_source tcl-thread)
  (cd "$thread" && ./configure --host=$triple --with-tcl="$root/lib" --prefix="$root" --enable-64bit >/dev/null &&
    make -j "$jobs" >/dev/null && make install-binaries install-libraries >/dev/null)
  gmp=$(upstream_source gmp)
  (cd "$gmp" && ./configure --host=$triple --prefix="$root" --enable-static --disable-shared >/dev/null &&
    make -j "$jobs" >/dev/null && make install >/dev/null)
  mpfr=$(upstream_source mpfr4)
  (cd "$mpfr" && ./configure --host=$triple --prefix="$root" --with-gmp="$root" --enable-static \
    --disable-shared >/dev/null && make -j "$jobs" >/dev/null && make install >/dev/null)
  cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw64.cmake" \
    -DQX_CROSS_SYSROOT="$root" -DCMAKE_INSTALL_PREFIX="$root" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$work/googletest" -j "$jobs" >/dev/null
  cmake --install "$work/googletest" >/dev/null
  touch "$root/.complete"
fi

# Wine with its own prefix under the cache, where the programs find Tcl's
# DLLs, for ctest whoever runs it.
WINEPATH=$(wine winepath -w "$root/bin" 2>/dev/null | tr -d '\r')
runner=$cache/wine-run
cat >"$runner" <<RUNNER
#!/bin/sh
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPATH='$WINEPATH'
exec wine "\$@"
RUNNER
chmod +x "$runner"

build=build-$target
cmake -S . -B "$build" -DQX_TESTS=ON -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw64.cmake" \
  -DQX_CROSS_SYSROOT="$root" -DQX_WINE="$runner" -DQX_LINE_EDITING=OFF >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# One wineserver for the whole run, started and its prefix brought up to
# date before ctest starts its programs side by side: otherwise the first
# of them can race the server's start and fail before it runs (seen once:
# a test failing in 0.00 s with no output).
WINEPREFIX=$WINEPREFIX wineserver -p 60 2>/dev/null || true  # already running: it stays
"$runner" cmd /c exit >/dev/null 2>&1 || true
ctest --output-on-failure -j "$jobs" "$@"
