#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks the installation from outside: the layout, the
# installed game (headless) and server run from another directory and find their data beside
# themselves, the manual pages cover every option of the programs' --help and parsers, and the
# desktop entry, metadata, icons, unit and sample settings are valid.
#   tools/install-check.sh [BUILD_DIR]     (default build/debug; configured and built if missing)
# Ends with "install-check: N passed, M failed"; the exit status is 1 if any check failed.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/debug}
case $build in /*) ;; *) build=$PWD/$build ;; esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset release >/dev/null || { echo "install-check: configure failed"; exit 1; }
  build=$src/build/release
fi
cmake --build "$build" -j "${JOBS:-6}" >/dev/null || { echo "install-check: build failed"; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
P=$work/prefix
elsewhere=$work/elsewhere
mkdir -p "$elsewhere"
# The installed programs see a fresh user: nothing of the machine's own profile or settings.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/share
export XDG_STATE_HOME=$work/home/state XDG_CACHE_HOME=$work/home/cache
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
unset VELMORA_DATA VELMORA_SERVER_DATA

passed=0 failed=0
check() {  # name command...
  local name=$1
  shift
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok    $name"
  else
    failed=$((failed + 1))
    echo "FAIL  $name"
    printf '%s\n' "$out" | tail -15 | sed 's/^/      /'
  fi
}
tool() {  # a check that needs a program: skipped (and said so) without it
  if command -v "$1" >/dev/null; then return 0; fi
  echo "skip  $2 ($1 is not installed)"
  return 1
}

check "cmake --install into a fresh prefix" cmake --install "$build" --prefix "$P"

layout() {
  local missing=0
  for f in bin/velmora bin/velmora-server share/velmora/settings.json share/velmora/levels \
    share/velmora-server/ad_config.json share/velmora-server/creatives share/applications/velmora.desktop \
    share/metainfo/com.quenvo.velmora.metainfo.xml share/icons/hicolor/scalable/apps/velmora.svg \
    share/man/man6/velmora.6.gz share/man/man8/velmora-server.8.gz share/doc/velmora/copyright \
    share/doc/velmora-server/copyright share/doc/velmora-server/examples/velmora-server.conf \
    lib/systemd/system/velmora-server.service etc/velmora-server/velmora-server.conf; do
    [ -e "$P/$f" ] || { echo "missing: $f"; missing=1; }
  done
  [ ! -e "$P/share/velmora/server" ] || { echo "the server's data is inside the game's"; missing=1; }
  return $missing
}
check "installed layout" layout

# PNG sizes from the IHDR chunk (bytes 16..23: width, height, big-endian).
icons() {
  local bad=0
  for s in 64 128 256; do
    f=$P/share/icons/hicolor/${s}x${s}/apps/velmora.png
    [ -f "$f" ] || { echo "missing icon $s"; bad=1; continue; }
    read -r w h < <(od -An -tu1 -j16 -N8 "$f" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$w" = "$s" ] && [ "$h" = "$s" ] || { echo "icon ${s}: ${w}x${h}"; bad=1; }
  done
  grep -q '<svg' "$P/share/icons/hicolor/scalable/apps/velmora.svg" || { echo "the scalable icon is no SVG"; bad=1; }
  return $bad
}
check "icons at 64, 128, 256 px and scalable" icons

game_run() {
  cd "$elsewhere" || return 1
  printf 'at 3 click TutOnButton\nat 5 click PlayButton\n' > run.txt
  "$P/bin/velmora" data check || return 1
  "$P/bin/velmora" --headless --memory-profile --level 1 --frames 120 --script run.txt \
    --trace GameScript.gameStarted > trace.txt || return 1
  tail -1 trace.txt | grep -q '"GameScript.gameStarted":true' || { tail -2 trace.txt; return 1; }
}
check "installed game runs headless from another directory" game_run

# libcurl and SDL2_mixer are opened by the game itself once its first frame is shown (not linked:
# neither the loader at launch nor dpkg-shlibdeps sees them); the installed window must find both.
opened_at_run_time() {
  cd "$elsewhere" || return 1
  local out
  out=$("$P/bin/velmora" --memory-profile --size 540x960 --frames 30 2>&1) || { printf '%s\n' "$out"; return 1; }
  if grep -E "no network library|no sound library" <<<"$out"; then return 1; fi
  return 0
}
check "installed game opens the libraries it loads after its first frame" opened_at_run_time

# The installed game reads the data beside it, not the source tree's: a copy of the prefix with a
# broken settings file must fail, naming the copy. VELMORA_DATA, then --data, take precedence.
data_lookup() {
  cp -a "$P" "$work/moved" || return 1
  printf '{"no_such_setting": {"value": 1}}\n' > "$work/moved/share/velmora/settings.json"
  cd "$elsewhere" || return 1
  if out=$("$work/moved/bin/velmora" data check 2>&1); then echo "the moved game did not read its own data"; return 1; fi
  case $out in *"$work/moved/share/velmora"* | *no_such_setting*) ;; *) echo "$out"; return 1 ;; esac
  VELMORA_DATA=$P/share/velmora "$work/moved/bin/velmora" data check || return 1
  VELMORA_DATA=$work/moved/share/velmora "$work/moved/bin/velmora" data check --data "$P/share/velmora" || return 1
  rm -rf "$work/moved"
}
check "data beside the program; VELMORA_DATA and --data take precedence" data_lookup

server_run() {
  cd "$elsewhere" || return 1
  "$P/bin/velmora-server" --port 0 > server.log 2>&1 &
  server_pid=$!
  local port="" i
  for i in $(seq 1 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' server.log)
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { cat server.log; return 1; }
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf 'GET /ads/version.php?current=0.1 HTTP/1.0\r\nHost: localhost\r\n\r\n' >&3
  answer=$(cat <&3)
  exec 3<&-
  kill "$server_pid"
  wait "$server_pid"
  local rc=$?
  server_pid=""
  printf '%s\n' "$answer" | head -1 | grep -q ' 200 ' || { printf '%s\n' "$answer"; return 1; }
  printf '%s\n' "$answer" | grep -q '"latest"' || { printf '%s\n' "$answer"; return 1; }
  grep -q "scores in SQLite $P/share/velmora-server/scores.db" server.log || { cat server.log; return 1; }
  [ "$rc" -eq 0 ] || { echo "the server exited with $rc on SIGTERM"; cat server.log; return 1; }
}
check "installed server serves its data from another directory" server_run

# Every option the programs' parsers know and every --help option and setting is in the manual.
man_covers() {  # manual program source-files...
  local page=$1 prog=$2 bad=0
  shift 2
  local text
  text=$(zcat "$P/share/man/$page" | sed 's/\\-/-/g; s/\\e/\\/g') || return 1
  for flag in $("$P/bin/$prog" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u) \
    $(grep -ohE '"--[a-z][a-z0-9-]*"' "$@" | tr -d '"' | sort -u); do
    grep -qF -- "$flag" <<< "$text" || { echo "$page lacks $flag"; bad=1; }
  done
  return $bad
}
settings_covered() {
  local text bad=0
  text=$(zcat "$P/share/man/man6/velmora.6.gz")
  for key in $(grep -oE '^ *"[a-z_]+":' "$P/share/velmora/settings.json" | tr -d ' ":'); do
    grep -qxF -- ".B $key" <<< "$text" || { echo "velmora(6) lacks the setting $key"; bad=1; }
  done
  return $bad
}
check "velmora(6) covers every option" man_covers man6/velmora.6.gz velmora "$src"/src/app/*.cpp
check "velmora(6) covers every setting" settings_covered
check "velmora-server(8) covers every option" man_covers man8/velmora-server.8.gz velmora-server "$src"/src/server/*.cpp

# The sample settings use only the server's own long options as keys.
sample_keys() {
  local help bad=0
  help=$("$P/bin/velmora-server" --help)
  for key in $(sed -nE 's/^#? *([a-z][a-z0-9-]*) *=.*/\1/p' "$P/etc/velmora-server/velmora-server.conf"); do
    grep -qF -- "--$key" <<< "$help" || { echo "sample key $key is no option of velmora-server"; bad=1; }
  done
  return $bad
}
check "sample settings' keys are server options" sample_keys

