#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them, one after the other:
#   fuzz/run.sh SECONDS [TARGET...]     (default 60 seconds; targets vbscript recording)
# The time is shared: vbscript gets two thirds, the recording reader one third
# (each target alone gets it all). Exits non-zero when a fuzzer finds a crash,
# leak, hang or sanitizer report; the reproducer is left in fuzz/out/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(vbscript recording)
out="$here/out"
mkdir -p "$out"
cxx=${CXX_FUZZ:-clang++}

# build NAME SOURCES...: compiles fuzz/NAME_fuzz.cpp with the sources when
# any of them (or this script) is newer than the program.
build() {
  local name=$1; shift
  local bin="$out/${name}_fuzz"
  local newest
  newest=$(ls -t "$@" "$0" | head -1)
  if [ ! -x "$bin" ] || [ "$newest" -nt "$bin" ]; then
    echo "building $bin"
    "$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
      -I "$root/src" $(printf '%s\n' "$@" | grep '\.cpp$') -o "$bin"
  fi
}

# share NAME: this target's seconds.
share() {
  if [ ${#targets[@]} -eq 1 ]; then echo "$seconds"
  elif [ "$1" = vbscript ]; then echo $(( seconds * 2 / 3 ))
  else echo $(( seconds - seconds * 2 / 3 )); fi
}

for t in "${targets[@]}"; do
  case "$t" in
    vbscript)
      build vbscript "$here/vbscript_fuzz.cpp" "$root/src/scripting/value.cpp" "$root/src/scripting/script_object.cpp" \
        "$root"/src/scripting/vbscript/*.cpp "$root"/src/scripting/vbscript/*.h
      mkdir -p "$here/corpus-work"
      (cd "$out" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$out/vbscript_fuzz" -max_total_time="$(share vbscript)" -timeout=10 -rss_limit_mb=2560 -max_len=4096 \
        -dict="$here/vbscript.dict" -print_final_stats=1 "$here/corpus-work" "$here/corpus")
      ;;
    recording)
      build recording "$here/recording_fuzz.cpp" "$root/src/recording/reader.cpp" "$root/src/recording/reader.h" \
        "$root/src/recording/format.h" "$root/src/base/plain_file.cpp" "$root/src/base/plain_file.h" "$root/src/viewer/replay_view.cpp" "$root/src/viewer/replay_view.h" \
        "$root/src/viewer/summary.cpp" "$root/src/viewer/summary.h"
      mkdir -p "$out/recording-work"
      (cd "$out" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$out/recording_fuzz" -max_total_time="$(share recording)" -timeout=10 -rss_limit_mb=2560 -max_len=20000 \
        -print_final_stats=1 "$out/recording-work" "$here/corpus-recording")
      ;;
    *)
      echo "unknown fuzz target $t (vbscript, recording)" >&2
      exit 2
      ;;
  esac
done
