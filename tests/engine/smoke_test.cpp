#include <gtest/gtest.h>

#include "engine/match.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

TEST(Match, TwoRobotsPlayAMatchToTheEnd) {
    Arena a;
    TempFolder dir;
    a.w.folder = dir.str();
    a.w.gameCount = 3;
    for (int i = 0; i < 2; ++i) {
        a.add("Gunner");
        a.onCore(i, [](RobotInterface& r) {
            r.radarturn = 10;
            r.desiredspeed = 3;
            r.bodyturn = 2;
        });
    }
    startMatch(a.w);
    EXPECT_EQ(a.w.robotCount, 0);
    EXPECT_EQ(a.w.gamesLeft, 0);
    EXPECT_EQ(a.robot(0).score + a.robot(1).score, 3);  // one point per game to the winner
    EXPECT_EQ(a.platform.log.back(), "That's all. Nothing left to see here.");
}
