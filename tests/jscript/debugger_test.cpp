// The JScript debugger: where a program stops for each way of going on (a
// table of programs, breakpoints and commands), what a stopped program shows
// of its calls and variables, the clocks held meanwhile, and that a robot
// can neither see nor upset it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "jscript/test_object.h"
#include "scripting/jscript/jscript_host.h"
#include "support/debugger_harness.h"

namespace gorvik::test {
namespace {


// Each entry is one program line, numbered by its trailing comment. The breakpoints and expected
// stops in the cases below use these numbers.
const std::string addTwice = lines({
    "var total = 0;",              // 1
    "function Add(x) {",           // 2
    "    total = total + x;",      // 3
    "}",                           // 4
    "function Core() {",           // 5
    "    Add(1);",                 // 6
    "    Add(2);",                 // 7
    "    total = total * 10;",     // 8
    "}",                           // 9
});

const std::string twice = lines({
    "function Twice(n) {",                // 1
    "    return n * 2;",                  // 2
    "}",                                  // 3
    "function Core() {",                  // 4
    "    var a;",                         // 5
    "    a = Twice(3) + Twice(4);",       // 6
    "    a = a + 1;",                     // 7
    "}",                                  // 8
});

const std::string factorial = lines({
    "function Fact(n) {",                 // 1
    "    if (n <= 1) {",                  // 2
    "        return 1;",                  // 3
    "    } else {",                       // 4
    "        return n * Fact(n - 1);",    // 5
    "    }",                              // 6
    "}",                                  // 7
    "var r;",                             // 8
    "function Core() {",                  // 9
    "    r = Fact(3);",                   // 10
    "    r = r + 1;",                     // 11
    "}",                                  // 12
});

const std::string loop = lines({
    "var s = 0;",                         // 1
    "function Core() {",                  // 2
    "    var i;",                         // 3
    "    for (i = 1; i <= 3; i++) {",     // 4
    "        s = s + i;",                 // 5
    "    }",                              // 6
    "    s = s * 2;",                     // 7
    "    while (s > 10) {",               // 8
    "        s = s - 5;",                 // 9
    "    }",                              // 10
    "    for (i = 0; i < 2; i++) s += i;",// 11
    "}",                                  // 12
});

const std::string branches = lines({
    "var r;",                             // 1
    "function Core() {",                  // 2
    "    var k;",                         // 3
    "    k = 2;",                         // 4
    "    if (k == 1) {",                  // 5
    "        r = 'one';",                 // 6
    "    } else if (k == 2) {",           // 7
    "        r = 'two';",                 // 8
    "    } else {",                       // 9
    "        r = 'many';",                // 10
    "    }",                              // 11
    "    switch (k) {",                   // 12
    "    case 1:",                        // 13
    "        r = r + 1; break;",          // 14
    "    case 2:",                        // 15
    "        r = r + 2; break;",          // 16
    "    }",                              // 17
    "    if (k == 2) r = r + 3; else r = r + 4;",  // 18
    "}",                                  // 19
});

const std::string caught = lines({
    "var r;",                             // 1
    "function Fails() {",                 // 2
    "    r = 1;",                         // 3
    "    throw new Error('no');",         // 4
    "    r = 3;",                         // 5
    "}",                                  // 6
    "function Core() {",                  // 7
    "    try {",                          // 8
    "        Fails();",                   // 9
    "    } catch (e) {",                  // 10
    "        r = r + 10;",                // 11
    "    }",                              // 12
    "}",                                  // 13
});

const std::string unhandled = lines({
    "function Core() {",                  // 1
    "    var x;",                         // 2
    "    x = 1;",                         // 3
    "    x = x.y.z;",                     // 4
    "    x = 5;",                         // 5
    "}",                                  // 6
});

// HandleRequest takes two arguments; the cases pass them as integers.
const std::string events = lines({
    "var got = 0;",                           // 1
    "function Core() {",                      // 2
    "    got = got + 1;",                     // 3
    "}",                                      // 4
    "function HandleRequest(from, value) {",  // 5
    "    got = got + value;",                 // 6
    "    return got;",                        // 7
    "}",                                      // 8
});

// The breakpoint lines here sit inside a class method and in the routine that calls it.
const std::string classes = lines({
    "class Tracker {",                    // 1
    "    constructor() { this.hits = 0; }",  // 2
    "    hit(n) {",                       // 3
    "        this.hits += n;",            // 4
    "    }",                              // 5
    "}",                                  // 6
    "var t = new Tracker();",             // 7
    "function Core() {",                  // 8
    "    t.hit(2);",                      // 9
    "    t.hit(3);",                      // 10
    "}",                                  // 11
});

// Code given to eval and new Function is text made at run time, and the stepping cases expect no
// stop inside it.
const std::string evaluated = lines({
    "var x = 0;",                                   // 1
    "function Core() {",                            // 2
    "    eval('x = 1;\\nx = 2;');",                 // 3
    "    var made = new Function('x = x + 1;');",   // 4
    "    made();",                                  // 5
    "    x = x + 1; x = x * 2;",                    // 6
    "    x = x - 1;",                               // 7
    "}",                                            // 8
});

const std::string topLevel = lines({
    "var a;",                  // 1
    "a = 5;",                  // 2
    "a = a + 1;",              // 3
    "function Core() {",       // 4
    "    a = 0;",              // 5
    "}",                       // 6
});

const std::string oneLineCalls = lines({
    "var n = 0;",                                   // 1
    "function Bump() { n = n + 1; }",               // 2
    "function Core() {",                            // 3
    "    Bump(); Bump();",                          // 4
    "    n = n * 2;",                               // 5
    "}",                                            // 6
});

// The for (;;) and do/while loops have no header line of their own to stop on.
const std::string passes = lines({
    "var n = 0;",                  // 1
    "function Core() {",           // 2
    "    for (;;) {",              // 3
    "        n = n + 1;",          // 4
    "        if (n % 3 == 0) break;",  // 5
    "    }",                       // 6
    "    do n++; while (n % 5);",  // 7
    "}",                           // 8
});

// These are the calls made in order for one case; coreTwice repeats Core so a case can show what
// carries over from one call to the next.
const std::vector<Call> core{{"Core", {}}};
const std::vector<Call> coreTwice{{"Core", {}}, {"Core", {}}};

const StepCase stepCases[] = {
    {"BreakpointStopsEveryCall", addTwice, {6}, coreTwice, {}, {6, 6}},
    {"BreakpointInCalledFunctionStopsPerCall", addTwice, {3}, core, {}, {3, 3}},
    {"StepOverRunsCallsThrough", addTwice, {6}, core, {Over, Over, Over}, {6, 7, 8}},
    {"StepIntoEntersEachCall", addTwice, {6}, core, {Into, Into, Into, Into, Into}, {6, 3, 7, 3, 8}},
    {"StepOutStopsInTheCaller", addTwice, {3}, core, {Out, Go}, {3, 7, 3}},
    {"StepIntoFunctionsOfOneExpression", twice, {6}, core, {Into, Into, Into}, {6, 2, 2, 7}},
    {"StepOverAFunctionCall", twice, {6}, core, {Over}, {6, 7}},
    {"StepIntoRecursion", factorial, {10}, core, {Into, Into, Into, Into, Into, Into, Into}, {10, 2, 5, 2, 5, 2, 3, 11}},
    {"BreakpointDeepInRecursion", factorial, {3}, core, {}, {3}},
    {"StepOutOfRecursionToTheFirstLineLeft", factorial, {3}, core, {Out, Out}, {3, 11}},
    {"BreakpointInsideAStepOverStopsThere", factorial, {5}, core, {Over, Over}, {5, 5, 11}},
    {"LoopBodyStopsOnEveryPass", loop, {5}, core, {}, {5, 5, 5}},
    {"StepOverThroughLoops", loop, {4}, core, std::vector<Resume>(11, Over),
     {4, 5, 4, 5, 4, 5, 4, 7, 8, 9, 8, 11}},
    {"OneLineLoopStopsOnce", loop, {11}, core, {}, {11}},
    {"StepThroughIfElseAndSwitch", branches, {4}, core, {Over, Over, Over, Over, Over, Over}, {4, 5, 7, 8, 12, 16, 18}},
    {"BreakpointInBranchNotTaken", branches, {6, 10, 14}, core, {}, {}},
    {"CaughtErrorStepsToTheCatch", caught, {9}, core, {Into, Into, Into, Into}, {9, 3, 4, 11}},
    {"StepOverAThrowingCall", caught, {9}, core, {Over}, {9, 11}},
    {"UnhandledErrorEndsTheCallAndStepsGoOnInTheNext", unhandled, {3}, coreTwice, {Over, Over, Go}, {3, 4, 3}},
    {"StepOverTheLastLineStopsInTheNextCall", events, {6}, {{"HandleRequest", {Value::integer(2), Value::integer(5)}}, {"Core", {}}},
     {Over, Over}, {6, 7, 3}},
    {"BreakpointInHandleRequest", events, {6}, {{"Core", {}}, {"HandleRequest", {Value::integer(1), Value::integer(2)}}}, {}, {6}},
    {"StepOutOfACallRunsToTheNextBreakpoint", events, {3, 6},
     {{"Core", {}}, {"Core", {}}, {"HandleRequest", {Value::integer(1), Value::integer(2)}}}, {Out, Out, Out}, {3, 3, 6}},
    {"StepIntoAClassMethod", classes, {9}, core, {Into, Into, Into}, {9, 4, 10, 4}},
    {"EvaluatedTextIsNotStepped", evaluated, {3}, core, {Into, Into, Into, Into}, {3, 4, 5, 6, 7}},
    {"TopLevelCodeStopsWhenLoaded", topLevel, {2}, core, {Over, Over}, {2, 3, 5}, true},
    {"BodyOfALoopWithoutHeaderStopsOnEveryPass", passes, {4}, core, {}, {4, 4, 4}},
    {"StepOverRoundALoopWithoutHeader", passes, {4}, core, {Over, Over, Over, Over, Over, Over, Over}, {4, 5, 4, 5, 4, 5, 7}},
    {"TwoCallsOnOneLineStopOnce", oneLineCalls, {4}, core, {Over, Over}, {4, 5}},
    {"StepIntoTwoCallsOnOneLine", oneLineCalls, {4}, core, {Into, Into, Into}, {4, 2, 2, 5}},
};

// One test instance is made per StepCase.
class SteppingTest : public ::testing::TestWithParam<StepCase> {};

// expectStops runs the case against a JScriptHost.
TEST_P(SteppingTest, StopsWhereExpected) { expectStops<JScriptHost>(GetParam()); }

// Each instance is named after its case's name field, so a failure shows which case broke.
INSTANTIATE_TEST_SUITE_P(Debugger, SteppingTest, ::testing::ValuesIn(stepCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gorvik::test

namespace gorvik::test {
namespace {

// The program covers one variable of each kind the debugger must show, plus a huge sparse array, a
// deeply nested array, a long string and a block-scoped local.
const std::string variables = lines({
    "var i = 7, dbl = 2.5, s = 'hi', b = true, u, nl = null, big = new Array(100000), arr = [1, 'two', 3.5];",  // 1
    "var o = {x: 3, y: [1, 2], 'odd key': 'v'}, fn = function named(a, b) {}, dt = new Date(0);",            // 2
    "let lx = 1; const K = 'k';",                  // 3
    "var nested = [[[[[1]]]]], longText = 'x'.repeat(5000);",                                             // 4
    "function Inner(a, b) {",                      // 5
    "    var k = a + b;",                          // 6
    "    { let blockVar = 1;",                     // 7
    "      return k + blockVar; }",                // 8
    "}",                                           // 9
    "function Core() {",                           // 10
    "    var q = 40;",                             // 11
    "    q = Inner(q, 2);",                        // 12
    "}",                                           // 13
});

// One expected global: its name, and the type and text the debugger shows for it.
struct Want {
    const char* name;
    const char* type;
    const char* text;
};

// At each stop the Recorder calls look and records the line in stops. Here look reads the globals,
// the innermost frame's locals (0), its caller's (1), and a frame index past the stack's depth
// (7).
TEST(JScriptDebuggerTest, VariablesShowTheirTypesAndValues) {
    JScriptHost host;
    TestObject rba;
    host.addObject("rba", &rba, true);
    Recorder rec;
    std::vector<DebugValue> globals, locals, outer, none;
    rec.look = [&](ScriptDebugger& dbg) {
        globals = dbg.globals();
        locals = dbg.locals(0);
        outer = dbg.locals(1);
        none = dbg.locals(7);
    };
    host.debugger()->setListener(&rec);
    ASSERT_TRUE(host.addCode(variables)) << host.error().description;
    EXPECT_EQ(host.debugger()->setBreakpoint(8), 8);
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r)) << host.error().description;
    ASSERT_EQ(rec.stops, (std::vector<int>{8}));

    // Top-level let and const show with the var globals. Strings are shown quoted, an array nested
    // in an object shows as [...], a function shows its header, and a Date shows as Date plus its
    // ISO text.
    for (const Want w : std::initializer_list<Want>{
             {"lx", "number", "1"},
             {"K", "string", "\"k\""},
             {"i", "number", "7"},
             {"dbl", "number", "2.5"},
             {"s", "string", "\"hi\""},
             {"b", "boolean", "true"},
             {"u", "undefined", "undefined"},
             {"nl", "null", "null"},
             {"arr", "Array", "[1, \"two\", 3.5]"},
             {"o", "object", "{x: 3, y: [...], \"odd key\": \"v\"}"},
             {"fn", "function", "function named(a, b)"},
             {"dt", "object", "Date 1970-01-01T00:00:00.000Z"},
         }) {
        const DebugValue* v = find(globals, w.name);
        ASSERT_NE(v, nullptr) << w.name;
        EXPECT_EQ(v->type, w.type) << w.name;
        EXPECT_EQ(v->text, w.text) << w.name;
    }
    // Only the program's variables: not the game's objects and members,
    // the language's own names nor the program's function declarations.
    for (const char* absent : {"rba", "energy", "fire", "Math", "MsgBox", "Inner", "Core", "ScriptEngine"})
        EXPECT_EQ(find(globals, absent), nullptr) << absent;

    // An array lists each element as an item named by its index in brackets.
    const DebugValue& arr = *find(globals, "arr");
    ASSERT_EQ(arr.items.size(), 3u);
    EXPECT_EQ(arr.items[1].name, "[1]");
    EXPECT_EQ(arr.items[1].type, "string");
    EXPECT_EQ(arr.items[2].text, "3.5");
    const DebugValue& o = *find(globals, "o");
    ASSERT_EQ(o.items.size(), 3u);
    EXPECT_EQ(o.items[1].name, "y");
    EXPECT_EQ(o.items[1].type, "Array");
    EXPECT_EQ(o.items[1].items.size(), 2u);
    EXPECT_EQ(o.items[2].name, "odd key");
    // A huge array lists its first elements only; its holes are not listed.
    const DebugValue& big = *find(globals, "big");
    // new Array(100000) has holes only, so nothing is listed, yet hidden still counts all 100000
    // elements.
    EXPECT_TRUE(big.items.empty());
    EXPECT_EQ(big.hidden, 100000u);
    // Long strings are cut; deep nesting lists three levels.
    const DebugValue& longText = *find(globals, "longText");
    // The 5000-character string is cut to under 300 characters but still starts with its opening
    // quote.
    EXPECT_LT(longText.text.size(), 300u);
    EXPECT_EQ(longText.text.substr(0, 4), "\"xxx");
    int levels = 0;
    // nested is five arrays deep. Following the first item while items is non-empty counts 3, so
    // the fourth level is shown with no items.
    for (const DebugValue* v = find(globals, "nested"); !v->items.empty(); v = &v->items[0]) ++levels;
    EXPECT_EQ(levels, 3);

    // Locals of the innermost routine: its block's, then its own, then
    // its parameters; the caller's.
    std::vector<std::string> names;
    // The order goes from the inner scope outward: the block's blockVar, then Inner's a and b and
    // its var k. k is 40 + 2 = 42.
    for (const DebugValue& v : locals) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"blockVar", "a", "b", "k"}));
    EXPECT_EQ(find(locals, "k")->text, "42");
    EXPECT_EQ(find(locals, "k")->type, "number");
    // Core's only local q still holds 40, because the stop comes inside Inner, before q is
    // assigned the result.
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].name, "q");
    EXPECT_EQ(outer[0].text, "40");
    EXPECT_TRUE(none.empty());
}

