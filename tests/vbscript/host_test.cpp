// The ScriptHost seam: the added object's global members, run/eval/execute,
// errors and their notification, value conversion, re-entrancy, calls into
// another host, time-out and the resource limits.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "vb_fixture.h"

namespace gorvik::testing {
namespace {

using Host = VbTest;

TEST_F(Host, Language) { EXPECT_EQ(host.language(), "VBScript"); }

TEST_F(Host, BareNamesReachTheObjectsMembers) {
    robot.energy = 42.5;
    ASSERT_TRUE(host.addCode(
        "Sub Core\n"
        " desiredspeed = 5\n"
        " e = Energy\n"
        " If e > 40 Then fire 10, 300\n"
        " r = Fire(1)\n"
        " rba.Fire 7, 8\n"
        " rba.Heading = r * 100\n"
        " DESIREDSPEED = DesiredSpeed + rba.desiredSPEED\n"
        "End Sub"));
    Value result;
    ASSERT_TRUE(host.run("Core", {}, result)) << host.error().description;
    EXPECT_EQ(robot.speed, Value::integer(10));
    ASSERT_EQ(robot.fired.size(), 3u);
    EXPECT_EQ(robot.fired[0], (std::vector<Value>{Value::integer(10), Value::integer(300)}));
    EXPECT_EQ(robot.fired[1], (std::vector<Value>{Value::integer(1)}));
    EXPECT_EQ(robot.heading, Value::integer(200));
    // Properties are read at the moment of access.
    robot.energy = 3;
    Value e;
    ASSERT_TRUE(host.eval("Energy * 2", e));
    EXPECT_EQ(e, Value::number(6));
}

TEST_F(Host, TheObjectInAVariable) {
    ASSERT_FALSE(host.addCode("Set r = rba\nr.Fire 1, 2\nr.DesiredSpeed = 4\nx = r.Energy\nsame = r Is rba\nr.Nope"));
    EXPECT_EQ(host.error().number, 438);
    EXPECT_EQ(host.error().line, 6);
    EXPECT_EQ(robot.fired.size(), 1u);
    EXPECT_EQ(robot.speed, Value::integer(4));
    Value v;
    ASSERT_TRUE(host.eval("same & \" \" & x", v));
    EXPECT_EQ(v, Value::text("True 87.5"));
}

TEST_F(Host, ProgramNamesShadowMembers) {
    ASSERT_TRUE(host.addCode("Dim heading\nheading = 99\nSub Core\n heading = heading + 1\n rba.Heading = 5\nEnd Sub"));
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r));
    EXPECT_EQ(robot.heading, Value::integer(5));
    ASSERT_TRUE(host.eval("heading", r));
    EXPECT_EQ(r, Value::integer(100));
}

TEST_F(Host, ObjectWithoutGlobalMembersIsReachedOnlyByName) {
    TestRobot second;
    host.addObject("other", &second, false);
    ASSERT_TRUE(host.addCode("other.DesiredSpeed = 3"));
    EXPECT_EQ(second.speed, Value::integer(3));
    EXPECT_EQ(robot.speed, Value::integer(0));
}

TEST_F(Host, RunPassesArgumentsAndReturnsTheResult) {
    ASSERT_TRUE(host.addCode("Function HandleRequest(slot, param)\n HandleRequest = param & \"#\" & slot\nEnd Function"));
    Value args[2] = {Value::integer(3), Value::text("hi")};
    Value r;
    ASSERT_TRUE(host.run("handlerequest", args, r));
    EXPECT_EQ(r, Value::text("hi#3"));
    EXPECT_FALSE(host.run("HandleRequest", std::span<const Value>(args, 1), r));
    EXPECT_EQ(host.error().number, 450);
}

