#!/bin/sh
# Takes a fixed set of screenshots of the game (menu, running, crash and capture, glider, bike,
# power-ups, the results page and the menu it leads back to, both window shapes) with the given
# program into a directory, so that two builds' pictures can be compared pixel by pixel with
# tools/pngdiff.py.
#   tools/shots.sh build/release/velmora /tmp/shots-a
set -eu
exe=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
cat > "$out/run.txt" <<'S'
at 3 click TutOnButton
at 5 click PlayButton
at 6 set PlayerController.playerLookBack true
S
cat > "$out/results.txt" <<'S'
at 3 click TutOnButton
at 5 click PlayButton
at 6 set PlayerController.playerLookBack true
at 360 set PlayerController.vehicleHit true
at 900 click ResultMenuButton
S
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
home=$(mktemp -d)
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/share XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache
shot() {  # name size frames [script]
  name=$1 size=$2 frames=$3
  shift 3
  set -- "$@"
  if [ $# -gt 0 ]; then s="--script $1"; else s=""; fi
  # shellcheck disable=SC2086
  "$exe" --data "$here/data" --level 1 --memory-profile --seed 1 --size "$size" --frames "$frames" $s \
    --screenshot "$out/$name.png" > "$out/$name.log" 2>&1 || echo "failed: $name (see $out/$name.log)"
}
shot menu 540x960 30
shot menu_wide 1280x720 30
for f in 100 430 700 1000; do shot run$f 540x960 $f "$out/run.txt"; done
for f in 430 1000; do shot wide_run$f 1280x720 $f "$out/run.txt"; done
for f in 1180 1260 1400; do shot crash$f 540x960 $f "$out/run.txt"; done
for f in 300 420 600; do shot glider$f 540x960 $f "$here/tools/checks/glider_trail.txt"; done
for f in 420 500; do shot bike$f 540x960 $f "$here/tools/checks/bike_coins.txt"; done
for f in 290 400; do shot powers$f 540x960 $f "$here/tools/checks/powers_ground.txt"; done
for f in 880 960; do shot results$f 540x960 $f "$out/results.txt"; done
shot wide_results880 1280x720 880 "$out/results.txt"
shot revive1010 540x960 1010 "$here/tools/checks/revive.txt"
rm -rf "$home"