// At the stop the Recorder saves the call stack, innermost frame first, and the locals of its
// outermost frame.
TEST(JScriptDebuggerTest, CallStackNamesRoutinesAndTheirLines) {
    JScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    std::vector<DebugFrame> stack;
    std::vector<DebugValue> topLocals;
    rec.look = [&](ScriptDebugger& dbg) {
        stack = dbg.callStack();
        topLocals = dbg.locals(stack.size() - 1);
    };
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
    // A class method; global code.
    JScriptHost other;
    other.debugger()->setListener(&rec);
    ASSERT_TRUE(other.addCode(classes));
    other.debugger()->setBreakpoint(4);
    other.run("Core", {}, r);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0].routine, "hit");
    EXPECT_EQ(stack[1].routine, "Core");
    EXPECT_EQ(stack[1].line, 10);  // the second call's stop is the last
    JScriptHost third;
    third.debugger()->setListener(&rec);
    third.debugger()->setBreakpoint(2);
    ASSERT_TRUE(third.addCode(topLevel));
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0].routine, "(global code)");
    EXPECT_EQ(stack[0].line, 2);
    EXPECT_TRUE(topLocals.empty());
}

TEST(JScriptDebuggerTest, BreakpointsMoveToTheNextStatementLine) {
    JScriptHost host;
    ScriptDebugger* d = host.debugger();
    ASSERT_TRUE(host.addCode(factorial));
    EXPECT_EQ(d->statementLines(), (std::vector<int>{2, 3, 5, 10, 11}));
    for (const auto& [asked, placed] : std::initializer_list<std::pair<int, int>>{
             {1, 2},    // a function's header: its first statement
             {2, 2},    // a statement line stays
             {4, 5},    // } else {
             {6, 10},   // closing braces, a declaration without a value, the next function's header
             {11, 11},
             {12, 0},   // the last closing brace: nothing follows
             {40, 0},
             {0, 0},
             {-3, 0},
         })
        EXPECT_EQ(d->setBreakpoint(asked), placed) << "line " << asked;
    EXPECT_EQ(d->breakpoints(), (std::vector<int>{2, 5, 10, 11}));
    EXPECT_EQ(d->source(), factorial);
    // Clearing works by either the placed line or the asked line. Clearing 10 also drops the
    // breakpoint asked for at 6, and clearing 4 drops the one it placed at 5.
    d->clearBreakpoint(10);  // also the one asked for on line 6
    EXPECT_EQ(d->breakpoints(), (std::vector<int>{2, 5, 11}));
    d->clearBreakpoint(4);  // a line asked for
    EXPECT_EQ(d->breakpoints(), (std::vector<int>{2, 11}));
    d->clearBreakpoints();
    EXPECT_TRUE(d->breakpoints().empty());
    // The lines are the program text's as added, whatever the engine got.
    const std::string old = lines({"/*@cc_on", "@if (@_jscript)", "var v = 1;", "@end @*/", "var w = 2;"});
    ASSERT_TRUE(host.addCode(old)) << host.error().description;
    EXPECT_EQ(d->source(), old);
    EXPECT_EQ(d->statementLines(), (std::vector<int>{3, 5}));
}

