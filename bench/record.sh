#!/usr/bin/env bash
# What --record costs a headless match: the same seeded match of the ten
# sample robots played with and without it, alternately, ROUNDS times each;
# prints the median processor time (user + system) of each, the extra
# fraction, and the size of the recording beside the size of its side files.
#   bench/record.sh [BUILD-DIR] [GAMES] [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build}")
games=${2:-40}
rounds=${3:-5}
gorvik="$build/src/app/gorvik"
[ -x "$gorvik" ] || { echo "no $gorvik: build it first (gbuild gorvik)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
robots=("$here"/robots/*.vbr "$here"/robots/*.jsr)

# Processor seconds of one run, from the kernel's accounting of the child.
cpu() {
    /usr/bin/time -f "%U %S" -o "$work/t" "$gorvik" --headless --quiet --folder "$work/home" --seed 1 \
        --games "$games" "$@" "${robots[@]}" > /dev/null 2>&1
    awk '{ printf "%.2f\n", $1 + $2 }' "$work/t"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

plain=() recorded=()
for ((i = 0; i < rounds; ++i)); do
    plain+=("$(cpu)")
    recorded+=("$(cpu --record "$work/m.rec")")
done
p=$(printf '%s\n' "${plain[@]}" | median)
r=$(printf '%s\n' "${recorded[@]}" | median)
rec=$(stat -c %s "$work/m.rec")
side=0
for f in "$work"/m.rec.*; do side=$((side + $(stat -c %s "$f"))); done
echo "headless, 10 sample robots, $games games, median of $rounds:"
echo "  without --record  ${p} s   (${plain[*]})"
echo "  with --record     ${r} s   (${recorded[*]})"
awk -v p="$p" -v r="$r" 'BEGIN { printf "  --record costs   %+.1f %%\n", (r - p) / p * 100 }'
echo "  recording $rec bytes, side files $side bytes:"
for f in "$work"/m.rec.*; do printf '    %-24s %10d\n' "$(basename "$f")" "$(stat -c %s "$f")"; done