TEST_F(Host, MissingRoutineFailsWithoutNotification) {
    ASSERT_TRUE(host.addCode("x = 1"));
    Value r;
    EXPECT_FALSE(host.run("Core", {}, r));
    EXPECT_EQ(host.error().number, 35);
    EXPECT_NE(host.error().description.find("Core"), std::string::npos);
    EXPECT_EQ(notified, 0);
    // A variable is no routine either.
    EXPECT_FALSE(host.run("x", {}, r));
    EXPECT_EQ(notified, 0);
}

TEST_F(Host, RuntimeErrorNotifiesWhileErrorDescribesIt) {
    ASSERT_TRUE(host.addCode("Sub Core\n x = 1\n x = x / 0\nEnd Sub"));
    ScriptError seen;
    host.setErrorHandler([&] { ++notified; seen = host.error(); });
    Value r;
    EXPECT_FALSE(host.run("Core", {}, r));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(seen.number, 11);
    EXPECT_EQ(seen.line, 3);
    EXPECT_EQ(seen.description, "Division by zero");
    host.clearError();
    EXPECT_FALSE(host.error().any());
    EXPECT_FALSE(host.executeStatement("y = ("));
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(host.error().number, 1023);
    EXPECT_FALSE(host.eval("1 / 0", r));
    EXPECT_EQ(notified, 3);
}

TEST_F(Host, GlobalsSurviveUntilReset) {
    ASSERT_TRUE(host.addCode("Dim turns\nSub Core\n turns = turns + 1\nEnd Sub"));
    Value r;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(host.run("Core", {}, r));
    ASSERT_TRUE(host.eval("turns", r));
    EXPECT_EQ(r, Value::integer(3));
    ASSERT_TRUE(host.executeStatement("turns = turns * 10"));
    ASSERT_TRUE(host.eval("turns", r));
    EXPECT_EQ(r, Value::integer(30));
    host.reset();
    EXPECT_FALSE(host.run("Core", {}, r));
    ASSERT_TRUE(host.eval("IsEmpty(turns)", r));
    EXPECT_EQ(r, Value::boolean(true));
    // The object went away with the reset.
    ASSERT_TRUE(host.eval("TypeName(rba)", r));
    EXPECT_EQ(r, Value::text("Empty"));
}

TEST_F(Host, ValuesCrossTheSeam) {
    struct Conv { const char* expr; Value expected; };
    const Conv cases[] = {
        {"Empty", Value::empty()},
        {"Null", Value::null()},
        {"True", Value::boolean(true)},
        {"CInt(7)", Value::integer(7)},
        {"CLng(70000)", Value::integer(70000)},
        {"CByte(5)", Value::integer(5)},
        {"2.5", Value::number(2.5)},
        {"CSng(0.5)", Value::number(0.5)},
        {"\"text\"", Value::text("text")},
        {"Array(1, 2)", Value::array({Value::integer(1), Value::integer(2)})},
        {"Array()", Value::array({})},
        {"Array(1, Array(\"a\", Null))", Value::array({Value::integer(1), Value::array({Value::text("a"), Value::null()})})},
        {"rba", Value::object()},
        {"Nothing", Value::object()},
    };
    for (const Conv& c : cases) {
        Value v;
        ASSERT_TRUE(host.eval(c.expr, v)) << c.expr;
        EXPECT_EQ(v, c.expected) << c.expr;
    }
    ASSERT_TRUE(host.addCode("Function Echo(v)\n Echo = TypeName(v) & \":\" & v\nEnd Function"));
    struct In { Value v; const char* expected; };
    const In ins[] = {
        {Value::integer(5), "Long:5"},
        {Value::number(1.5), "Double:1.5"},
        {Value::boolean(false), "Boolean:False"},
        {Value::text("a"), "String:a"},
        {Value::empty(), "Empty:"},
        {Value::null(), "Null:"},
    };
    for (const In& in : ins) {
        Value r;
        ASSERT_TRUE(host.run("Echo", std::span<const Value>(&in.v, 1), r));
        EXPECT_EQ(r, Value::text(in.expected));
    }
}

