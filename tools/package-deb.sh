#!/usr/bin/env bash
# Builds the Debian packages velmora and velmora-server (CPack's DEB generator; the library
# dependencies are found by dpkg-shlibdeps) in build/package, with Debian's hardening flags,
# then runs lintian on them when it is installed.
#   tools/package-deb.sh            -> build/package/velmora_*.deb, velmora-server_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
command -v dpkg-shlibdeps >/dev/null || { echo "package-deb: dpkg-dev is needed (apt-get install dpkg-dev)" >&2; exit 1; }
out=build/package
# Debian's own compiler and linker flags (fortify, stack protector, relro, bindnow).
# -Wdate-time is left out: the piece checker's cache is keyed on the build's time on purpose.
CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)"
export CPPFLAGS="${CPPFLAGS//-Wdate-time/}"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMORA_GAME_BINDIR=games -DVELMORA_GAME_DATADIR=share/games/velmora >/dev/null
cmake --build "$out" -j "${JOBS:-6}" --target velmora velmora-server velmora-draw-server-art velmora_installed_files
rm -f "$out"/*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls -1 "$out"/*.deb
if command -v lintian >/dev/null; then
  # Errors fail the build; warnings are shown.
  lintian --fail-on error --info "$out"/*.deb
fi
