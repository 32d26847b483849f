#!/usr/bin/env bash
# Builds the VBScript engine's libFuzzer target with clang and runs it.
#   fuzz/run.sh SECONDS      (default 60)
# Exits non-zero when the fuzzer finds a crash, leak, hang or sanitizer report;
# the reproducer is left in fuzz/out/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
out="$here/out"
work="$here/corpus-work"
mkdir -p "$out" "$work"

cxx=${CXX_FUZZ:-clang++}
srcs=("$here/vbscript_fuzz.cpp" "$root/src/scripting/value.cpp" "$root/src/scripting/script_object.cpp")
srcs+=("$root"/src/scripting/vbscript/*.cpp)

bin="$out/vbscript_fuzz"
newest=$(ls -t "${srcs[@]}" "$root"/src/scripting/vbscript/*.h "$0" | head -1)
if [ ! -x "$bin" ] || [ "$newest" -nt "$bin" ]; then
  echo "building $bin"
  "$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root/src" "${srcs[@]}" -o "$bin"
fi

cd "$out"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=4096 \
  -dict="$here/vbscript.dict" -print_final_stats=1 "$work" "$here/corpus"