// Arrays without elements, or without any dimension yet, leave the program
// by every way out: method arguments, property settings, routine results,
// eval, a request into another host and back. A dynamic array never sized
// once took the process down on its way out.
TEST_F(Host, EmptyArraysCrossEveryWayOut) {
    const Value none = Value::array({});
    struct Case { const char* setup; Value expected; };
    const Case cases[] = {
        {"Dim a()", none},
        {"a = Array()", none},
        {"ReDim a(3) : Erase a", none},
        {"Dim a() : ReDim a(2) : Erase a", none},
        {"ReDim a(-1)", none},
        {"ReDim a(-1, 2)", none},
        {"ReDim a(1, -1)", Value::array({none, none})},
        {"Dim a(1) : Erase a", Value::array({Value::empty(), Value::empty()})},
        {"Dim e() : a = Array(e, Array(), e)", Value::array({none, none, none})},
        {"Dim e() : ReDim e2(-1) : a = Array(1, Array(e, e2))", Value::array({Value::integer(1), Value::array({none, none})})},
        {"Dim e() : ReDim a(1, 1) : a(1, 0) = e", Value::array({Value::array({Value::empty(), Value::empty()}),
                                                                Value::array({none, Value::empty()})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        VBScriptHost other;
        TestRobot otherRobot;
        other.addObject("rba", &otherRobot, true);
        ASSERT_TRUE(other.addCode("Function HandleRequest(slot, param)\n HandleRequest = param\nEnd Function"));
        VBScriptHost self;
        TestRobot robot;
        robot.host = &self;
        robot.other = &other;
        self.addObject("rba", &robot, true);
        const std::string setup = c.setup;
        ASSERT_TRUE(self.addCode("Dim kept, answer, given\n"
                                 "Function Make()\n " + setup + "\n Make = a\nEnd Function\n"
                                 "Function HandleRequest(slot, param)\n " + setup + "\n HandleRequest = a\nEnd Function\n"
                                 "Sub Core\n " + setup + "\n"
                                 " Fire a\n Fire 1, a\n DesiredSpeed = a\n rba.Heading = a\n"
                                 " kept = Evaluate(\"Make()\")\n answer = Request(1, a)\n given = Request(2, Make())\n"
                                 "End Sub\n"))
            << self.error().description;
        Value r;
        ASSERT_TRUE(self.run("Core", {}, r)) << self.error().description;
        ASSERT_EQ(robot.fired.size(), 2u);
        EXPECT_EQ(robot.fired[0], std::vector<Value>{c.expected});
        EXPECT_EQ(robot.fired[1], (std::vector<Value>{Value::integer(1), c.expected}));
        EXPECT_EQ(robot.speed, c.expected);
        EXPECT_EQ(robot.heading, c.expected);
        for (const char* name : {"kept", "answer", "given", "Make()", "Array(Make(), Make())"}) {
            ASSERT_TRUE(self.eval(name, r)) << name;
            EXPECT_EQ(r, std::string(name).starts_with("Array") ? Value::array({c.expected, c.expected}) : c.expected) << name;
        }
        Value args[2] = {Value::integer(0), Value::empty()};
        ASSERT_TRUE(self.run("HandleRequest", args, r));
        EXPECT_EQ(r, c.expected);
        // What comes back in is an array of the program's own, sized (even
        // when what left was never sized): UBound works on it.
        ASSERT_TRUE(self.eval("IsArray(answer) And UBound(answer) = UBound(kept) And UBound(given) = UBound(kept)", r));
        EXPECT_EQ(r, Value::boolean(true));
        // Text is refused with a run-time error, not taken apart.
        ASSERT_TRUE(self.addCode("Sub Box\n " + setup + "\n MsgBox a\nEnd Sub"));
        EXPECT_FALSE(self.run("Box", {}, r));
        EXPECT_EQ(self.error().number, 13);
    }
}

TEST_F(Host, ReentrantExecuteAndEvalFromAMethod) {
    ASSERT_TRUE(host.addCode(
        "Dim y, z\n"
        "Sub Core\n"
        " ok = Exec(\"y = 5\")\n"
        " z = Evaluate(\"y + 1\")\n"
        " Exec \"Sub Later : y = y * 2 : End Sub\"\n"
        " Later\n"
        "End Sub"));
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r)) << host.error().description;
    ASSERT_TRUE(host.eval("y & \",\" & z", r));
    EXPECT_EQ(r, Value::text("10,6"));
}

TEST_F(Host, NestedErrorDoesNotBreakTheOuterCall) {
    ASSERT_TRUE(host.addCode("Dim res\nSub Core\n res = Exec(\"q = 1 / 0\")\n res = res & \"-after\"\nEnd Sub"));
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r));
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(host.eval("res", r));
    EXPECT_EQ(r, Value::text("False-after"));
}

