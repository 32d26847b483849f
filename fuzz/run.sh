#!/usr/bin/env bash
# Builds the libFuzzer targets (CMake option GORVIK_FUZZ, clang) and runs
# them one after the other:
#   fuzz/run.sh SECONDS [NAME...]     (default 60 seconds, every target)
# The seconds are shared equally between the targets. Each starts from its
# seeds in fuzz/corpus-NAME/ (never written) and what earlier runs found in
# fuzz/out/NAME-work/; fuzz/NAME.flags adds its own libFuzzer flags. Exits
# non-zero when a fuzzer finds a crash, leak, hang or sanitizer report; the
# reproducer is left in fuzz/out/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/*_fuzz.cpp; do n=$(basename "$f" _fuzz.cpp); targets+=("$n"); done
fi
out="$here/out"
build=${GORVIK_FUZZ_BUILD:-$root/build-fuzz}
mkdir -p "$out"

for t in "${targets[@]}"; do
  if [ ! -f "$here/${t}_fuzz.cpp" ]; then
    echo "unknown fuzz target $t (fuzz/NAME_fuzz.cpp)" >&2
    exit 2
  fi
done

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
    -DCMAKE_C_COMPILER="${CC_FUZZ:-clang}" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -g" \
    -DGORVIK_FUZZ=ON -DGORVIK_BENCH=OFF ${GORVIK_FUZZ_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 5 ] || share=5
for t in "${targets[@]}"; do
  flags=()
  [ -f "$here/$t.flags" ] && mapfile -t flags < "$here/$t.flags"
  mkdir -p "$out/$t-work" "$here/corpus-$t"
  echo "fuzzing $t for ${share} s"
  (cd "$here" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/fuzz_$t" -max_total_time="$share" -timeout=10 -rss_limit_mb=2560 \
    -artifact_prefix="$out/$t-" -print_final_stats=1 "${flags[@]}" "$out/$t-work" "$here/corpus-$t")
done
