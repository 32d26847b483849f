// The VBScript engine's statement loop: what every statement of a robot's
// program costs, in tight loops, branches and procedure calls. The
// debugger's hook sits on this path, so these show what it costs when no
// debugger is attached, and when one is attached with no breakpoint.
#include <benchmark/benchmark.h>

#include "scripting/vbscript/vbscript_host.h"
#include "vbscript_core.h"

namespace {


// About 30,000 statements per call: loops, If, Select Case, assignments
// and calls of a Sub and a Function.
const char statementsProgram[] = R"VB(
Dim total, hits
Sub Bump(ByRef x)
    x = x + 1
End Sub
Function Twice(n)
    Twice = n * 2
End Function
Sub Core
    Dim i, j, k
    total = 0
    For i = 1 To 1000
        j = i Mod 7
        If j = 0 Then
            hits = hits + 1
        ElseIf j = 3 Then
            Bump hits
        Else
            total = total + j
        End If
        Select Case j
            Case 1, 2: total = total + 1
            Case Else: total = total - 1
        End Select
        k = Twice(j)
        Do While k > 0
            k = k - 4
        Loop
    Next
End Sub
)VB";

void Statements(benchmark::State& state) {
    gorvik::VBScriptHost host;
    gorvik::bench::runCoreEachIteration(state, host, statementsProgram);
}
BENCHMARK(Statements);

struct NeverStopped : gorvik::ScriptDebugger::Listener {
    void stopped(gorvik::ScriptDebugger&) override {}
};

// The same with a debugger listening and no breakpoint: the window while
// its debugger panel watches a robot.
void StatementsDebuggerAttached(benchmark::State& state) {
    gorvik::VBScriptHost host;
    NeverStopped listener;
    host.debugger()->setListener(&listener);
    gorvik::bench::runCoreEachIteration(state, host, statementsProgram, false);
}
BENCHMARK(StatementsDebuggerAttached);

}  // namespace