TEST(JScriptDebuggerTest, BreakpointsOutliveAReloadAndMoveWithTheNewProgram) {
    JScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    d->setListener(&rec);
    ASSERT_TRUE(host.addCode(addTwice));
    EXPECT_EQ(d->setBreakpoint(7), 7);
    host.reset();
    // Without a program no line can be checked, so the breakpoint keeps the line it was asked for.
    EXPECT_EQ(d->breakpoints(), (std::vector<int>{7}));  // kept as asked while no program is loaded
    EXPECT_TRUE(d->source().empty());
    ASSERT_TRUE(host.addCode(twice));  // line 7 holds a statement there too
    Value r;
    host.run("Core", {}, r);
    EXPECT_EQ(rec.stops, (std::vector<int>{7}));
    host.reset();
    // unhandled has only six lines, so the breakpoint at 7 finds no statement and is dropped. The
    // next run adds no stop, and stops keeps its single 7.
    ASSERT_TRUE(host.addCode(unhandled));  // no statement from line 7 on
    EXPECT_TRUE(d->breakpoints().empty());
    host.run("Core", {}, r);
    EXPECT_EQ(rec.stops.size(), 1u);
}

// The editor's compile-only check of the same text makes scripts that
// never run: the breakpoints still stop the program's own.
TEST(JScriptDebuggerTest, ACompileOnlyCheckOfTheSameTextDoesNotHideTheProgram) {
    JScriptHost host;
    Recorder rec;
    host.debugger()->setListener(&rec);
    host.debugger()->setBreakpoint(3);
    ASSERT_TRUE(host.check(addTwice));
    ASSERT_TRUE(host.addCode(addTwice));
    ASSERT_TRUE(host.check(addTwice));
    host.debugger()->setBreakpoint(7);
    Value r;
    host.run("Core", {}, r);
    EXPECT_EQ(rec.stops, (std::vector<int>{3, 7, 3}));
}

