// Whole matches of real programs.
#include <gtest/gtest.h>

#include "program_arena.h"

using namespace gorvik;
using namespace gorvik::test;

TEST(ProgramMatch, GlobalsSurviveFromGameToGame) {
    ProgramArena a;
    a.w.gameCount = 3;
    a.load("Dim games, turns\nSub Init()\ngames = games + 1\nEnd Sub\nSub Core()\nturns = turns + 1\n"
           "If turns = 3 Then stall 1000\nEnd Sub\n",
           "vbr");
    a.load("var games = 0; function Init() { games++; } function Core() { if (turncount > 2) stall(1000); }", "jsr");
    startMatch(a.w);
    EXPECT_EQ(a.eval(0, "games").toInt32(), 3);
    EXPECT_EQ(a.eval(1, "games").toInt32(), 3);
    EXPECT_EQ(a.robot(0).score + a.robot(1).score, 3);
}

TEST(ProgramMatch, ARobotThatRunsTooLongTimesOutAndTheMatchGoesOn) {
    ProgramArena a(100);  // 100 ms per call
    a.w.gameCount = 1;
    // Hangs once, in its third turn; later turns run normally.
    a.load("Dim t\nSub Core()\nt = t + 1\nIf t = 3 Then\nDo\nLoop\nEnd If\nIf t = 10 Then stall 100000\nEnd Sub\n", "vbr");
    a.load("var t = 0; function Core() { t++; if (t == 4) { for (;;) {} } if (t == 10) stall(100000); }", "jsr");
    a.load("Sub Core()\nIf turncount = 10 Then stall 100000\nEnd Sub\n", "vbr");
    startMatch(a.w);
    // Each hang was reported once, and both robots went on counting turns.
    int reports = 0;
    for (const auto& line : a.platform.log) reports += line.rfind("Error in robot #", 0) == 0;
    EXPECT_EQ(reports, 2);
    EXPECT_GE(a.eval(0, "t").toInt32(), 10);
    EXPECT_GE(a.eval(1, "t").toInt32(), 10);
    EXPECT_EQ(a.platform.log.back(), "That's all. Nothing left to see here.");
}

TEST(ProgramMatch, AnAimingRobotKillsASittingDuck) {
    ProgramArena a;
    a.w.gameCount = 1;
    a.w.arenaWidth = a.w.arenaHeight = 300;
    a.load(R"(
function Init() { name = 'Hunter'; radararc = 15; }
function Core() {
  if (dtcrobot) {
    var want = AngleOf(dtcx - XPos, dtcy - YPos);
    var d = ((want - gunaim + 540) % 360) - 180;
    gunturn = Math.max(-10, Math.min(10, d)); radarturn = -gunturn;
    if (Math.abs(d) < 3) fire(30, 0);
  } else { radarturn = 15; gunturn = 0; }
}
)", "jsr");
    a.load("Sub Init()\nname = \"Duck\"\nEnd Sub\n", "vbr");
    a.load("Sub Init()\nname = \"Duck\"\nEnd Sub\n", "vbr");
    startMatch(a.w);
    bool killed = false;
    for (const auto& line : a.platform.log) killed = killed || line.rfind("Hunter.0 killed Duck.", 0) == 0;
    EXPECT_TRUE(killed);
    EXPECT_GT(a.robot(0).score, a.robot(1).score);
}
