// The interpreter's debugger: where a program stops for each way of going
// on (a table of programs, breakpoints and commands), what a stopped
// program shows of its calls and variables, and the clocks held meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "scripting/vbscript/vbscript_host.h"
#include "support/debugger_harness.h"

namespace gorvik::testing {
namespace {

using namespace gorvik::test;


const std::string addTwice = lines({
    "Dim total",                 // 1
    "Sub Add(x)",                // 2
    "    total = total + x",     // 3
    "End Sub",                   // 4
    "Sub Core",                  // 5
    "    Add 1",                 // 6
    "    Add 2",                 // 7
    "    total = total * 10",    // 8
    "End Sub",                   // 9
});

const std::string twice = lines({
    "Function Twice(n)",             // 1
    "    Twice = n * 2",             // 2
    "End Function",                  // 3
    "Sub Core",                      // 4
    "    Dim a",                     // 5
    "    a = Twice(3) + Twice(4)",   // 6
    "    a = a + 1",                 // 7
    "End Sub",                       // 8
});

const std::string factorial = lines({
    "Function Fact(n)",                // 1
    "    If n <= 1 Then",              // 2
    "        Fact = 1",                // 3
    "    Else",                        // 4
    "        Fact = n * Fact(n - 1)",  // 5
    "    End If",                      // 6
    "End Function",                    // 7
    "Dim r",                           // 8
    "Sub Core",                        // 9
    "    r = Fact(3)",                 // 10
    "    r = r + 1",                   // 11
    "End Sub",                         // 12
});

const std::string loop = lines({
    "Dim s",                  // 1
    "Sub Core",               // 2
    "    Dim i",              // 3
    "    For i = 1 To 3",     // 4
    "        s = s + i",      // 5
    "    Next",               // 6
    "    s = s * 2",          // 7
    "    Do While s > 10",    // 8
    "        s = s - 5",      // 9
    "    Loop",               // 10
    "    For Each i In Array(1, 2): s = s + i: Next",  // 11
    "End Sub",                // 12
});

const std::string branches = lines({
    "Dim r",                   // 1
    "Sub Core",                // 2
    "    Dim k",               // 3
    "    k = 2",               // 4
    "    If k = 1 Then",       // 5
    "        r = \"one\"",     // 6
    "    ElseIf k = 2 Then",   // 7
    "        r = \"two\"",     // 8
    "    Else",                // 9
    "        r = \"many\"",    // 10
    "    End If",              // 11
    "    Select Case k",       // 12
    "        Case 1",          // 13
    "            r = r & 1",   // 14
    "        Case 2",          // 15
    "            r = r & 2",   // 16
    "    End Select",          // 17
    "    If k = 2 Then r = r & 3 Else r = r & 4",  // 18
    "End Sub",                 // 19
});

const std::string resumeNext = lines({
    "Dim r",                   // 1
    "Sub Fails",               // 2
    "    r = 1",               // 3
    "    r = 1 / 0",           // 4
    "    r = 3",               // 5
    "End Sub",                 // 6
    "Sub Core",                // 7
    "    On Error Resume Next",// 8
    "    Fails",               // 9
    "    r = r + 10",          // 10
    "End Sub",                 // 11
});

const std::string unhandled = lines({
    "Sub Core",        // 1
    "    Dim x",       // 2
    "    x = 1",       // 3
    "    x = x / 0",   // 4
    "    x = 5",       // 5
    "End Sub",         // 6
});

const std::string exits = lines({
    "Function Pick(n)",                        // 1
    "    Pick = 0",                            // 2
    "    If n > 0 Then Exit Function",         // 3
    "    Pick = -1",                           // 4
    "End Function",                            // 5
    "Sub Core",                                // 6
    "    Dim v",                               // 7
    "    v = Pick(1)",                         // 8
    "    v = v + 1",                           // 9
    "    Do",                                  // 10
    "        v = v + 1",                       // 11
    "        If v > 3 Then Exit Do",           // 12
    "    Loop",                                // 13
    "    Quit",                                // 14
    "    v = 0",                               // 15
    "End Sub",                                 // 16
    "Sub Quit",                                // 17
    "    Exit Sub",                            // 18
    "    v = 99",                              // 19
    "End Sub",                                 // 20
});

const std::string events = lines({
    "Dim got",                              // 1
    "Sub Core",                             // 2
    "    got = got + 1",                    // 3
    "End Sub",                              // 4
    "Function HandleRequest(from, value)",  // 5
    "    got = got + value",                // 6
    "    HandleRequest = got",              // 7
    "End Function",                         // 8
});

const std::string classes = lines({
    "Class Tracker",             // 1
    "    Public hits",           // 2
    "    Public Sub Hit(n)",     // 3
    "        hits = hits + n",   // 4
    "    End Sub",               // 5
    "End Class",                 // 6
    "Dim t",                     // 7
    "Set t = New Tracker",       // 8
    "Sub Core",                  // 9
    "    t.Hit 2",               // 10
    "    t.Hit 3",               // 11
    "End Sub",                   // 12
});

const std::string executed = lines({
    "Dim x",                                        // 1
    "Sub Core",                                     // 2
    "    Execute \"x = 1\" & vbCrLf & \"x = 2\"",   // 3
    "    ExecuteGlobal \"Sub Made: x = x + 1: End Sub\"",  // 4
    "    Made",                                     // 5
    "    x = x + 1: x = x * 2",                     // 6
    "    x = x - 1",                                // 7
    "End Sub",                                      // 8
});

const std::string topLevel = lines({
    "Dim a",        // 1
    "a = 5",        // 2
    "a = a + 1",    // 3
    "Sub Core",     // 4
    "    a = 0",    // 5
    "End Sub",      // 6
});

const std::vector<Call> core{{"Core", {}}};
const std::vector<Call> coreTwice{{"Core", {}}, {"Core", {}}};

const StepCase stepCases[] = {
    {"BreakpointStopsEveryCall", addTwice, {6}, coreTwice, {}, {6, 6}},
    {"BreakpointInCalledSubStopsPerCall", addTwice, {3}, core, {}, {3, 3}},
    {"StepOverRunsCallsThrough", addTwice, {6}, core, {Over, Over, Over}, {6, 7, 8}},
    {"StepIntoEntersEachCall", addTwice, {6}, core, {Into, Into, Into, Into, Into}, {6, 3, 7, 3, 8}},
    {"StepOutStopsInTheCaller", addTwice, {3}, core, {Out, Go}, {3, 7, 3}},
    {"StepIntoFunctionsOfOneExpression", twice, {6}, core, {Into, Into, Into}, {6, 2, 2, 7}},
    {"StepOverAFunctionCall", twice, {6}, core, {Over}, {6, 7}},
    {"StepIntoRecursion", factorial, {10}, core, {Into, Into, Into, Into, Into, Into, Into}, {10, 2, 5, 2, 5, 2, 3, 11}},
    {"BreakpointDeepInRecursion", factorial, {3}, core, {}, {3}},
    {"StepOutOfRecursionToTheFirstLineLeft", factorial, {3}, core, {Out}, {3, 11}},
    {"BreakpointInsideAStepOverStopsThere", factorial, {5}, core, {Over, Over}, {5, 5, 11}},
    {"LoopBodyStopsOnEveryPass", loop, {5}, core, {}, {5, 5, 5}},
    {"StepOverThroughLoops", loop, {4}, core, {Over, Over, Over, Over, Over, Over, Over, Over}, {4, 5, 5, 5, 7, 8, 9, 11, 11}},
    {"OneLineLoopStopsOncePerPass", loop, {11}, core, {}, {11, 11}},
    {"StepThroughIfElseIfAndSelect", branches, {4}, core, {Over, Over, Over, Over, Over}, {4, 5, 8, 12, 16, 18}},
    {"BreakpointInBranchNotTaken", branches, {6, 10, 14}, core, {}, {}},
    {"ErrorUnderResumeNextStepsToTheCallersNextLine", resumeNext, {9}, core, {Into, Into, Into}, {9, 3, 4, 10}},
    {"StepOverAFailingLine", resumeNext, {4}, core, {Over}, {4, 10}},
    {"UnhandledErrorEndsTheCallAndStepsGoOnInTheNext", unhandled, {3}, coreTwice, {Over, Over, Go}, {3, 4, 3}},
    {"ExitFunctionExitDoAndExitSub", exits, {8}, core,
     std::vector<Resume>(13, Into), {8, 2, 3, 9, 10, 11, 12, 11, 12, 11, 12, 14, 18, 15}},
    {"StepOverTheLastLineStopsInTheNextEvent", events, {6}, {{"HandleRequest", {Value::integer(2), Value::integer(5)}}, {"Core", {}}},
     {Over, Over}, {6, 7, 3}},
    {"BreakpointInHandleRequest", events, {6}, {{"Core", {}}, {"HandleRequest", {Value::integer(1), Value::integer(2)}}}, {}, {6}},
    {"StepOutOfAnEventRunsToTheNextBreakpoint", events, {3, 6}, {{"Core", {}}, {"Core", {}}, {"HandleRequest", {Value::integer(1), Value::integer(2)}}},
     {Out, Out, Out}, {3, 3, 6}},
    {"StepIntoAClassMethod", classes, {10}, core, {Into, Into, Into}, {10, 4, 11, 4}},
    {"ExecutedTextIsNotStepped", executed, {3}, core, {Into, Into, Into, Into}, {3, 4, 5, 6, 7}},
    {"TopLevelCodeStopsWhenLoaded", topLevel, {2}, core, {Over, Over}, {2, 3, 5}, true},
};

class SteppingTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SteppingTest, StopsWhereExpected) { expectStops<VBScriptHost>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Debugger, SteppingTest, ::testing::ValuesIn(stepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's results do not change under the debugger.
TEST(DebuggerTest, SteppedProgramComputesTheSame) {
    for (const std::string* program : {&addTwice, &factorial, &loop, &resumeNext, &exits}) {
        VBScriptHost plain, stepped;
        Recorder rec;
        rec.commands.assign(100, Into);
        stepped.debugger()->setListener(&rec);
        ASSERT_TRUE(plain.addCode(*program));
        ASSERT_TRUE(stepped.addCode(*program));
        stepped.debugger()->setBreakpoint(1);
        Value a, b;
        plain.run("Core", {}, a);
        stepped.run("Core", {}, b);
        EXPECT_FALSE(rec.stops.empty());
        for (const char* name : {"total", "r", "s", "v"}) {
            Value x, y;
            plain.eval(name, x);
            stepped.eval(name, y);
            EXPECT_EQ(x.toText(), y.toText()) << name << " in\n" << *program;
        }
    }
}

TEST(DebuggerTest, BreakpointsMoveToTheNextStatementLine) {
    VBScriptHost host;
    ScriptDebugger* d = host.debugger();
    ASSERT_TRUE(host.addCode(factorial));
    struct Want {
        int asked, placed;
    };
    for (const Want w : std::initializer_list<Want>{
             {1, 2},    // Function header: its first statement
             {2, 2},    // a statement line stays
             {4, 5},    // Else
             {6, 10},   // End If, End Function, Dim, Sub: the next routine's first line
             {11, 11},
             {12, 0},   // End Sub: nothing follows
             {40, 0},
             {0, 0},
             {-3, 0},
         })
        EXPECT_EQ(d->setBreakpoint(w.asked), w.placed) << "line " << w.asked;
    EXPECT_EQ(d->breakpoints(), (std::vector<int>{2, 5, 10, 11}));
    EXPECT_EQ(d->statementLines(), (std::vector<int>{2, 3, 5, 10, 11}));
    EXPECT_EQ(d->source(), factorial);
    d->clearBreakpoint(10);  // also the one asked for on line 6
    EXPECT_EQ(d->breakpoints(), (std::vector<int>{2, 5, 11}));
    d->clearBreakpoint(4);   // a line asked for
    EXPECT_EQ(d->breakpoints(), (std::vector<int>{2, 11}));
    d->clearBreakpoints();
    EXPECT_TRUE(d->breakpoints().empty());
}

TEST(DebuggerTest, BreakpointsOutliveAReloadAndMoveWithTheNewProgram) {
    VBScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    d->setListener(&rec);
    ASSERT_TRUE(host.addCode(addTwice));
    EXPECT_EQ(d->setBreakpoint(7), 7);
    host.reset();
    EXPECT_EQ(d->breakpoints(), (std::vector<int>{7}));  // kept as asked while no program is loaded
    ASSERT_TRUE(host.addCode(twice));                     // line 7 holds a statement there too
    Value r;
    host.run("Core", {}, r);
    EXPECT_EQ(rec.stops, (std::vector<int>{7}));
    host.reset();
    ASSERT_TRUE(host.addCode(unhandled));  // no statement from line 7 on
    EXPECT_TRUE(d->breakpoints().empty());
    host.run("Core", {}, r);
    EXPECT_EQ(rec.stops.size(), 1u);
}

// Headless runs and tournaments attach no listener: a program with
// breakpoints then runs through without stopping.
TEST(DebuggerTest, WithoutAListenerNothingStops) {
    VBScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    ASSERT_TRUE(host.addCode(factorial));
    d->setBreakpoint(3);
    d->resume(Into);
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r));
    ASSERT_TRUE(host.eval("r", r));
    EXPECT_EQ(r.toText(), "7");
    EXPECT_TRUE(rec.stops.empty());
    // Detached while stopped: the rest of the call runs through. (The
    // step asked for earlier stops it at its first line.)
    d->setListener(&rec);
    rec.look = [](ScriptDebugger& dbg) { dbg.setListener(nullptr); };
    ASSERT_TRUE(host.run("Core", {}, r));
    EXPECT_EQ(rec.stops, (std::vector<int>{10}));
    ASSERT_TRUE(host.run("Core", {}, r));
    EXPECT_EQ(rec.stops.size(), 1u);
}

TEST(DebuggerTest, CallStackNamesRoutinesAndTheirLines) {
    VBScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    std::vector<DebugFrame> stack;
    rec.look = [&](ScriptDebugger& dbg) { stack = dbg.callStack(); };
    d->setListener(&rec);
    ASSERT_TRUE(host.addCode(factorial));
    d->setBreakpoint(3);
    Value r;
    host.run("Core", {}, r);
    ASSERT_EQ(stack.size(), 4u);
    const std::pair<const char*, int> want[] = {{"Fact", 3}, {"Fact", 5}, {"Fact", 5}, {"Core", 10}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(stack[k].routine, want[k].first) << k;
        EXPECT_EQ(stack[k].line, want[k].second) << k;
    }
    // A class method.
    VBScriptHost other;
    other.debugger()->setListener(&rec);
    ASSERT_TRUE(other.addCode(classes));
    other.debugger()->setBreakpoint(4);
    other.run("Core", {}, r);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0].routine, "Tracker.Hit");
    EXPECT_EQ(stack[0].line, 4);
    EXPECT_EQ(stack[1].routine, "Core");
    EXPECT_EQ(stack[1].line, 11);  // seen last: the stop in the second call
}

