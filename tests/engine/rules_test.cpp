// The operator's game rules on the World: ending a game or the match,
// tracking the robot nearest a click, and a robot's rank.
#include "engine/rules.h"

#include <gtest/gtest.h>

#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

TEST(Rules, NearestRobotToAPoint) {
    struct Robot {
        int32_t ax, ay;
        bool dead;
    };
    struct Case {
        const char* what;
        std::vector<Robot> robots;
        double x, y;
        int nearest;
    };
    const Case cases[] = {
        {"the closest of three", {{100, 100, false}, {200, 200, false}, {300, 300, false}}, 210, 190, 1},
        {"a dead robot is passed over", {{100, 100, false}, {200, 200, true}, {300, 300, false}}, 210, 190, 0},
        {"on equal distances the lower slot", {{100, 100, false}, {120, 100, false}}, 110, 100, 0},
        // 10.4^2 = 108.16 and 10.45^2 = 109.2: both round to different whole
        // numbers, so the nearer wins ...
        {"the nearer by a fraction", {{100, 100, false}, {120, 100, false}}, 110.45, 100, 1},
        // ... but 0.2^2 = 0.04 and 0.3^2 = 0.09 both round to 0: a tie.
        {"squares rounded before comparing", {{100, 100, false}, {101, 100, false}}, 100.7, 100, 0},
        {"nobody alive", {{100, 100, true}, {120, 100, true}}, 110, 100, -1},
        {"an empty roster", {}, 110, 100, -1},
    };
    for (const Case& c : cases) {
        Arena a;
        for (const Robot& r : c.robots) {
            const int slot = a.add();
            a.put(slot, r.ax, r.ay);
            a.robot(slot).dead = r.dead;
        }
        EXPECT_EQ(nearestRobot(a.w, c.x, c.y), c.nearest) << c.what;
    }
}

TEST(Rules, AClickTracksTheNearestRobotAndTheRightButtonStops) {
    Arena a;
    for (int i = 0; i < 3; ++i) a.put(a.add(), 100 + 200 * i, 400);
    trackAt(a.w, 480, 390, false);
    EXPECT_EQ(a.w.trackedRobot, 3);  // slot 2, plus 1
    trackAt(a.w, 480, 390, true);
    EXPECT_EQ(a.w.trackedRobot, 0);
    for (int i = 0; i < 3; ++i) a.robot(i).dead = true;
    trackAt(a.w, 480, 390, false);
    EXPECT_EQ(a.w.trackedRobot, 1);  // nobody alive: slot 0
}

TEST(Rules, RankCountsTheRobotsWithAHigherScore) {
    Arena a;
    const int scores[] = {5, 9, 5, 0, 9};
    for (int s : scores) a.robot(a.add()).score = s;
    const int32_t ranks[] = {3, 1, 3, 5, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rankOf(a.w, i), ranks[i]) << "slot " << i;
    EXPECT_EQ(rankOf(a.w, 5), 0);    // no robot in the slot
    EXPECT_EQ(rankOf(a.w, -1), 0);   // not tracking
    EXPECT_EQ(rankOf(a.w, 101), 0);  // past the table
}

TEST(Rules, EndingWithoutAMatchOnlySaysSo) {
    struct Case {
        void (*end)(World&);
        const char* message;
    };
    const Case cases[] = {
        {endGame, "No match is running, and therefore there is no game to eng"},
        {endMatch, "No match is running"},
    };
    for (const Case& c : cases) {
        Arena a;
        for (int i = 0; i < 3; ++i) a.add();
        a.beginGame();
        a.w.gamesLeft = 0;
        c.end(a.w);
        ASSERT_EQ(a.platform.boxes.size(), 1u);
        EXPECT_EQ(a.platform.boxes[0].text, c.message);
        EXPECT_EQ(a.w.robotsLeft, 3);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(a.robot(i).dead);
    }
}

TEST(Rules, EndGameRemovesTheSurvivorsAndEndMatchAlsoTheGamesToCome) {
    struct Case {
        void (*end)(World&);
        int32_t gamesLeftAfter;
    };
    const Case cases[] = {{endGame, 4}, {endMatch, 0}};
    for (const Case& c : cases) {
        Arena a;
        for (int i = 0; i < 4; ++i) a.add("R" + std::to_string(i));
        a.beginGame();
        a.robot(1).dead = true;  // already out: not removed again
        a.w.robotsLeft = 3;
        for (int i = 0; i < 4; ++i) a.robot(i).energy = 100.0 * (4 - i);
        a.w.gamesLeft = 4;
        c.end(a.w);
        EXPECT_TRUE(a.platform.boxes.empty());
        EXPECT_EQ(a.w.robotsLeft, 0);
        EXPECT_EQ(a.w.gamesLeft, c.gamesLeftAfter);
        // Weakest first, each removal in the log.
        std::vector<std::string> vanished;
        for (const std::string& line : a.platform.log)
            if (line.find("vanished") != std::string::npos) vanished.push_back(line);
        EXPECT_EQ(vanished, (std::vector<std::string>{"R3.3 vanished.", "R2.2 vanished.", "R0.0 vanished."}));
    }
}

}  // namespace
