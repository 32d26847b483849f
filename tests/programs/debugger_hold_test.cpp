// A robot stopped in the debugger: its time-out and its processor
// allowance do not run meanwhile, nor those of a robot whose request it is
// answering.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "program_arena.h"
#include "scripting/programs/slot_host.h"

namespace gorvik::test {
namespace {

// Holds the program at every stop for `wait`, busy (processor time) or asleep.
struct Holder : ScriptDebugger::Listener {
    std::chrono::milliseconds wait{0};
    bool busy = false;
    int stops = 0;
    void stopped(ScriptDebugger&) override {
        ++stops;
        const auto until = std::chrono::steady_clock::now() + wait;
        if (!busy) std::this_thread::sleep_for(wait);
        else
            while (std::chrono::steady_clock::now() < until) {
            }
    }
};

TEST(DebuggerHold, AStoppedRobotNeitherTimesOutNorUsesItsProcessorTime) {
    // A time-out of 100 ms and an allowance of 100 ms; stopped for 250 ms.
    ProgramArena a(100, 100);
    a.load("Dim n\nSub Core()\n n = n + 1\n n = n + 1\nEnd Sub\n", "vbr");
    a.beginGame();
    auto& sc = static_cast<SlotHost&>(*a.robot(0).sc);
    Holder hold;
    hold.wait = std::chrono::milliseconds(250);
    hold.busy = true;
    ASSERT_NE(sc.debugger(), nullptr);
    sc.debugger()->setListener(&hold);
    EXPECT_EQ(sc.debugger()->setBreakpoint(3), 3);
    Value v;
    sc.run("Init", {}, v);
    EXPECT_TRUE(sc.run("Core", {}, v)) << sc.error().description;
    EXPECT_EQ(hold.stops, 1);
    EXPECT_LT(sc.cpuUsedUs(), 100000);
    EXPECT_FALSE(sc.sittingOut());
    EXPECT_EQ(a.eval(0, "n"), Value::integer(2));
}

TEST(DebuggerHold, ARobotWaitingOnAStoppedRobotsAnswerDoesNotTimeOut) {
    ProgramArena a(100);
    a.load("Dim r\nSub Core()\n r = Request(1, 5)\nEnd Sub\n", "vbr");
    a.load("Function HandleRequest(id, p)\n HandleRequest = p * 2\nEnd Function\n", "vbr");
    a.beginGame();
    auto& answerer = *a.robot(1).sc;
    Holder hold;
    hold.wait = std::chrono::milliseconds(250);
    answerer.debugger()->setListener(&hold);
    answerer.debugger()->setBreakpoint(2);
    Value v;
    EXPECT_TRUE(a.robot(0).sc->run("Core", {}, v)) << a.robot(0).sc->error().description;
    EXPECT_EQ(hold.stops, 1);
    EXPECT_EQ(a.eval(0, "r"), Value::integer(10));
}

// The game's own runs (headless, tournaments) attach no listener: breakpoints
// set in a robot's program never stop its match.
TEST(DebuggerHold, WithoutAListenerAMatchRunsThroughBreakpoints) {
    ProgramArena a;
    a.w.gameCount = 2;
    a.load("Dim turns\nSub Core()\n turns = turns + 1\n If turns = 3 Then stall 1000\nEnd Sub\n", "vbr");
    a.load("Sub Core()\n If turncount > 2 Then stall 1000\nEnd Sub\n", "vbr");
    ScriptDebugger* d = a.robot(0).sc->debugger();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->setBreakpoint(3), 3);
    d->resume(ScriptDebugger::Resume::StepInto);
    startMatch(a.w);
    EXPECT_GE(a.eval(0, "turns").toInt32(), 4);
    EXPECT_EQ(a.platform.log.back(), "That's all. Nothing left to see here.");
}

// The same for JScript robots, whose time-outs a watchdog thread measures:
// stopped themselves, or waiting on the answer of a robot stopped in
// either language.
TEST(DebuggerHold, AStoppedJScriptRobotNeitherTimesOutNorUsesItsProcessorTime) {
    ProgramArena a(100, 100);
    a.load("var n = 0;\nfunction Core() {\n n = n + 1;\n n = n + 1;\n}\n", "jsr");
    a.beginGame();
    auto& sc = static_cast<SlotHost&>(*a.robot(0).sc);
    Holder hold;
    hold.wait = std::chrono::milliseconds(250);
    hold.busy = true;
    ASSERT_NE(sc.debugger(), nullptr);
    sc.debugger()->setListener(&hold);
    EXPECT_EQ(sc.debugger()->setBreakpoint(3), 3);
    Value v;
    EXPECT_TRUE(sc.run("Core", {}, v)) << sc.error().description;
    EXPECT_EQ(hold.stops, 1);
    EXPECT_LT(sc.cpuUsedUs(), 100000);
    EXPECT_FALSE(sc.sittingOut());
    EXPECT_EQ(a.eval(0, "n"), Value::integer(2));
}

TEST(DebuggerHold, AJScriptRobotWaitingOnAStoppedRobotsAnswerDoesNotTimeOut) {
    for (const char* answererExt : {"jsr", "vbr"}) {
        ProgramArena a(100);
        a.load("var r;\nfunction Core() {\n r = Request(1, 5);\n}\n", "jsr");
        if (std::string(answererExt) == "jsr")
            a.load("function HandleRequest(id, p) {\n return p * 2;\n}\n", "jsr");
        else
            a.load("Function HandleRequest(id, p)\n HandleRequest = p * 2\nEnd Function\n", "vbr");
        a.beginGame();
        auto& answerer = *a.robot(1).sc;
        Holder hold;
        hold.wait = std::chrono::milliseconds(250);
        answerer.debugger()->setListener(&hold);
        answerer.debugger()->setBreakpoint(2);
        Value v;
        EXPECT_TRUE(a.robot(0).sc->run("Core", {}, v)) << answererExt << ": " << a.robot(0).sc->error().description;
        EXPECT_EQ(hold.stops, 1) << answererExt;
        EXPECT_EQ(a.eval(0, "r"), Value::integer(10)) << answererExt;
    }
}

}  // namespace
}  // namespace gorvik::test