TEST_F(Host, RequestIntoAnotherHost) {
    VBScriptHost second;
    TestRobot secondRobot;
    secondRobot.host = &second;
    second.addObject("rba", &secondRobot, true);
    ASSERT_TRUE(second.addCode("Function HandleRequest(slot, param)\n HandleRequest = \"got \" & param & \" in \" & slot\n DesiredSpeed = 9\nEnd Function"));
    robot.other = &second;
    ASSERT_TRUE(host.addCode("Dim answer\nSub Core\n answer = Request(2, \"hello\")\nEnd Sub"));
    Value r;
    ASSERT_TRUE(host.run("Core", {}, r));
    ASSERT_TRUE(host.eval("answer", r));
    EXPECT_EQ(r, Value::text("got hello in 2"));
    EXPECT_EQ(secondRobot.speed, Value::integer(9));
}

TEST_F(Host, TimeoutStopsAnEndlessLoopAndTheHostStaysUsable) {
    host.setTimeout(100);
    ASSERT_TRUE(host.addCode("Dim n\nSub Spin\n On Error Resume Next\n Do\n  n = n + 1\n Loop\nEnd Sub\nSub Core\n n = -1\nEnd Sub"));
    Value r;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(host.run("Spin", {}, r));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(host.error().number, VBScriptHost::kTimeoutError);
    EXPECT_EQ(host.error().description, "Script timed out");
    EXPECT_EQ(notified, 1);
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_TRUE(host.run("Core", {}, r));
    ASSERT_TRUE(host.eval("n", r));
    EXPECT_EQ(r, Value::integer(-1));
    // The top level of addCode is bounded too.
    EXPECT_FALSE(host.addCode("While True\nWend"));
    EXPECT_EQ(host.error().number, VBScriptHost::kTimeoutError);
}

// A time-out names the line that was running: the statement, or the loop
// whose body ran out of time between two statements; inside Execute text the
// Execute statement's line.
TEST_F(Host, TimeoutReportsTheLineThatWasRunning) {
    host.setTimeout(50);
    struct Case {
        const char* program;
        std::vector<int> lines;
    } cases[] = {
        {"Sub Core\n n = 0\n Do\n  n = n + 1\n Loop\nEnd Sub", {3, 4}},
        {"Sub Spin\n While True\n Wend\nEnd Sub\nSub Core\n x = 1\n Spin\nEnd Sub", {2}},
        {"Sub Core\n x = 1\n\n Execute \"Do\" & vbLf & \"Loop\"\nEnd Sub", {4}},
        {"Function Slow()\n Do : Loop\nEnd Function\nSub Core\n y = Slow() + 1\nEnd Sub", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        host.reset();
        ASSERT_TRUE(host.addCode(c.program)) << host.error().description;
        Value r;
        EXPECT_FALSE(host.run("Core", {}, r));
        EXPECT_EQ(host.error().number, VBScriptHost::kTimeoutError);
        EXPECT_NE(std::find(c.lines.begin(), c.lines.end(), host.error().line), c.lines.end()) << host.error().line;
    }
    EXPECT_FALSE(host.addCode("x = 1\nWhile True\nWend"));
    EXPECT_EQ(host.error().line, 2);
}

// Each statement here handles megabytes: counting statements alone would
// check the clock only after seconds.
TEST_F(Host, TimeoutHoldsWhenEachStatementIsSlow) {
    host.setTimeout(100);
    const char* programs[] = {
        "s = Space(8000000)\nDo\n x = InStr(s, \"z\")\nLoop",
        "s = Space(8000000)\nDo\n t = s & \"x\"\nLoop",
        "ReDim a(3000000)\nDo\n b = a\n b(0) = 1\nLoop",
    };
    for (const char* p : programs) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(host.addCode(p)) << p;
        EXPECT_EQ(host.error().number, VBScriptHost::kTimeoutError) << p;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << p;
    }
}

