// A program that runs out of time again and again sits out the rest of the
// game; one that is slow once does not.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>

#include "program_arena.h"
#include "scripting/programs/slot_host.h"

namespace gorvik::test {
namespace {

TEST(TimeoutRule, AProgramThatAlwaysTimesOutSitsOutTheRestOfTheGame) {
    ProgramArena a(50);
    a.load("Dim n\nn = 0\nSub Init()\nEnd Sub\nSub Core()\n n = n + 1\n Do\n Loop\nEnd Sub\n", "vbr");
    a.load("var n = 0;\nfunction Init() {}\nfunction Core() { n++; for (;;) {} }", "jsr");
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        ScriptHost& sc = *a.robot(slot).sc;
        Value v;
        for (int turn = 0; turn < 10; ++turn) EXPECT_FALSE(sc.run("Core", {}, v));
        EXPECT_EQ(a.eval(slot, "n"), Value::integer(SlotHost::maxTimeoutsPerGame));
        // The next game starts it again, but having sat out it gets one
        // time-out: a program that always loops costs one per game from now.
        EXPECT_TRUE(sc.run("Init", {}, v));
        for (int turn = 0; turn < 10; ++turn) EXPECT_FALSE(sc.run("Core", {}, v));
        EXPECT_EQ(a.eval(slot, "n"), Value::integer(SlotHost::maxTimeoutsPerGame + 1));
        EXPECT_TRUE(sc.run("Init", {}, v));
        for (int turn = 0; turn < 10; ++turn) EXPECT_FALSE(sc.run("Core", {}, v));
        EXPECT_EQ(a.eval(slot, "n"), Value::integer(SlotHost::maxTimeoutsPerGame + 2));
    }
}

TEST(TimeoutRule, AGameWithoutSittingOutEarnsTheFullCountAgain) {
    ProgramArena a(50);
    // Loops for ever while `bad` is set.
    a.load("Dim n, bad\nn = 0\nbad = True\nSub Core()\n n = n + 1\n If bad Then\n  Do\n  Loop\n End If\nEnd Sub\n", "vbr");
    a.load("var n = 0, bad = true;\nfunction Core() { n++; if (bad) for (;;) {} }", "jsr");
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        ScriptHost& sc = *a.robot(slot).sc;
        Value v;
        auto game = [&](int turns) {
            sc.run("Init", {}, v);
            const Value before = a.eval(slot, "n");
            for (int turn = 0; turn < turns; ++turn) sc.run("Core", {}, v);
            return a.eval(slot, "n").toDouble() - before.toDouble();
        };
        EXPECT_EQ(game(10), SlotHost::maxTimeoutsPerGame);  // sits out
        a.exec(slot, slot == 0 ? "bad = False" : "bad = false");
        EXPECT_EQ(game(10), 10);  // plays the whole game
        a.exec(slot, slot == 0 ? "bad = True" : "bad = true");
        EXPECT_EQ(game(10), SlotHost::maxTimeoutsPerGame);  // three again
    }
}

TEST(TimeoutRule, SittingOutIsLoggedOncePerGame) {
    ProgramArena a(50);
    a.load("Sub Init()\n name = \"Looper\"\nEnd Sub\nSub Core()\n Do\n Loop\nEnd Sub\n", "vbr");
    ScriptHost& sc = *a.robot(0).sc;
    Value v;
    for (int g = 0; g < 2; ++g) {
        a.platform.log.clear();
        sc.run("Init", {}, v);
        for (int turn = 0; turn < 10; ++turn) sc.run("Core", {}, v);
        const std::string line = std::string("Looper.0 sits out the rest of this game: it ran out of time ") +
                                 (g == 0 ? "3 times" : "1 time") + " in this game.";
        EXPECT_EQ(std::count(a.platform.log.begin(), a.platform.log.end(), line), 1) << ::testing::PrintToString(a.platform.log);
    }
}

