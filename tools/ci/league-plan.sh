# Shared by the league scripts: a small plan of the sample robots and a
# reference run on this machine. Sourced, not run.
# Needs: $gorvik (the executable), $here (the source folder), $work (scratch).

write_plan() {
  cat >"$work/plan.toml" <<PLAN
name = "CI league"
robots = ["$here/robots/spinner.jsr", "$here/robots/turtle.vbr", "$here/robots/rammer.jsr",
          "$here/robots/wallrunner.vbr"]
format = "round-robin"
games = 1
seeds = 1
arena = 300
PLAN
}

# The league played here with --jobs 2: $work/local.json
local_reference() {
  "$gorvik" tournament run "$work/plan.toml" --out "$work/local" --jobs 2
  "$gorvik" tournament standings "$work/local" --json "$work/local.json" >/dev/null
}

# Compares the standings of league folder $1 with the local run's.
same_standings() {
  "$gorvik" tournament standings "$1" --json "$1.json"
  if ! cmp -s "$work/local.json" "$1.json"; then
    echo "FAIL: the standings of $1 differ from the local run's:" >&2
    diff "$work/local.json" "$1.json" >&2 || true
    return 1
  fi
}
