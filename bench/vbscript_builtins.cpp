// The VBScript engine alone: the cost of calling its built-in functions, of
// compiling a program (the lexer and parser watch the call's time budget as
// they go) and of deep recursion (every call checks its stack room).
#include <benchmark/benchmark.h>

#include <string>

#include "scripting/vbscript/vbscript_host.h"
#include "vbscript_core.h"

namespace {

using gorvik::Value;

// One pass over built-ins of every family: numbers, text, conversions,
// arrays, dates and the library, about forty calls.
const char builtinsProgram[] = R"VB(
Dim total, text, parts, stamp
text = "  Radar locked on Robot.7 at 120 degrees  "
Sub Core
    Dim k, s, a
    total = Abs(-3) + Sgn(-2) + Int(2.7) + Fix(-2.7) + Round(2.5) + Sqr(16) + Atn(1) + Sin(0) + Cos(0) + Exp(0) + Log(1)
    s = Trim(text)
    total = total + Len(s) + InStr(s, "Robot") + InStrRev(s, "e") + Asc(Mid(s, 3, 1)) + Len(UCase(Left(s, 5)) & LCase(Right(s, 5)))
    total = total + Len(Replace(s, "e", "E")) + StrComp("a", "B", 1) + Len(Space(3) & String(2, "x")) + Len(Hex(255) & Oct(8))
    parts = Split(s, " ")
    total = total + UBound(parts) + LBound(parts) + Len(Join(parts, "-")) + UBound(Filter(parts, "o"))
    a = Array(1, 2, 3)
    If IsArray(a) And Not IsEmpty(a) And Not IsNull(a) And IsNumeric("12") Then total = total + 1
    total = total + CInt("7") + CLng(8.5) + CDbl("1.5") + CSng(2) + CByte(3) + Len(CStr(4)) + VarType(a) + Len(TypeName(a))
    total = total + Len(Chr(65)) + Len(StrReverse("abc")) + CBool(1)
    stamp = DateSerial(2024, 2, 28)
    total = total + Year(stamp) + Month(DateAdd("d", 2, stamp)) + Day(stamp) + Weekday(stamp) + DateDiff("d", stamp, DateSerial(2024, 3, 1))
    total = total + Len(FormatNumber(1234.5, 1)) + Len(MonthName(2)) + Len(FormatDateTime(stamp, 2))
End Sub
)VB";

void BuiltinCalls(benchmark::State& state) {
    gorvik::VBScriptHost host;
    gorvik::bench::runCoreEachIteration(state, host, builtinsProgram);
}
BENCHMARK(BuiltinCalls);

// Compiling a program of 2,000 lines into a fresh host.
void Compile(benchmark::State& state) {
    std::string program;
    for (int k = 0; k < 500; ++k) {
        const std::string n = std::to_string(k);
        program += "Function F" + n + "(a, b)\n  If a > b Then F" + n + " = a - b Else F" + n + " = Mid(\"text\", 2) & b\n";
        program += "End Function\nDim v" + n + "\n";
    }
    gorvik::VBScriptHost host;
    for (auto _ : state) {
        host.reset();
        if (!host.addCode(program)) {
            state.SkipWithError(host.error().description.c_str());
            break;
        }
    }
}
BENCHMARK(Compile);

// Recursive calls, each checking how much stack is left.
void Recursion(benchmark::State& state) {
    gorvik::VBScriptHost host;
    host.addCode("Function Fib(n)\n If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd Function\n"
                 "Function Core()\n Core = Fib(15)\nEnd Function");
    Value result;
    for (auto _ : state) {
        if (!host.run("Core", {}, result)) {
            state.SkipWithError(host.error().description.c_str());
            break;
        }
    }
    state.counters["fib"] = result.toDouble();
}
BENCHMARK(Recursion);

}  // namespace