// The program's results do not change under the debugger.
TEST(JScriptDebuggerTest, SteppedProgramComputesTheSame) {
    for (const std::string* program : {&addTwice, &factorial, &loop, &caught, &branches, &classes}) {
        JScriptHost plain, stepped;
        Recorder rec;
        rec.commands.assign(100, Into);
        stepped.debugger()->setListener(&rec);
        stepped.debugger()->setBreakpoint(1);
        ASSERT_TRUE(plain.addCode(*program));
        ASSERT_TRUE(stepped.addCode(*program));
        Value a, b;
        plain.run("Core", {}, a);
        stepped.run("Core", {}, b);
        EXPECT_GE(rec.stops.size(), 3u);
        for (const char* name : {"total", "r", "s", "t.hits"}) {
            const std::string read = "(function () { try { return " + std::string(name) + "; } catch (e) { return 'none'; } })()";
            Value x, y;
            ASSERT_TRUE(plain.eval(read, x));
            ASSERT_TRUE(stepped.eval(read, y));
            EXPECT_EQ(x.toText(), y.toText()) << name << " in\n" << *program;
        }
    }
}

// Headless runs and tournaments attach no listener: nothing of the
// debugger exists then, and a program with breakpoints runs through.
TEST(JScriptDebuggerTest, WithoutAListenerNothingStopsAndNoDebuggerExists) {
    ASSERT_EQ(JScriptDebugger::liveEngines(), 0);
    JScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    ASSERT_TRUE(host.addCode(factorial));
    d->setBreakpoint(3);
    d->resume(Into);
    EXPECT_EQ(JScriptDebugger::liveEngines(), 0);
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r));
    ASSERT_TRUE(host.eval("r", r));
    EXPECT_EQ(r.toText(), "7");
    EXPECT_TRUE(rec.stops.empty());
    EXPECT_EQ(JScriptDebugger::liveEngines(), 0);
    // Attached, one; detached while stopped: the rest of the call runs
    // through and the debugger is gone once the call has ended. (The step
    // asked for earlier stops it at its first line.)
    d->setListener(&rec);
    // Attaching a listener makes one engine.
    EXPECT_EQ(JScriptDebugger::liveEngines(), 1);
    int during = -1;
    rec.look = [&](ScriptDebugger& dbg) {
        dbg.setListener(nullptr);
        during = JScriptDebugger::liveEngines();
    };
    ASSERT_TRUE(host.run("Core", {}, r));
    EXPECT_EQ(rec.stops, (std::vector<int>{10}));
    EXPECT_EQ(during, 1);
    EXPECT_EQ(JScriptDebugger::liveEngines(), 0);
    // A second run with no listener adds no stop and still computes 7.
    ASSERT_TRUE(host.run("Core", {}, r));
    EXPECT_EQ(rec.stops.size(), 1u);
    ASSERT_TRUE(host.eval("r", r));
    EXPECT_EQ(r.toText(), "7");
    // Attached and detached between calls.
    d->setListener(&rec);
    rec.look = nullptr;
    ASSERT_TRUE(host.run("Core", {}, r));
    EXPECT_EQ(rec.stops.size(), 2u);  // the breakpoint on line 3
    d->setListener(nullptr);
    EXPECT_EQ(JScriptDebugger::liveEngines(), 0);
    ASSERT_TRUE(host.run("Core", {}, r));
    EXPECT_EQ(rec.stops.size(), 2u);
}

