// What one robot member costs a program, in each language: a loop of 100
// reads of a property, 100 writes of a setting or 100 calls of a method,
// against the same loop on a global variable or a function of the program.
// The "per op" counter is the time of one pass through the loop body; the
// member's own cost is the member case minus the script case. The JScript
// "Accessor" cases read and write a global through a getter and setter of the
// program's own, with no call into the game: what any binding that keeps a
// member an accessor (so a write can be checked) costs at the least.
#include <benchmark/benchmark.h>

#include <string>

#include "scripting/jscript/jscript_host.h"
#include "scripting/vbscript/vbscript_host.h"
#include "members_object.h"

namespace {

using gorvik::MemberInfo;
using gorvik::Value;

using Members = gorvik::bench::Members;

const char jsProgram[] = R"JS(
var g = 812.5, h = 0;
function f(a, b) { return a; }
function ReadGlobal() { var s = 0; for (var i = 0; i < 100; i++) s += g; return s; }
function ReadMember() { var s = 0; for (var i = 0; i < 100; i++) s += energy; return s; }
function WriteGlobal() { for (var i = 0; i < 100; i++) h = i; }
function WriteMember() { for (var i = 0; i < 100; i++) desiredspeed = i; }
function CallFunction() { var s = 0; for (var i = 0; i < 100; i++) s += f(i, 2); return s; }
function CallMember() { var s = 0; for (var i = 0; i < 100; i++) s += fire(i, 2); return s; }
var k = 0;
Object.defineProperty(this, 'acc', { get: function () { return g; }, set: function (v) { k = v; } });
function ReadAccessor() { var s = 0; for (var i = 0; i < 100; i++) s += acc; return s; }
function WriteAccessor() { for (var i = 0; i < 100; i++) acc = i; }
function Plain() { var s = 0; for (var i = 0; i < 100; i++) s += i; return s; }
)JS";

const char vbProgram[] = R"VB(
Dim g, h
g = 812.5
Function f(a, b)
    f = a
End Function
Function ReadGlobal
    Dim s, i
    For i = 1 To 100 : s = s + g : Next
    ReadGlobal = s
End Function
Function ReadMember
    Dim s, i
    For i = 1 To 100 : s = s + energy : Next
    ReadMember = s
End Function
Sub WriteGlobal
    Dim i
    For i = 1 To 100 : h = i : Next
End Sub
Sub WriteMember
    Dim i
    For i = 1 To 100 : desiredspeed = i : Next
End Sub
Function CallFunction
    Dim s, i
    For i = 1 To 100 : s = s + f(i, 2) : Next
    CallFunction = s
End Function
Function CallMember
    Dim s, i
    For i = 1 To 100 : s = s + fire(i, 2) : Next
    CallMember = s
End Function
Function Plain
    Dim s, i
    For i = 1 To 100 : s = s + i : Next
    Plain = s
End Function
)VB";

template <class Host>
void Run(benchmark::State& state, const char* program, const char* routine) {
    Members robot;
    Host host;
    host.addObject("rba", &robot, true);
    if (!host.addCode(program)) {
        state.SkipWithError(host.error().description.c_str());
        return;
    }
    Value result;
    for (auto _ : state) {
        if (!host.run(routine, {}, result)) {
            state.SkipWithError(host.error().description.c_str());
            break;
        }
    }
    state.counters["per op"] =
        benchmark::Counter(100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void JScript(benchmark::State& state, const char* routine) { Run<gorvik::JScriptHost>(state, jsProgram, routine); }
void VBScript(benchmark::State& state, const char* routine) { Run<gorvik::VBScriptHost>(state, vbProgram, routine); }

}  // namespace

BENCHMARK_CAPTURE(JScript, Plain, "Plain");
BENCHMARK_CAPTURE(JScript, ReadGlobal, "ReadGlobal");
BENCHMARK_CAPTURE(JScript, ReadAccessor, "ReadAccessor");
BENCHMARK_CAPTURE(JScript, ReadMember, "ReadMember");
BENCHMARK_CAPTURE(JScript, WriteGlobal, "WriteGlobal");
BENCHMARK_CAPTURE(JScript, WriteAccessor, "WriteAccessor");
BENCHMARK_CAPTURE(JScript, WriteMember, "WriteMember");
BENCHMARK_CAPTURE(JScript, CallFunction, "CallFunction");
BENCHMARK_CAPTURE(JScript, CallMember, "CallMember");
BENCHMARK_CAPTURE(VBScript, Plain, "Plain");
BENCHMARK_CAPTURE(VBScript, ReadGlobal, "ReadGlobal");
BENCHMARK_CAPTURE(VBScript, ReadMember, "ReadMember");
BENCHMARK_CAPTURE(VBScript, WriteGlobal, "WriteGlobal");
BENCHMARK_CAPTURE(VBScript, WriteMember, "WriteMember");
BENCHMARK_CAPTURE(VBScript, CallFunction, "CallFunction");
BENCHMARK_CAPTURE(VBScript, CallMember, "CallMember");