TEST_F(Host, NestedCallsShareTheOutermostBudget) {
    host.setTimeout(150);
    ASSERT_TRUE(host.addCode("Dim after\nSub Core\n Exec \"Do : Loop\"\n after = 1\n Do : Loop\nEnd Sub"));
    Value r;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(host.run("Core", {}, r));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(host.error().number, VBScriptHost::kTimeoutError);
    // Had the nested call armed its own budget, the whole call would last twice as long.
    EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST_F(Host, RecursionRaisesOutOfStackSpace) {
    ASSERT_TRUE(host.addCode("Function Down(n)\n Down = Down(n + 1)\nEnd Function\nSub Core\n x = Down(0)\nEnd Sub"));
    Value r;
    EXPECT_FALSE(host.run("Core", {}, r));
    EXPECT_EQ(host.error().number, 28);
    EXPECT_EQ(host.error().description, "Out of stack space");
    EXPECT_EQ(host.error().line, 2);
    ASSERT_TRUE(host.eval("1 + 1", r));
    EXPECT_EQ(r, Value::integer(2));
    // Moderate recursion is fine.
    ASSERT_TRUE(host.addCode("Function Sum(n)\n If n = 0 Then Sum = 0 Else Sum = n + Sum(n - 1)\nEnd Function"));
    ASSERT_TRUE(host.eval("Sum(200)", r)) << host.error().description;
    EXPECT_EQ(r, Value::integer(20100));
}

// Each program has a stack budget of its own, and requests nest programs
// inside one another: together they must still stop short of the end of the
// thread's stack. On a thread with a small stack, a chain of programs that
// each recurse deeply before asking the next one ends in "Out of stack
// space" somewhere along the chain, and every call comes back.
const char* const kChainProgram =
    "Dim deepest, entered\n"
    "Function Down(n)\n deepest = n\n Down = Down(n + 1)\nEnd Function\n"
    "Function Deep(n)\n If n > 0 Then Deep = Deep(n - 1) Else Deep = Request(1, 0)\nEnd Function\n"
    "Function HandleRequest(slot, p)\n entered = True\n HandleRequest = Deep(Depth)\nEnd Function\n";
struct ChainOfRequests {
    static constexpr int kHosts = 12;
    VBScriptHost hosts[kHosts];
    TestRobot robots[kHosts];
    int reached = 0;
    bool outerFailed = false;
    std::string failure;
    void run() {
        Value r;
        // How deep one program may recurse on its own.
        VBScriptHost probe;
        TestRobot probeRobot;
        probe.addObject("rba", &probeRobot, true);
        ASSERT_TRUE(probe.addCode("Const Depth = 0\n" + std::string(kChainProgram)));
        ASSERT_FALSE(probe.eval("Down(0)", r));
        ASSERT_EQ(probe.error().number, 28);
        ASSERT_TRUE(probe.eval("deepest", r));
        const int32_t own = r.toInt32();
        ASSERT_GT(own, 100);
        for (int k = 0; k < kHosts; ++k) {
            robots[k].other = k + 1 < kHosts ? &hosts[k + 1] : nullptr;
            hosts[k].addObject("rba", &robots[k], true);
            ASSERT_TRUE(hosts[k].addCode("Const Depth = " + std::to_string(own * 3 / 4) + "\n" + kChainProgram));
        }
        Value args[2] = {Value::integer(0), Value::integer(0)};
        outerFailed = !hosts[0].run("HandleRequest", args, r);
        failure = hosts[0].error().description;
        for (auto& h : hosts) {
            if (h.eval("entered", r) && r.toBool()) ++reached;
            ASSERT_TRUE(h.eval("1 + 1", r));  // each program is still usable
        }
    }
};

TEST(HostStack, RequestsNestedAcrossProgramsStayWithinTheThreadsStack) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's red zones make every frame several times
    // larger, so the first program alone fills the budgets this case sizes
    // the thread by; the stack arithmetic is checked in the plain build.
    GTEST_SKIP() << "stack sizes differ under the address sanitizer";
#endif
    ChainOfRequests chain;
    // A thread with 6 MB of stack: room for two programs' budgets, not twelve.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, size_t(6) << 20), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, [](void* c) -> void* { static_cast<ChainOfRequests*>(c)->run(); return nullptr; }, &chain), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_GE(chain.reached, 2);
    EXPECT_LT(chain.reached, ChainOfRequests::kHosts);
    // The request that ran out came back as a failed request, so the chain
    // unwound through every program; none ended by itself in an error other
    // than the one that ran out of room.
    EXPECT_FALSE(chain.outerFailed) << chain.failure;
}