// A robot held at a breakpoint for longer than its time-out does not time
// out; one that loops after it does, and so does one that loops while
// being stepped.
TEST(JScriptDebuggerTest, TimeStoppedDoesNotCountTowardTheTimeOut) {
    // The time-out is 100 ms and each stop sleeps 300 ms. The two stops hold the clock for at
    // least 600 ms, yet the run succeeds and n reaches 2.
    JScriptHost host;
    host.setTimeout(100);
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    rec.look = [](ScriptDebugger&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    d->setListener(&rec);
    ASSERT_TRUE(host.addCode(lines({
        "var n = 0;",              // 1
        "function Core() {",       // 2
        "    n = n + 1;",          // 3
        "    n = n + 1;",          // 4
        "}",                       // 5
        "function Forever() {",    // 6
        "    for (;;) {",          // 7
        "        n = n + 1;",      // 8
        "    }",                   // 9
        "}",                       // 10
    })));
    d->setBreakpoint(3);
    d->setBreakpoint(4);
    const auto heldBefore = ScriptClock::held();
    Value r;
    EXPECT_TRUE(host.run("Core", {}, r)) << host.error().description;
    EXPECT_EQ(rec.stops, (std::vector<int>{3, 4}));
    EXPECT_GE(ScriptClock::held() - heldBefore, std::chrono::milliseconds(600));
    ASSERT_TRUE(host.eval("n", r));
    EXPECT_EQ(r, Value::integer(2));
    // Stopped once in the loop for longer than the time-out, then let run
    // without breakpoints: it times out.
    d->setBreakpoint(8);
    rec.stops.clear();
    rec.look = [](ScriptDebugger& dbg) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        dbg.clearBreakpoints();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(host.run("Forever", {}, r));
    EXPECT_EQ(host.error().number, JScriptHost::Timeout);
    EXPECT_EQ(rec.stops, (std::vector<int>{8}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    // Stepped round the loop for longer than the time-out, each stop
    // short, then let run: only the time running counts.
    d->setBreakpoint(8);
    rec.stops.clear();
    rec.look = [](ScriptDebugger& dbg) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dbg.clearBreakpoints();
    };
    rec.commands.assign(12, Over);
    EXPECT_FALSE(host.run("Forever", {}, r));
    EXPECT_EQ(host.error().number, JScriptHost::Timeout);
    EXPECT_EQ(rec.stops.size(), 13u);
}

// The robot sees no trace of the debugger and can neither call it nor
// trip it up.
TEST(JScriptDebuggerTest, TheRobotCannotReachOrUpsetTheDebugger) {
    // The program sets traps that would run script code if the debugger read them carelessly: a
    // getter on the global, getters on an object, toString and valueOf overrides, a cycle, and
    // 200000 keys. names() lists the global's own names.
    const std::string program = lines({
        "var ran = 0, trapped = 0;",                                                         // 1
        "Object.defineProperty(globalThis, 'sneaky', {get() { ran++; return 1; }, enumerable: true});",  // 2
        "var getters = {get a() { trapped++; return 1; }, get b() { trapped++; return 2; },",  // 3
        "    get [Symbol.toStringTag]() { trapped++; return 'T'; }};",                         // 4
        "var shouty = {toString() { ran++; return 'x'; }, valueOf() { ran++; return 1; }};",  // 5
        "var cycle = {}; cycle.self = cycle;",                                                // 6
        "var huge = {}; for (var k = 0; k < 200000; k++) huge['k' + k] = k;",                 // 7
        "function names() { return Object.getOwnPropertyNames(globalThis).sort().join(','); }",  // 8
        "function Core() {",                                                                  // 9
        "    return ran + trapped;",                                                          // 10
        "}",                                                                                  // 11
    });
    // A host with no debugger gives the list of global names to compare with later.
    JScriptHost plain;
    ASSERT_TRUE(plain.addCode(program)) << plain.error().description;
    Value before;
    ASSERT_TRUE(plain.run("names", {}, before));

    JScriptHost host;
    Recorder rec;
    std::vector<DebugValue> globals;
    rec.look = [&](ScriptDebugger& dbg) { globals = dbg.globals(); };
    host.debugger()->setListener(&rec);
    ASSERT_TRUE(host.addCode(program)) << host.error().description;
    host.debugger()->setBreakpoint(10);
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r)) << host.error().description;
    ASSERT_EQ(rec.stops.size(), 1u);
    // Core returns ran + trapped, so 0 shows that showing the globals ran no getter, toString or
    // valueOf.
    EXPECT_EQ(r, Value::integer(0));  // no getter, trap or conversion ran
    ASSERT_TRUE(host.eval("ran + trapped", r));
    EXPECT_EQ(r, Value::integer(0));
    const DebugValue* sneaky = find(globals, "sneaky");
    EXPECT_EQ(sneaky, nullptr);  // an accessor of the global is not a variable
    ASSERT_NE(find(globals, "getters"), nullptr);
    const DebugValue* cycle = find(globals, "cycle");
    ASSERT_NE(cycle, nullptr);
    // The cycle's self reference is followed to three levels, as nested arrays are, and then
    // stops.
    int levels = 0;
    for (const DebugValue* v = cycle; !v->items.empty(); v = &v->items[0]) ++levels;
    EXPECT_EQ(levels, 3);
    const DebugValue* huge = find(globals, "huge");
    ASSERT_NE(huge, nullptr);
    // Items listed plus hidden account for all 200000 keys, and no more than maxItems are listed.
    EXPECT_EQ(huge->items.size() + huge->hidden, 200000u);
    EXPECT_LE(huge->items.size(), JScriptDebugger::maxItems);
    const DebugValue* shouty = find(globals, "shouty");
    ASSERT_NE(shouty, nullptr);
    // shouty's two methods are listed as function items, not by calling them.
    ASSERT_EQ(shouty->items.size(), 2u);
    EXPECT_EQ(shouty->items[0].type, "function");
    // The robot's global holds the same names as without a debugger.
    Value after;
    ASSERT_TRUE(host.run("names", {}, after));
    EXPECT_EQ(after.toText(), before.toText());
    // None of these names is defined in the robot's global while the debugger is attached.
    for (const char* name : {"Debugger", "__stop", "__put", "dbg", "attach"}) {
        ASSERT_TRUE(host.eval(std::string("typeof ") + name, r));
        EXPECT_EQ(r.toText(), "undefined") << name;
    }
}

