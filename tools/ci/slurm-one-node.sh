#!/usr/bin/env bash
# A real one-node Slurm: installs slurm-wlm and munge when missing, starts
# munged, slurmctld and slurmd on a configuration of this run, plays a small
# league through `gorvik tournament slurm`, and checks that its standings
# equal those of the same league played by the local runner.
#   tools/ci/slurm-one-node.sh [BUILD_DIR]
# With MEASURE=1 it also plays the league one task at a time, as one task
# per match and as one task for all matches, and prints the time of each:
# the difference divided by the matches is Slurm's cost of a task.
# Needs root (the daemons run as root on a private configuration).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
gorvik=$build/src/app/gorvik

missing=()
for p in slurm-wlm munge; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

work=$(mktemp -d /tmp/gorvik-slurm-XXXXXX)
chmod 755 "$work"
munged_pid=""
stop() {
  # Only the daemons this run started, by the pids they wrote.
  for f in "$work/slurmd.pid" "$work/slurmctld.pid"; do
    [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
  done
  [ -n "$munged_pid" ] && kill "$munged_pid" 2>/dev/null || true
  sleep 1
  rm -rf "$work"
}
trap stop EXIT

# munged, unless one already runs (its socket answers).
mkdir -p /run/munge && chown munge:munge /run/munge
if ! munge -n 2>/dev/null | unmunge >/dev/null 2>&1; then
  [ -f /etc/munge/munge.key ] || { /usr/sbin/mungekey --create 2>/dev/null || /usr/sbin/create-munge-key -f; }
  su -s /bin/sh munge -c /usr/sbin/munged
  for _ in $(seq 50); do munge -n 2>/dev/null | unmunge >/dev/null 2>&1 && break; sleep 0.1; done
  munged_pid=$(cat /run/munge/munged.pid 2>/dev/null || true)
fi

H=$(hostname -s)
mkdir -p "$work/spool" "$work/state"
cat >"$work/slurm.conf" <<CONF
ClusterName=gorvikci
SlurmctldHost=$H
AuthType=auth/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SlurmUser=root
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmdSpoolDir=$work/spool
StateSaveLocation=$work/state
SlurmctldLogFile=$work/ctld.log
SlurmdLogFile=$work/d.log
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
NodeName=$H CPUs=$(nproc) State=UNKNOWN
PartitionName=debug Nodes=$H Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$work/slurm.conf
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"
for _ in $(seq 100); do sinfo -h -o %T 2>/dev/null | grep -q idle && break; sleep 0.2; done
sinfo

source "$here/tools/ci/league-plan.sh"
write_plan
local_reference

"$gorvik" tournament slurm "$work/plan.toml" --out "$work/slurm" --partition debug --batch 2 --wait
"$gorvik" tournament status "$work/slurm"
same_standings "$work/slurm"
echo "Slurm league: same standings as the local run"

if [ "${MEASURE:-0}" = 1 ]; then
  jobs=$("$gorvik" tournament jobs "$work/plan.toml" --indexes | wc -l)
  for batch in 1 "$jobs"; do
    start=$(date +%s.%N)
    "$gorvik" tournament slurm "$work/plan.toml" --out "$work/m$batch" --batch "$batch" \
      --max-running 1 --wait >/dev/null
    end=$(date +%s.%N)
    echo "batch $batch: $jobs matches in $(awk "BEGIN { print $end - $start }") s"
  done
fi
