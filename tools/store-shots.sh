#!/bin/sh
# Takes the store screenshots named in the metainfo (packaging/screenshots/*.png) with the game's
# own screenshot mode: the wide main menu and a wide run of tools/shots.sh's set.
#   tools/store-shots.sh [build/release/velmora]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$here/build/release/velmora}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$here/tools/shots.sh" "$exe" "$tmp"
mkdir -p "$here/packaging/screenshots"
cp "$tmp/menu_wide.png" "$here/packaging/screenshots/menu.png"
cp "$tmp/wide_run1000.png" "$here/packaging/screenshots/run.png"
echo "wrote packaging/screenshots/menu.png and run.png"
