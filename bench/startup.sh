#!/usr/bin/env bash
# Start-up cost of the programs: processor time and peak memory of a command
# that only starts and answers (--version), median of RUNS runs.
#   bench/startup.sh [BUILD] [RUNS]      e.g. bench/startup.sh build 21
# Headless matches of a tournament pay this for every match. Processor time
# comes from the kernel's account of the finished child (wait4), in
# microseconds: a start of a few milliseconds shows as such, not as 0 or 10.
set -euo pipefail
build=${1:-build}
runs=${2:-21}
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 2; }

measure() {
  [ -x "$1" ] || { echo "$1: not built" >&2; return 0; }
  python3 - "$runs" "$@" <<'PY'
import os, statistics, subprocess, sys
runs, cmd = int(sys.argv[1]), sys.argv[2:]
cpu, rss = [], []
for _ in range(runs):
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    cpu.append((ru.ru_utime + ru.ru_stime) * 1000.0)
    rss.append(ru.ru_maxrss / 1024.0)  # KiB to MiB
print("%-45s %8.2f ms cpu %8.1f MiB" % (" ".join(cmd), statistics.median(cpu), statistics.median(rss)))
PY
}

measure "$build/src/app/gorvik" --headless --version
measure "$build/src/app/gorvik" --version
measure "$build/src/app/gorvik-window" --version
measure "$build/src/viewer/gorview" --version
