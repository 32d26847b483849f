#!/usr/bin/env bash
# Processor time of the arena window while it waits, over 10 seconds:
#   bench/idle_cpu.sh [BUILD-FOLDER]
# "slow": a match of the sample robots in slow animation (the slider at its
# default, animDelay 2000); "paused": a match held by a robot's debug line.
# Prints the share of one core each used (user + system, from /proc).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# gorvik starts the window program by its full path: the folder is made
# absolute so that the window's process is found by its command line.
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "no build folder ${1:-$here/build}" >&2; exit 2; }
gorvik="$build/src/app/gorvik"
[ -x "$gorvik" ] || { echo "build $gorvik first" >&2; exit 2; }
command -v setsid >/dev/null || { echo "needs setsid (util-linux)" >&2; exit 2; }

# The X server, the window and anything they started run in a session of
# their own, ended as a whole: after each measurement, and on any exit.
runner=""
stop() {
  if [ -n "$runner" ]; then
    kill -TERM -- "-$runner" 2>/dev/null || true
    for _ in $(seq 25); do kill -0 -- "-$runner" 2>/dev/null || break; sleep 0.2; done
    kill -KILL -- "-$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    runner=""
  fi
}
trap stop EXIT INT TERM
ticks=$(getconf CLK_TCK)

measure() {  # NAME ROBOT-FILE...
  local name=$1; shift
  local dir; dir=$(mktemp -d)
  # gorvik.ini: 50 bytes, all defaults but animDelay (offset 32) = 2000.
  python3 -c "import struct,sys; b=bytearray(50); b[32:36]=struct.pack('<i',2000); open(sys.argv[1],'wb').write(b)" \
    "$dir/gorvik.ini"
  setsid xvfb-run -a -s "-screen 0 1920x1080x24" env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    "$gorvik" --folder "$dir" --port 0 --start "$@" >/dev/null 2>&1 &
  runner=$!
  local pid=""
  for _ in $(seq 50); do
    pid=$(pgrep -n -f -- "^$build/src/app/gorvik(-window)? .*$dir" || true)
    [ -n "$pid" ] && break
    sleep 0.2
  done
  [ -n "$pid" ] || { echo "$name: the window did not start" >&2; stop; rm -rf "$dir"; return 1; }
  sleep 3
  local a b
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 10
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  stop
  awk -v n="$name" -v d=$((b - a)) -v t="$ticks" 'BEGIN { printf "%-7s %5.1f %% of a core\n", n, 100 * d / t / 10 }'
  rm -rf "$dir"
}

measure slow "$here"/robots/*.vbr "$here"/robots/*.jsr
pauser=$(mktemp -d)/pauser.vbr
printf 'Sub Core()\r\n  debugprint "held"\r\nEnd Sub\r\n' > "$pauser"
measure paused "$pauser" "$here/robots/turtle.vbr"
rm -rf "$(dirname "$pauser")"
