// Our VBScript engine against Lua 5.4, a well-known fast interpreter, on the
// same small programs: arithmetic with strings, recursive calls, a sieve over
// an array, and a routine call alone. Each benchmark runs one program's Core
// once per iteration; VBScript and Lua run side by side in one process.
// "Ratios" times both in turn (processor time, alternating rounds) and gives
// VBScript's time over Lua's per program, their geometric mean and the ratio
// for one routine call (the calls' loop cost taken out).
// Without liblua5.4-dev the Lua benchmarks skip and the VBScript ones run.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scripting/vbscript/vbscript_host.h"

#ifdef GORVIK_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using gorvik::Value;
using gorvik::VBScriptHost;

struct Program {
    const char* name;
    const char* vb;
    const char* lua;
};

// The same work in both languages: `total` ends up the same number.
const Program kPrograms[] = {
    {"Strings",
     R"VB(
Dim total
Sub Core
    Dim i, s, n
    s = ""
    n = 0
    For i = 1 To 2000
        s = "x" & (i Mod 97)
        n = n + Len(s) * 3 + i \ 7 - (i Mod 5)
    Next
    total = n
End Sub
)VB",
     R"LUA(
total = 0
function Core()
    local s, n = "", 0
    for i = 1, 2000 do
        s = "x" .. (i % 97)
        n = n + #s * 3 + i // 7 - (i % 5)
    end
    total = n
end
)LUA"},
    {"Recursion",
     R"VB(
Dim total
Function Fib(n)
    If n < 2 Then
        Fib = n
    Else
        Fib = Fib(n - 1) + Fib(n - 2)
    End If
End Function
Sub Core
    total = Fib(18)
End Sub
)VB",
     R"LUA(
total = 0
local function Fib(n)
    if n < 2 then return n end
    return Fib(n - 1) + Fib(n - 2)
end
function Core()
    total = Fib(18)
end
)LUA"},
    {"Sieve",
     R"VB(
Dim total
Sub Core
    Dim flags(5000), i, j, count
    count = 0
    For i = 2 To 5000
        flags(i) = True
    Next
    For i = 2 To 5000
        If flags(i) Then
            count = count + 1
            For j = i + i To 5000 Step i
                flags(j) = False
            Next
        End If
    Next
    total = count
End Sub
)VB",
     R"LUA(
total = 0
function Core()
    local flags, count = {}, 0
    for i = 0, 5000 do flags[i] = false end
    for i = 2, 5000 do flags[i] = true end
    for i = 2, 5000 do
        if flags[i] then
            count = count + 1
            for j = i + i, 5000, i do flags[j] = false end
        end
    end
    total = count
end
)LUA"},
};

// A routine call alone: 1000 calls of a routine that adds its argument to
// a variable passed by reference (Lua has no ByRef: it returns the sum),
// against the same loop doing the addition in place.
const char kCallVb[] = R"VB(
Dim total
Sub Add(ByRef acc, x)
    acc = acc + x
End Sub
Sub Core
    Dim i, acc
    acc = 0
    For i = 1 To 1000
        Add acc, i
    Next
    total = acc
End Sub
Sub Inline
    Dim i, acc
    acc = 0
    For i = 1 To 1000
        acc = acc + i
    Next
    total = acc
End Sub
)VB";
const char kCallLua[] = R"LUA(
total = 0
local function Add(acc, x)
    return acc + x
end
function Core()
    local acc = 0
    for i = 1, 1000 do acc = Add(acc, i) end
    total = acc
end
function Inline()
    local acc = 0
    for i = 1, 1000 do acc = acc + i end
    total = acc
end
)LUA";
constexpr double kCalls = 1000;

// One program loaded in one language, its routines run by name.
class Runner {
public:
    virtual ~Runner() = default;
    virtual bool run(const char* routine) = 0;
    virtual double total() = 0;
    virtual std::string error() = 0;
};

class VbRunner final : public Runner {
public:
    explicit VbRunner(const char* text) { ok_ = host_.addCode(text); }
    bool run(const char* routine) override { return ok_ && host_.run(routine, {}, result_); }
    double total() override { return host_.eval("total", result_) ? result_.toDouble() : NAN; }
    std::string error() override { return host_.error().description; }

private:
    VBScriptHost host_;
    Value result_;
    bool ok_ = false;
};