TEST(DebuggerTest, VariablesShowTheirSubtypes) {
    VBScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    std::vector<DebugValue> globals, locals, outer;
    rec.look = [&](ScriptDebugger& dbg) {
        globals = dbg.globals();
        locals = dbg.locals(0);
        outer = dbg.locals(1);
    };
    d->setListener(&rec);
    const std::string program = lines({
        "Class Point",                     // 1
        "    Public x, y",                 // 2
        "End Class",                       // 3
        "Dim i, l, dbl, s, b, e, nu, dt, o, p, arr, grid, big, cur, by, sg, none",  // 4
        "i = CInt(7): l = 100000: dbl = 2.5: s = \"hi\": b = True: nu = Null",     // 5
        "dt = DateSerial(2024, 2, 29): Set o = Nothing: cur = CCur(1.5): by = CByte(3): sg = CSng(0.5)",  // 6
        "Set p = New Point: p.x = 3: p.y = Array(1, 2)",                           // 7
        "arr = Array(1, \"two\", 3.5): ReDim big(99999): ReDim grid(1, 2): grid(1, 2) = 12: none = Array()",  // 8
        "Function Inner(a, ByVal b)",      // 9
        "    Dim k",                       // 10
        "    k = a + b",                   // 11
        "    Inner = k",                   // 12
        "End Function",                    // 13
        "Sub Core",                        // 14
        "    Dim q",                       // 15
        "    q = 40",                      // 16
        "    q = Inner(q, 2)",             // 17
        "End Sub",                         // 18
    });
    ASSERT_TRUE(host.addCode(program)) << host.error().description;
    d->setBreakpoint(12);
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r));
    ASSERT_EQ(rec.stops, (std::vector<int>{12}));

    struct Want {
        const char* name;
        const char* type;
        const char* text;
    };
    for (const Want w : std::initializer_list<Want>{
             {"i", "Integer", "7"},
             {"l", "Long", "100000"},
             {"dbl", "Double", "2.5"},
             {"s", "String", "\"hi\""},
             {"b", "Boolean", "True"},
             {"e", "Empty", "Empty"},
             {"nu", "Null", "Null"},
             {"dt", "Date", "2/29/2024"},
             {"o", "Nothing", "Nothing"},
             {"p", "Point", "Point"},
             {"cur", "Currency", "1.5"},
             {"by", "Byte", "3"},
             {"sg", "Single", "0.5"},
             {"arr", "Variant()", "(0 To 2)"},
             {"grid", "Variant()", "(0 To 1, 0 To 2)"},
             {"big", "Variant()", "(0 To 99999)"},
             {"none", "Variant()", "(0 To -1)"},
         }) {
        const DebugValue* v = find(globals, w.name);
        ASSERT_NE(v, nullptr) << w.name;
        EXPECT_EQ(v->type, w.type) << w.name;
        EXPECT_EQ(v->text, w.text) << w.name;
    }
    EXPECT_EQ(find(globals, "rba"), nullptr);  // only variables

    const DebugValue& arr = *find(globals, "arr");
    ASSERT_EQ(arr.items.size(), 3u);
    EXPECT_EQ(arr.items[1].name, "(1)");
    EXPECT_EQ(arr.items[1].type, "String");
    EXPECT_EQ(arr.items[2].type, "Double");
    // A huge array lists its first elements only.
    const DebugValue& big = *find(globals, "big");
    EXPECT_EQ(big.items.size(), 100u);
    EXPECT_EQ(big.hidden, 100000u - 100u);
    // Elements in index order, the last index fastest.
    const DebugValue& grid = *find(globals, "grid");
    ASSERT_EQ(grid.items.size(), 6u);
    EXPECT_EQ(grid.items[1].name, "(0, 1)");
    EXPECT_EQ(grid.items[5].name, "(1, 2)");
    EXPECT_EQ(grid.items[5].text, "12");
    // An object's fields, arrays within them.
    const DebugValue& p = *find(globals, "p");
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.items[0].text, "3");
    EXPECT_EQ(p.items[1].type, "Variant()");
    EXPECT_EQ(p.items[1].items.size(), 2u);

    // Locals of the innermost routine: parameters (a ByRef one shows the
    // caller's variable), Dims, the function's result.
    ASSERT_EQ(locals.size(), 4u);
    const Want innerWant[] = {{"a", "Integer", "40"}, {"b", "Integer", "2"}, {"k", "Integer", "42"}, {"Inner", "Empty", "Empty"}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(locals[k].name, innerWant[k].name);
        EXPECT_EQ(locals[k].type, innerWant[k].type) << innerWant[k].name;
        EXPECT_EQ(locals[k].text, innerWant[k].text) << innerWant[k].name;
    }
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].name, "q");
    EXPECT_EQ(outer[0].text, "40");
}

