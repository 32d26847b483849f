#!/bin/bash
# Which source folder includes which: one edge per pair, "from -> to (files)",
# then every cycle between folders. A folder is a file's directory under src/
# (scripting/vbscript is a folder of its own, beside scripting).
#
#   tools/folder-deps.sh [SRC]     SRC defaults to the src/ beside this script
#
# Exits 1 when the folders include each other in a cycle, so CI can keep the
# layering.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
cd "$src"

# All folders that hold a source file, longest first, so an include path is
# matched against the deepest folder that contains it.
mapfile -t folders < <(find . -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%h\n' \
  | sed 's|^\./||' | sort -u | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)

folder_of() {
  local path=$1 f
  for f in "${folders[@]}"; do
    case $path in "$f"/*) echo "$f"; return ;; esac
  done
}

declare -A edges=()
while IFS= read -r line; do
  file=${line%%:*}
  inc=${line#*\"}
  inc=${inc%%\"*}
  from=$(dirname "${file#./}")
  to=$(folder_of "$inc")
  [[ -n $to && $to != "$from" ]] || continue
  key="$from -> $to"
  edges[$key]=$(( ${edges[$key]:-0} + 1 ))
done < <(grep -rE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+/' --include='*.cpp' --include='*.h' . || true)

for key in "${!edges[@]}"; do
  echo "$key (${edges[$key]})"
done | sort
echo "$(printf '%s\n' "${!edges[@]}" | grep -c . || true) edges between ${#folders[@]} folders"

# Cycles: the strongly connected components with more than one folder.
printf '%s\n' "${!edges[@]}" | awk -F' -> ' '
  { out[$1] = out[$1] " " $2; node[$1]; node[$2] }
  function reach(a, b,    seen, stack, n, x, i, k, nb) {
    delete seen; n = 0; stack[++n] = a
    while (n > 0) {
      x = stack[n--]
      if (x == b) return 1
      if (x in seen) continue
      seen[x] = 1
      k = split(out[x], nb, " ")
      for (i = 1; i <= k; i++) stack[++n] = nb[i]
    }
    return 0
  }
  END {
    found = 0
    for (a in node) {
      if (a in done) continue
      comp = a
      for (b in node)
        if (b != a && !(b in done) && reach(a, b) && reach(b, a)) { comp = comp " " b; done[b] = 1 }
      done[a] = 1
      if (comp != a) { print "cycle: " comp; found = 1 }
    }
    exit found
  }' | sort && status=0 || status=$?
if ((status == 0)); then echo "no cycle"; fi
exit "$status"
