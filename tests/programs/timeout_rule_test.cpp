// A program that runs out of time again and again sits out the rest of the
// game; one that is slow once does not.
#include <gtest/gtest.h>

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
        // The next game gives it a fresh start.
        EXPECT_TRUE(sc.run("Init", {}, v));
        for (int turn = 0; turn < 10; ++turn) EXPECT_FALSE(sc.run("Core", {}, v));
        EXPECT_EQ(a.eval(slot, "n"), Value::integer(2 * SlotHost::maxTimeoutsPerGame));
    }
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
