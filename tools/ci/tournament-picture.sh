#!/usr/bin/env bash
# Renders the README's picture of a league's HTML report: a league of the
# sample robots, its standings as HTML, Chromium's headless screenshot.
#   tools/ci/tournament-picture.sh [BUILD_DIR]   -> docs/images/tournament.png
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d /tmp/gorvik-picture-XXXXXX)
trap 'rm -rf "$work"' EXIT
cat >"$work/league.toml" <<PLAN
name = "Sample robots league"
robots = ["$here/robots/*.vbr", "$here/robots/*.jsr"]
format = "melee-groups"
group = 4
games = 2
seeds = 4
arena = 500
record = true
PLAN
"$build/src/app/gorvik" tournament run "$work/league.toml" --out "$work/league"
"$build/src/app/gorvik" tournament standings "$work/league" --html "$work/report.html" >/dev/null
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1000,1250 \
  --screenshot="$here/docs/images/tournament.png" "file://$work/report.html" 2>/dev/null
