#!/usr/bin/env bash
# Takes the README's pictures of the arena window and its dialogs on a
# private X server: docs/images/*.png, and the main window once more at
# scale factor 2 (window@2x.png) to check the high-density look.
#   tools/screenshots.sh [BUILD-FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target gorvik_shots
out="$here/docs/images"
mkdir -p "$out"
run() {
  xvfb-run -a -s "-screen 0 1280x1024x24" env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@"
}
run "$build/src/ui/gorvik_shots" "$out"
QT_SCALE_FACTOR=2 run "$build/src/ui/gorvik_shots" "$out/hidpi" "@2x"
mv "$out/hidpi/window@2x.png" "$out/window@2x.png"
rm -rf "$out/hidpi"
