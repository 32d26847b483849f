#!/bin/sh
# Instructions per call of a script host's run() in a benchmark program,
# counted by callgrind: exact and repeatable where timings on a busy machine
# are not, so a change to the interpreter's hot path (the debugger's hooks)
# can be compared before and after.
#
#   bench/script_run_instructions.sh BENCH_PROGRAM FILTER [FUNCTION]
#
# FILTER selects the benchmarks (--benchmark_filter); FUNCTION is the host's
# run() to count (default VBScriptHost::run). Prints the calls seen and the
# instructions per call, inclusive of everything run() called.
set -eu
program=$1
filter=$2
function=${3:-VBScriptHost::run}
out=$(mktemp)
trap 'rm -f "$out" "$out.log"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" --log-file="$out.log" \
    "$program" --benchmark_filter="$filter" --benchmark_min_time=0.2 >/dev/null 2>&1
# Every call of FUNCTION: "cfn=" names the callee, "calls=N ..." follows with
# the inclusive cost of those N calls on the next line.
awk -v want="$function" '
    /^cfn=/ {
        line = $0; sub(/^cfn=/, "", line)
        id = line; sub(/ .*/, "", id)
        name = line; sub(/^\([0-9]+\) ?/, "", name)
        if (name != "") names[id] = name
        callee = names[id]
        next
    }
    /^fn=/ {
        line = $0; sub(/^fn=/, "", line)
        id = line; sub(/ .*/, "", id)
        name = line; sub(/^\([0-9]+\) ?/, "", name)
        if (name != "") names[id] = name
        next
    }
    /^calls=/ { split(substr($0, 7), c, " "); pending = (index(callee, want) > 0) ? c[1] : 0; getcost = 1; next }
    getcost == 1 { if (pending > 0) { calls += pending; ir += $2 } getcost = 0; next }
    END {
        if (calls == 0) { print "no calls of " want; exit 1 }
        printf "%d calls, %.0f instructions per call\n", calls, ir / calls
    }
' "$out"
