#!/usr/bin/env bash
# Start-up cost of the programs: processor time and peak memory of a command
# that only starts and answers (--version), median of RUNS runs.
#   bench/startup.sh [BUILD] [RUNS]      e.g. bench/startup.sh build 21
# Headless matches of a tournament pay this for every match.
set -euo pipefail
build=${1:-build}
runs=${2:-21}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time; ./gorvik.sh build installs it)" >&2; exit 2; }

measure() {
  [ -x "$1" ] || { echo "$1: not built" >&2; return 0; }
  local cpu=() rss=()
  for _ in $(seq "$runs"); do
    # user+system seconds and the largest resident set, in KiB.
    read -r u s m < <(/usr/bin/time -f "%U %S %M" "$@" 2>&1 >/dev/null | tail -1)
    cpu+=("$(awk -v u="$u" -v s="$s" 'BEGIN { print (u + s) * 1000 }')")
    rss+=("$m")
  done
  local mcpu mrss
  mcpu=$(printf '%s\n' "${cpu[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  mrss=$(printf '%s\n' "${rss[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  printf '%-45s %8.0f ms cpu %8.1f MiB\n' "$*" "$mcpu" "$(awk -v m="$mrss" 'BEGIN { print m / 1024 }')"
}

measure "$build/src/app/gorvik" --headless --version
measure "$build/src/app/gorvik" --version
measure "$build/src/app/gorvik-window" --version
measure "$build/src/viewer/gorview" --version