TEST_F(Host, SizeCapsRaiseOutOfMemory) {
    const char* programs[] = {
        "s = Space(100000000)",
        "s = String(2147483647, \"x\")",
        "ReDim a(100000000)",
        "ReDim a(5000, 5000)",
        "s = \"x\"\nDo\n s = s & s\nLoop",
        "s = Replace(Space(1000000), \" \", Space(100))",
    };
    for (const char* p : programs) {
        EXPECT_FALSE(host.addCode(p)) << p;
        EXPECT_EQ(host.error().number, 7) << p;
    }
    Value r;
    ASSERT_TRUE(host.eval("Len(Space(1000))", r));
    EXPECT_EQ(r, Value::integer(1000));
}

TEST_F(Host, MalformedTextGivesErrorsNotCrashes) {
    std::string parens = "x = " + std::string(20000, '(') + "1" + std::string(20000, ')');
    EXPECT_FALSE(host.addCode(parens));
    EXPECT_EQ(host.error().number, 28);
    std::string chain = "x = 1";
    for (int k = 0; k < 5000; ++k) chain += " + 1";
    EXPECT_FALSE(host.addCode(chain));
    std::string nested;
    for (int k = 0; k < 5000; ++k) nested += "If x Then\n";
    EXPECT_FALSE(host.addCode(nested));
    std::string minus = "x = " + std::string(20000, '-') + "1";
    EXPECT_FALSE(host.addCode(minus));
    std::string nots = "x = " + std::string(1, ' ');
    for (int k = 0; k < 20000; ++k) nots += "Not ";
    EXPECT_FALSE(host.addCode(nots + "1"));
    const char* junk[] = {"", "\n\n", "\"", "&H", "[", "End", "Sub", ":::", "x = .", "Class", "If Then Else",
                          "For Each", "Set = 5", "_", "x = 1 _", std::string(1, '\0').c_str()};
    for (const char* j : junk) host.addCode(j);
    Value r;
    ASSERT_TRUE(host.eval("2 * 3", r));
    EXPECT_EQ(r, Value::integer(6));
}

