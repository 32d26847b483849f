#!/usr/bin/env bash
# The league's job list run by GNU parallel, through its --sshloginfile with
# the local machine (":") as the one host, and its standings compared with
# the local runner's.
#   tools/ci/parallel-local.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
gorvik=$build/src/app/gorvik

if ! command -v parallel >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq parallel
fi

work=$(mktemp -d /tmp/gorvik-parallel-XXXXXX)
trap 'rm -rf "$work"' EXIT
source "$here/tools/ci/league-plan.sh"
write_plan
local_reference

echo "2/:" >"$work/hosts"    # two jobs at a time on this machine
# The README's command, with this machine as the SSH host.
"$gorvik" tournament jobs "$work/plan.toml" --indexes |
  parallel --will-cite --sshloginfile "$work/hosts" "$gorvik" tournament play "$work/plan.toml" --index {} --out "$work/parallel"
same_standings "$work/parallel"
echo "GNU parallel league: same standings as the local run"