# One version everywhere it is written: the build, the newest release of the metadata, the
# package changelog, the manual's footer and the version the game reports to the update check.
versions() {
  local v bad=0
  v=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [ -n "$v" ] || { echo "no project version in $build/CMakeCache.txt"; return 1; }
  grep -m1 -o '<release version="[^"]*"' "$P/share/metainfo/com.quenvo.velmora.metainfo.xml" | grep -qF "\"$v\"" ||
    { echo "the metainfo's newest release is not $v"; bad=1; }
  zcat "$P/share/doc/velmora/changelog.gz" | head -1 | grep -qF "($v)" || { echo "the changelog does not start at $v"; bad=1; }
  zcat "$P/share/man/man6/velmora.6.gz" | grep -q "^\.TH .*\"velmora $v\"" || { echo "velmora(6) is not of $v"; bad=1; }
  grep -qF "kGameVersion = \"$v\"" "$src/src/platform/net/HouseAds.h" || { echo "the game reports another version than $v"; bad=1; }
  return $bad
}
check "one version in the build, metadata, changelog, manual and game" versions

tool desktop-file-validate "desktop entry" &&
  check "desktop entry validates" desktop-file-validate "$P/share/applications/velmora.desktop"
tool appstreamcli "metainfo" &&
  check "metainfo validates" appstreamcli validate --no-net --pedantic "$P/share/metainfo/com.quenvo.velmora.metainfo.xml"
tool systemd-analyze "systemd unit" &&
  check "systemd unit verifies" env MANPATH="$P/share/man" systemd-analyze verify "$P/lib/systemd/system/velmora-server.service"

echo "install-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
