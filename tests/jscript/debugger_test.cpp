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

namespace gorvik::test {
namespace {

using Resume = ScriptDebugger::Resume;

// Program text from lines, so that a case names its lines by number.
std::string lines(std::initializer_list<const char*> text) {
    std::string out;
    for (const char* l : text) out += std::string(l) + "\n";
    return out;
}

// A listener that notes every stop and goes on as its list of commands
// says (Continue once the list is used up).
struct Recorder : ScriptDebugger::Listener {
    std::vector<Resume> commands;
    std::vector<int> stops;
    std::vector<std::string> routines;  // the innermost frame's at each stop
    std::function<void(ScriptDebugger&)> look;
    void stopped(ScriptDebugger& d) override {
        stops.push_back(d.line());
        const std::vector<DebugFrame> stack = d.callStack();
        routines.push_back(stack.empty() ? std::string() : stack[0].routine);
        if (look) look(d);
        const size_t k = stops.size() - 1;
        d.resume(k < commands.size() ? commands[k] : Resume::Continue);
    }
};

struct Call {
    const char* routine;
    std::vector<Value> args;
};

struct StepCase {
    const char* name;
    std::string program;
    std::vector<int> breakpoints;
    std::vector<Call> calls;
    std::vector<Resume> commands;
    std::vector<int> stops;
    bool breakBeforeLoad = false;
};

const Resume Over = Resume::StepOver, Into = Resume::StepInto, Out = Resume::StepOut, Go = Resume::Continue;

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
    {"TwoCallsOnOneLineStopOnce", oneLineCalls, {4}, core, {Over, Over}, {4, 5}},
    {"StepIntoTwoCallsOnOneLine", oneLineCalls, {4}, core, {Into, Into, Into}, {4, 2, 2, 5}},
};

class SteppingTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SteppingTest, StopsWhereExpected) {
    const StepCase& c = GetParam();
    JScriptHost host;
    ScriptDebugger* d = host.debugger();
    ASSERT_NE(d, nullptr);
    Recorder rec;
    rec.commands = c.commands;
    d->setListener(&rec);
    if (c.breakBeforeLoad)
        for (int line : c.breakpoints) d->setBreakpoint(line);
    ASSERT_TRUE(host.addCode(c.program)) << host.error().description;
    if (!c.breakBeforeLoad) {
        for (int line : c.breakpoints) ASSERT_EQ(d->setBreakpoint(line), line);
    }
    for (const Call& call : c.calls) {
        Value result;
        host.run(call.routine, call.args, result);
    }
    EXPECT_EQ(rec.stops, c.stops);
}

INSTANTIATE_TEST_SUITE_P(Debugger, SteppingTest, ::testing::ValuesIn(stepCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gorvik::test