TEST_F(Host, ResetDuringARunIsIgnored) {
    struct Resetter : TestRobot {
        bool call(int m, std::span<const Value> args, Value& result) override {
            if (m == Ping) { host->reset(); result = Value::empty(); return true; }
            return TestRobot::call(m, args, result);
        }
    } resetter;
    VBScriptHost h;
    resetter.host = &h;
    h.addObject("rba", &resetter, true);
    ASSERT_TRUE(h.addCode("Dim a\nSub Core\n a = 1\n Ping\n a = a + 1\nEnd Sub"));
    Value r;
    ASSERT_TRUE(h.run("Core", {}, r)) << h.error().description;
    ASSERT_TRUE(h.eval("a", r));
    EXPECT_EQ(r, Value::integer(2));
}

// The game runs the same routines turn after turn; a routine replaced,
// defined later, or a name that holds no routine must be seen as it is now,
// whatever letter case the game asks in.
TEST_F(Host, RoutinesAreFoundAsTheyAreNow) {
    ASSERT_TRUE(host.addCode("Sub Core\n out = 1\nEnd Sub\nDim Later"));
    Value r;
    for (const char* name : {"Core", "CORE", "core", "Core"}) {
        ASSERT_TRUE(host.run(name, {}, r)) << name;
        ASSERT_TRUE(host.eval("out", r));
        EXPECT_EQ(r, Value::integer(1)) << name;
    }
    EXPECT_FALSE(host.run("Later", {}, r));
    EXPECT_FALSE(host.run("Missing", {}, r));
    EXPECT_FALSE(host.addCode("Sub Core\n out = 3\nEnd Sub\nSub Missing\nEnd Sub\nx = ("));
    ASSERT_TRUE(host.run("Core", {}, r));  // the failed unit changed nothing
    ASSERT_TRUE(host.eval("out", r));
    EXPECT_EQ(r, Value::integer(1));
    EXPECT_FALSE(host.run("Missing", {}, r));
    ASSERT_TRUE(host.addCode("Sub Core\n out = 2\nEnd Sub\nSub Missing\n out = 5\nEnd Sub"));
    ASSERT_TRUE(host.run("Core", {}, r));
    ASSERT_TRUE(host.eval("out", r));
    EXPECT_EQ(r, Value::integer(2));
    ASSERT_TRUE(host.run("Missing", {}, r));
    ASSERT_TRUE(host.eval("out", r));
    EXPECT_EQ(r, Value::integer(5));
    EXPECT_FALSE(host.run("Later", {}, r));
}

// A call's budget runs from its start even while the program waits outside
// the interpreter (another robot's program, a message box) right at the
// beginning: the endless loop after the wait is stopped as soon as it starts,
// not a whole budget later.
TEST(HostTimeout, WaitingOutsideTheInterpreterCountsAgainstTheBudget) {
    using namespace std::chrono;
    struct Case {
        const char* what;
        const char* program;
    };
    const Case cases[] = {
        {"request", "Sub Core\n x = Request(1, 2)\n Do : Loop\nEnd Sub"},
        {"message box", "Sub Core\n MsgBox \"hi\"\n Do : Loop\nEnd Sub"},
    };
    for (const Case& c : cases) {
        VBScriptHost host, other;
        TestRobot robot;
        robot.other = &other;
        host.addObject("rba", &robot, true);
        ScriptEnv env;
        env.messageBox = [](const std::string&, const std::string&, int) {
            std::this_thread::sleep_for(milliseconds(700));
            return 1;
        };
        host.setEnv(env);
        host.setTimeout(500);
        other.setTimeout(700);
        ASSERT_TRUE(other.addCode("Function HandleRequest(id, p)\n Do : Loop\nEnd Function"));
        ASSERT_TRUE(host.addCode(c.program));
        Value r;
        const auto start = steady_clock::now();
        EXPECT_FALSE(host.run("Core", {}, r)) << c.what;
        const auto took = steady_clock::now() - start;
        EXPECT_EQ(host.error().number, VBScriptHost::kTimeoutError) << c.what;
        // The wait alone outlasts the budget; a budget started after it
        // would stop the loop only 500 ms later.
        EXPECT_LT(took, milliseconds(1100)) << c.what;
    }
}

}  // namespace
}  // namespace gorvik::testing
