#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if missing.
# A failed installation is reported but does not stop the caller: the build
# itself then says what is really missing (and optional test tools, such as
# MPFR for the error-bound tests, are left out with a warning).
set -uo pipefail
need=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${need[*]}" >&2
$sudo apt-get update -qq >&2 || true
install() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$@" >&2; }
if ! install "${need[@]}"; then
  # One unavailable package makes apt refuse them all: take them one by one.
  for pkg in "${need[@]}"; do
    install "$pkg" || echo "warning: could not install $pkg" >&2
  done
fi
exit 0