#ifdef GORVIK_HAVE_LUA
class LuaRunner final : public Runner {
public:
    explicit LuaRunner(const char* text) : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        ok_ = luaL_dostring(L_, text) == LUA_OK;
        if (!ok_) error_ = lua_tostring(L_, -1);
    }
    ~LuaRunner() override { lua_close(L_); }
    bool run(const char* routine) override {
        if (!ok_) return false;
        lua_getglobal(L_, routine);
        if (lua_pcall(L_, 0, 0, 0) == LUA_OK) return true;
        error_ = lua_tostring(L_, -1);
        lua_pop(L_, 1);
        return false;
    }
    double total() override {
        lua_getglobal(L_, "total");
        const double t = lua_tonumber(L_, -1);
        lua_pop(L_, 1);
        return t;
    }
    std::string error() override { return error_; }

private:
    lua_State* L_;
    bool ok_ = false;
    std::string error_;
};
#endif

std::unique_ptr<Runner> makeRunner(bool lua, const char* text) {
    if (!lua) return std::make_unique<VbRunner>(text);
#ifdef GORVIK_HAVE_LUA
    return std::make_unique<LuaRunner>(text);
#else
    (void)text;
    return nullptr;
#endif
}

void runEach(benchmark::State& state, bool lua, const char* text, const char* routine) {
    auto r = makeRunner(lua, text);
    if (!r) {
        state.SkipWithError("Lua 5.4 not installed (Debian package liblua5.4-dev)");
        return;
    }
    for (auto _ : state) {
        if (!r->run(routine)) {
            state.SkipWithError(r->error().c_str());
            return;
        }
    }
    state.counters["total"] = r->total();
}

void VBScript(benchmark::State& state) { runEach(state, false, kPrograms[state.range(0)].vb, "Core"); }
void Lua(benchmark::State& state) { runEach(state, true, kPrograms[state.range(0)].lua, "Core"); }
void VBScriptCall(benchmark::State& state) { runEach(state, false, kCallVb, "Core"); }
void LuaCall(benchmark::State& state) { runEach(state, true, kCallLua, "Core"); }

// Processor time of this thread, in seconds.
double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Seconds per run of `routine`, the least of several rounds of `reps` runs.
double secondsPerRun(Runner& r, const char* routine, int reps, std::vector<double>& rounds) {
    const double t0 = cpuNow();
    for (int k = 0; k < reps; ++k)
        if (!r.run(routine)) return NAN;
    const double t = (cpuNow() - t0) / reps;
    rounds.push_back(t);
    return *std::min_element(rounds.begin(), rounds.end());
}

// Each pair alternates: a round of VBScript, a round of Lua, nine times; the
// fastest round of each counts.
void Ratios(benchmark::State& state) {
    if (!makeRunner(true, "")) {
        state.SkipWithError("Lua 5.4 not installed (Debian package liblua5.4-dev)");
        return;
    }
    for (auto _ : state) {
        double logSum = 0;
        for (const Program& p : kPrograms) {
            auto vb = makeRunner(false, p.vb), lua = makeRunner(true, p.lua);
            std::vector<double> rv, rl;
            double tv = 0, tl = 0;
            for (int round = 0; round < 9; ++round) {
                tv = secondsPerRun(*vb, "Core", 20, rv);
                tl = secondsPerRun(*lua, "Core", 20, rl);
            }
            if (!(vb->total() == lua->total()) || std::isnan(tv) || std::isnan(tl)) {
                state.SkipWithError((std::string(p.name) + ": the two programs disagree or failed").c_str());
                return;
            }
            state.counters[std::string(p.name) + " x"] = tv / tl;
            logSum += std::log(tv / tl);
        }
        state.counters["geomean x"] = std::exp(logSum / double(std::size(kPrograms)));
        auto vb = makeRunner(false, kCallVb), lua = makeRunner(true, kCallLua);
        std::vector<double> cv, iv, cl, il;
        double callVb = 0, inlineVb = 0, callLua = 0, inlineLua = 0;
        for (int round = 0; round < 9; ++round) {
            callVb = secondsPerRun(*vb, "Core", 50, cv);
            inlineVb = secondsPerRun(*vb, "Inline", 50, iv);
            callLua = secondsPerRun(*lua, "Core", 50, cl);
            inlineLua = secondsPerRun(*lua, "Inline", 50, il);
        }
        const double perCallVb = (callVb - inlineVb) / kCalls, perCallLua = (callLua - inlineLua) / kCalls;
        state.counters["call ns VBScript"] = perCallVb * 1e9;
        state.counters["call ns Lua"] = perCallLua * 1e9;
        state.counters["call x"] = perCallVb / perCallLua;
    }
}

}  // namespace

BENCHMARK(VBScript)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lua)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(VBScriptCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(LuaCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ratios)->Iterations(1)->Unit(benchmark::kMillisecond);