// At the stop, look saves the stack's depth and reads the locals of its outermost frame and the
// globals, with the recursion 5000 deep.
TEST(JScriptDebuggerTest, DeepRecursionWhileStoppedAndSteppedNeitherHangsNorCrashes) {
    JScriptHost host;
    ScriptDebugger* d = host.debugger();
    Recorder rec;
    size_t depth = 0;
    size_t localCount = 0;
    rec.look = [&](ScriptDebugger& dbg) {
        depth = dbg.callStack().size();
        localCount = dbg.locals(depth - 1).size() + dbg.globals().size();
    };
    d->setListener(&rec);
    ASSERT_TRUE(host.addCode(lines({
        "var deepest = 0;",                         // 1
        "function Down(n) {",                       // 2
        "    if (n == 0) {",                        // 3
        "        deepest = 1;",                     // 4
        "        return 0;",                        // 5
        "    }",                                    // 6
        "    return Down(n - 1) + 1;",              // 7
        "}",                                        // 8
        "function Forever(n) { return Forever(n + 1) + 1; }",  // 9
        "function Core() { return Down(5000); }",  // 10
        "function Crash() { return Forever(0); }", // 11
    })));
    d->setBreakpoint(4);
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r)) << host.error().description;
    EXPECT_EQ(r, Value::integer(5000));
    // Down(5000) nests more than 5000 frames, yet the stack the debugger shows is cut to
    // maxFrames.
    EXPECT_EQ(depth, JScriptDebugger::maxFrames);
    // Stepping into a recursion that runs out of stack: the error comes
    // as without a debugger.
    d->clearBreakpoints();
    // Forever recurses without end. Stepping into it with 200 Into commands still ends in the
    // engine's stack overflow error after at least 100 stops.
    d->setBreakpoint(11);
    rec.commands.assign(200, Into);
    rec.look = nullptr;
    EXPECT_FALSE(host.run("Crash", {}, r));
    EXPECT_EQ(host.error().number, JScriptHost::StackOverflow) << host.error().description;
    EXPECT_GE(rec.stops.size(), 100u);
    // And the program still runs and stops as before.
    rec.stops.clear();
    rec.commands.clear();
    d->setBreakpoint(4);
    ASSERT_TRUE(host.run("Core", {}, r)) << host.error().description;
    EXPECT_EQ(rec.stops, (std::vector<int>{4}));
}

