#!/usr/bin/env bash
# Builds Tcl 9.0 from Debian 13's tcl9.0 source package into a cache outside
# the source tree, once, and prints the folder that holds its tclConfig.sh
# (the argument of cmake -DQX_TCL_CONFIG=...).
#
#   scripts/tcl9.sh            build if not cached; print the folder
#
# The source comes through apt-get source with a private apt state under the
# cache: a deb-src entry for the trixie suite made from this machine's own
# Debian archive entry (its address and keyring), so the system's apt state
# is left alone and no address is written into the tree. apt checks the
# files against trixie's signed index.
# The cache is ${XDG_CACHE_HOME:-~/.cache}/quorix; QX_TCL9_CACHE moves it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${QX_TCL9_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorix}
suite=trixie
package=tcl9.0

installed() {
  local d
  for d in "$root"/$package.*/lib; do
    [ -f "$d/tclConfig.sh" ] && [ -f "$d/../include/tcl-private/generic/tclInt.h" ] && { echo "$d"; return 0; }
  done
  return 1
}
if dir=$(installed); then
  echo "$dir"
  exit 0
fi

scripts/deps.sh dpkg-dev gpgv debian-archive-keyring make gcc zlib1g-dev

# The machine's main Debian archive: the first deb entry whose suite is the
# running release (not its -security or -updates suites), in either the
# deb822 (.sources) or the one-line (.list) format.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
uri="" keyring=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # One stanza per paragraph; a stanza with the right suite gives URI and key.
  read -r uri keyring < <(awk -v want="$codename" '
    BEGIN { RS = ""; FS = "\n" }
    {
      u = ""; k = ""; s = ""; t = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^URIs:/) { u = $i; sub(/^URIs:[ \t]*/, "", u); sub(/[ \t].*/, "", u) }
        if ($i ~ /^Signed-By:/) { k = $i; sub(/^Signed-By:[ \t]*/, "", k) }
        if ($i ~ /^Suites:/) { s = " " $i " " }
        if ($i ~ /^Types:/) { t = $i }
      }
      if (t ~ /deb/ && s ~ (" " want " ") && u != "") { print u, k; exit }
    }' "$f") || true
  [ -n "$uri" ] && break
done
if [ -z "$uri" ]; then
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk -v want="$codename" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == want) { print $i; exit } }' "$f")
    [ -n "$uri" ] && break
  done
fi
if [ -z "$uri" ]; then
  echo "tcl9.sh: no Debian archive for '$codename' in /etc/apt; build Tcl 9.0 yourself" >&2
  echo "  (unix/configure --prefix=DIR && make && make install) and pass -DQX_TCL_CONFIG=DIR/lib" >&2
  exit 1
fi
[ -n "$keyring" ] || keyring=/usr/share/keyrings/debian-archive-keyring.gpg

state=$root/apt
mkdir -p "$state/lists/partial" "$state/archives/partial" "$state/parts" "$state/src"
printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
  "$uri" "$suite" "$keyring" >"$state/parts/$suite-src.sources"
apt=(apt-get -q
  -o Dir::Etc::SourceList=/dev/null
  -o Dir::Etc::SourceParts="$state/parts"
  -o Dir::State::Lists="$state/lists"
  -o Dir::Cache="$state"
  -o Dir::Cache::archives="$state/archives"
  -o Dir::State::status=/dev/null
  -o Debug::NoLocking=1
  -o APT::Sandbox::User="$(id -un)")
echo "tcl9.sh: fetching $package from $suite into $state" >&2
"${apt[@]}" update >&2
rm -rf "$state/src"/*
(cd "$state/src" && "${apt[@]}" source "$package" >&2)

srcdir=$(find "$state/src" -mindepth 1 -maxdepth 1 -type d -name "$package*" | head -1)
version=$(sed -n 's/^#[ \t]*define TCL_PATCH_LEVEL[ \t]*"\(.*\)"/\1/p' "$srcdir/generic/tcl.h")
prefix=$root/tcl$version
echo "tcl9.sh: building Tcl $version into $prefix" >&2
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
# Packages are searched where Debian's own tclsh9.0 searches them, beside the
# cache's lib, so a Quorix installed into /usr/local or /usr is found by this
# tclsh as by tclsh8.6.
(cd "$srcdir/unix" &&
  TCL_PACKAGE_PATH="$prefix/lib:/usr/local/lib/tcltk:/usr/local/share/tcltk:/usr/lib/tcltk:/usr/share/tcltk" \
  ./configure --prefix="$prefix" >&2 && make -j "$jobs" >&2 && make install >&2)
# The private headers where Debian's packages put them (tclConfig.sh's
# TCL_SRC_DIR), for the compiled brackets.
for part in generic unix; do
  mkdir -p "$prefix/include/tcl-private/$part"
  cp "$srcdir/$part"/*.h "$prefix/include/tcl-private/$part/"
done
[ -f "$prefix/lib/tclConfig.sh" ] || { echo "tcl9.sh: no tclConfig.sh in $prefix/lib" >&2; exit 1; }
echo "$prefix/lib"
