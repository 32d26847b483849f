// A VBScript program loaded into a host and its Core run once per benchmark
// iteration. The program's global `total`, when it keeps one, becomes a
// counter, so a run that did no work shows.
#pragma once

#include <benchmark/benchmark.h>

#include "scripting/vbscript/vbscript_host.h"

namespace gorvik::bench {

inline void runCoreEachIteration(benchmark::State& state, VBScriptHost& host, const char* program,
                                 bool countTotal = true) {
    if (!host.addCode(program)) {
        state.SkipWithError(host.error().description.c_str());
        return;
    }
    Value result;
    for (auto _ : state) {
        if (!host.run("Core", {}, result)) {
            state.SkipWithError(host.error().description.c_str());
            return;
        }
    }
    if (countTotal && host.eval("total", result)) state.counters["total"] = result.toDouble();
}

}  // namespace gorvik::bench