TEST(DebuggerTest, LongStringsAndDeepNestingAreCut) {
    VBScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    std::vector<DebugValue> globals;
    rec.look = [&](ScriptDebugger& dbg) { globals = dbg.globals(); };
    d->setListener(&rec);
    ASSERT_TRUE(host.addCode(lines({
        "Dim s, n",
        "s = String(5000, \"x\")",
        "n = Array(Array(Array(Array(Array(1)))))",
        "Sub Core",
        "    s = s & \"\"",
        "End Sub",
    })));
    d->setBreakpoint(5);
    Value r;
    host.run("Core", {}, r);
    const DebugValue* s = find(globals, "s");
    ASSERT_NE(s, nullptr);
    EXPECT_LT(s->text.size(), 300u);
    EXPECT_EQ(s->text.substr(0, 4), "\"xxx");
    const DebugValue* n = find(globals, "n");
    ASSERT_NE(n, nullptr);
    int levels = 0;
    for (const DebugValue* v = n; !v->items.empty(); v = &v->items[0]) ++levels;
    EXPECT_EQ(levels, 3);
}

// A robot held at a breakpoint for longer than its time-out does not time
// out; one that loops after it does.
TEST(DebuggerTest, TimeStoppedDoesNotCountTowardTheTimeOut) {
    VBScriptHost host;
    host.setTimeout(100);
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    rec.look = [](ScriptDebugger&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    d->setListener(&rec);
    ASSERT_TRUE(host.addCode(lines({
        "Dim n",
        "Sub Core",
        "    n = n + 1",
        "    n = n + 1",
        "End Sub",
        "Sub Forever",
        "    Do",
        "        n = n + 1",
        "    Loop",
        "End Sub",
    })));
    d->setBreakpoint(3);
    d->setBreakpoint(4);
    const auto heldBefore = ScriptClock::held();
    Value r;
    EXPECT_TRUE(host.run("Core", {}, r)) << host.error().description;
    EXPECT_EQ(rec.stops, (std::vector<int>{3, 4}));
    EXPECT_GE(ScriptClock::held() - heldBefore, std::chrono::milliseconds(600));
    d->clearBreakpoints();
    d->setBreakpoint(7);
    EXPECT_FALSE(host.run("Forever", {}, r));
    EXPECT_EQ(host.error().number, VBScriptHost::kTimeoutError);
}

}  // namespace
}  // namespace gorvik::testing