// A robot's memory cap holds with a debugger attached, and a method of the
// game that calls into another robot works while both are watched.
TEST(JScriptDebuggerTest, MemoryCapAndCallsBetweenRobotsWorkWhileAttached) {
    JScriptHost host;
    // The limit is 16 MiB. Core keeps pushing arrays of 1000 numbers and never returns, so the run
    // must fail with OutOfMemory.
    host.setMemoryLimit(int64_t(16) << 20);
    Recorder rec;
    host.debugger()->setListener(&rec);
    ASSERT_TRUE(host.addCode(lines({
        "var hoard = [];",
        "function Core() {",
        "    for (;;) hoard.push(new Array(1000).fill(1.5));",
        "}",
    })));
    Value r;
    EXPECT_FALSE(host.run("Core", {}, r));
    EXPECT_EQ(host.error().number, JScriptHost::OutOfMemory) << host.error().description;

    JScriptHost asker, answerer;
    TestObject link;
    // The hook calls the answerer's HandleRequest with 1 and the asker's first argument, or 0 if
    // none is given, and returns its reply.
    link.hook = [&](std::span<const Value> args) {
        Value out;
        const Value in[] = {Value::integer(1), args.empty() ? Value::integer(0) : args[0]};
        answerer.run("HandleRequest", in, out);
        return out;
    };
    asker.addObject("rba", &link, true);
    Recorder askRec, answerRec;
    asker.debugger()->setListener(&askRec);
    answerer.debugger()->setListener(&answerRec);
    ASSERT_TRUE(asker.addCode(lines({"var got;", "function Core() {", "    got = hook(5);", "    got = got + 1;", "}"})));
    ASSERT_TRUE(answerer.addCode(events));
    asker.debugger()->setBreakpoint(3);
    answerer.debugger()->setBreakpoint(6);
    // The asker stops at 3, and Over runs hook(5). Inside that call the answerer stops at 6, and
    // with no commands of its own it finishes, returning got = 0 + 5 = 5. The asker then stops at
    // 4, and got becomes 5 + 1 = 6.
    askRec.commands = {Over};
    ASSERT_TRUE(asker.run("Core", {}, r)) << asker.error().description;
    EXPECT_EQ(askRec.stops, (std::vector<int>{3, 4}));
    EXPECT_EQ(answerRec.stops, (std::vector<int>{6}));
    ASSERT_TRUE(asker.eval("got", r));
    EXPECT_EQ(r, Value::integer(6));
}

}  // namespace
}  // namespace gorvik::test
