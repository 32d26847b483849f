#!/usr/bin/env bash
# Takes the README's pictures of the arena window and its dialogs on a
# private X server of 1920 x 1080: docs/images/*.png, the main window once
# more at scale factor 2 (window@2x.png) to check the high-density look, and
# gorview playing a recorded match (gorview.png) with its charts (gorview-charts.png).
#   tools/screenshots.sh [BUILD-FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target gorvik_shots gorview_shots gorvik
out="$here/docs/images"
mkdir -p "$out"
run() {
  xvfb-run -a -s "-screen 0 1920x1080x24" env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@"
}
run "$build/src/ui/gorvik_shots" "$out"
QT_SCALE_FACTOR=2 run "$build/src/ui/gorvik_shots" "$out/hidpi" "@2x"
mv "$out/hidpi/window@2x.png" "$out/window@2x.png"
rm -rf "$out/hidpi"
# gorview: a seeded match of the sample robots, recorded headless.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/src/app/gorvik" --headless --folder "$tmp" --seed 1 --games 2 --record "$tmp/match.rec" \
  "$here"/robots/*.vbr "$here"/robots/*.jsr >/dev/null
run "$build/src/viewer/gorview_shots" "$out/gorview.png" "$tmp/match.rec" "$out/gorview-charts.png"
