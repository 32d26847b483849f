#!/usr/bin/env bash
# The arena's size in the maximised window on a 1920x1080 screen:
#   bench/maximised.sh [BUILD-FOLDER]
# Runs the window under Xvfb with a small window manager that maximises
# every window (matchbox-window-manager: apt-get install
# matchbox-window-manager), photographs the screen and measures the longest
# white run down the screen, which is the empty arena's height. Prints it
# and the width of a robot at the default arena (800 units; a robot is 34
# units across).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
gorvik="$build/src/app/gorvik"
[ -x "$gorvik" ] || { echo "build $gorvik first" >&2; exit 2; }
for t in xvfb-run import matchbox-window-manager python3; do
  command -v "$t" >/dev/null || { echo "missing $t (apt-get install xvfb xauth imagemagick matchbox-window-manager)" >&2; exit 2; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export GORVIK="$gorvik" FOLDER="$dir"
xvfb-run -a -s "-screen 0 1920x1080x24" env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb bash -c '
  matchbox-window-manager -use_titlebar yes >/dev/null 2>&1 & wm=$!
  sleep 1
  "$GORVIK" --folder "$FOLDER" --port 0 >/dev/null 2>&1 & app=$!
  sleep 4
  import -window root "$FOLDER/screen.ppm"
  kill "$app" "$wm" 2>/dev/null || true
  wait 2>/dev/null || true'
python3 - "$dir/screen.ppm" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
# Binary PPM: "P6", width, height, maxval, then RGB bytes.
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace(): pos += 1
    if data[pos:pos + 1] == b"#":
        pos = data.index(b"\n", pos); continue
    end = pos
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[pos:end]); pos = end
pos += 1
w, h = int(fields[1]), int(fields[2])
px = data[pos:]
best = 0
for x in range(0, w, 8):
    run = 0
    for y in range(h):
        i = 3 * (y * w + x)
        if px[i:i + 3] == b"\xff\xff\xff":
            run += 1
            best = max(best, run)
        else:
            run = 0
print(f"screen {w}x{h}: arena {best} px high, a robot {best * 34 / 800:.1f} px across at the default arena")
PY