TEST(TimeoutRule, AProgramThatIsAlwaysSlowSitsOutOnceItsProcessorTimeIsUsed) {
    // Each call stays far below the time-out, but together they pass the
    // allowance of 100 ms.
    ProgramArena a(60000, 100);
    a.load("Dim n\nn = 0\nSub Core()\n n = n + 1\n Dim i, s\n For i = 1 To 20000\n  s = s + i\n Next\nEnd Sub\n", "vbr");
    a.load("var n = 0;\nfunction Core() { n++; var s = ''; for (var i = 0; i < 20000; i++) s = String(i) + s.substr(0, 20); }", "jsr");
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        auto& sc = static_cast<SlotHost&>(*a.robot(slot).sc);
        Value v;
        a.platform.log.clear();
        sc.run("Init", {}, v);
        int calls = 0;
        while (!sc.sittingOut() && calls < 100000) sc.run("Core", {}, v), ++calls;
        ASSERT_TRUE(sc.sittingOut());
        EXPECT_GT(sc.cpuUsedUs(), 100000);
        const Value n = a.eval(slot, "n");
        for (int turn = 0; turn < 5; ++turn) EXPECT_FALSE(sc.run("Core", {}, v));
        EXPECT_EQ(a.eval(slot, "n"), n);
        ASSERT_EQ(a.platform.log.size(), 1u);
        EXPECT_NE(a.platform.log[0].find("sits out the rest of this game: it used up its processor time of 0.1 s"),
                  std::string::npos)
            << a.platform.log[0];
        // A new game, a new allowance.
        sc.run("Init", {}, v);
        EXPECT_FALSE(sc.sittingOut());
        EXPECT_TRUE(sc.run("Core", {}, v));
    }
}

TEST(TimeoutRule, TimeSpentWaitingWithoutTheProcessorIsNotCharged) {
    // Each call waits 60 ms in its message box, asleep; the allowance is
    // 100 ms of processor time. Charging the calls' time on the clock would
    // sit the program out at the second call.
    ProgramArena a(60000, 100);
    a.load("Dim n\nSub Core()\n n = n + 1\n MsgBox \"wait\"\nEnd Sub\n", "vbr");
    a.load("var n = 0;\nfunction Core() { n++; alert('wait'); }", "jsr");
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        auto& sc = static_cast<SlotHost&>(*a.robot(slot).sc);
        ScriptEnv env;
        env.messageBox = [](const std::string&, const std::string&, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            return 1;
        };
        sc.setEnv(env);
        Value v;
        sc.run("Init", {}, v);
        for (int turn = 0; turn < 6; ++turn) EXPECT_TRUE(sc.run("Core", {}, v)) << sc.error().description;
        EXPECT_FALSE(sc.sittingOut());
        EXPECT_LT(sc.cpuUsedUs(), 100000);
        EXPECT_EQ(a.eval(slot, "n").toInt32(), 6);
    }
}

TEST(TimeoutRule, TheTimeOfARequestIsChargedToTheProgramThatAnswersIt) {
    // The asker spends nothing of its own; the answer is slow.
    ProgramArena a(60000, 100);
    a.load("Sub Core()\n Dim r\n r = Request(1, 0)\nEnd Sub\n", "vbr");
    a.load("Function HandleRequest(id, p)\n Dim i, s\n For i = 1 To 20000\n  s = s + i\n Next\n HandleRequest = s\nEnd Function\n", "vbr");
    a.beginGame();
    auto& asker = static_cast<SlotHost&>(*a.robot(0).sc);
    auto& answerer = static_cast<SlotHost&>(*a.robot(1).sc);
    Value v;
    asker.run("Init", {}, v);
    answerer.run("Init", {}, v);
    for (int calls = 0; !answerer.sittingOut() && calls < 100000; ++calls) asker.run("Core", {}, v);
    EXPECT_TRUE(answerer.sittingOut());
    EXPECT_FALSE(asker.sittingOut());
    EXPECT_LT(asker.cpuUsedUs(), answerer.cpuUsedUs());
}

TEST(TimeoutRule, AProgramThatIsSlowOnceKeepsPlaying) {
    ProgramArena a(50);
    a.load("Dim n\nn = 0\nSub Core()\n n = n + 1\n If n = 2 Then\n  Do\n  Loop\n End If\nEnd Sub\n", "vbr");
    a.load("var n = 0;\nfunction Core() { n++; if (n == 2) for (;;) {} }", "jsr");
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        Value v;
        int failed = 0;
        for (int turn = 0; turn < 20; ++turn) failed += a.robot(slot).sc->run("Core", {}, v) ? 0 : 1;
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(a.eval(slot, "n"), Value::integer(20));
    }
}

}  // namespace
}  // namespace gorvik::test
