// Robot drawing: the exact integer geometry, colours, erasing and when
// nothing is drawn.
#include <gtest/gtest.h>

#include "display/drawing.h"
#include "display/surface.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

using Calls = std::vector<std::string>;

// The fixture places one robot at 100,100 after a game begins and then clears the recorded calls,
// so only the test's own drawing is checked. lines() keeps the calls that begin with "line".
struct Drawing : ::testing::Test {
    Arena a{true};
    Robot* r = nullptr;
    void SetUp() override {
        a.add();
        a.beginGame();
        a.put(0, 100, 100);
        r = &a.robot(0);
        a.surface.calls.clear();
    }
    Calls lines() {
        Calls out;
        for (auto& c : a.surface.calls)
            if (c.rfind("line", 0) == 0) out.push_back(c);
        return out;
    }
};

}  // namespace

// With the default heading the body arc spans 45..135 and the gun points 16 units up. The body's
// arc and three sides use bodycolor, the gun line guncolor and the two radar lines radarcolor,
// each passed through unchanged.
TEST_F(Drawing, BodyGunAndRadarFacingUp) {
    a.rba(0).bodycolor = 255;
    a.rba(0).guncolor = 65280;
    a.rba(0).radarcolor = 16711680;
    drawRobot(*r);
    EXPECT_EQ(a.surface.calls, (Calls{"arc 100,100 r17 45..135 255",
                                      "line 88,88 88,112 255",     // left side
                                      "line 112,88 112,112 255",   // right side
                                      "line 112,112 88,112 255",   // back
                                      "line 100,100 100,84 65280", // gun
                                      "line 100,100 95,94 16711680", "line 100,100 105,94 16711680"}));
}

struct AimCase {
    int32_t body, gun, radar;
    Calls calls;
};

class Aims : public Drawing, public ::testing::WithParamInterface<AimCase> {};

// The three headings are set directly, and drawing must give exactly the listed integer points.
TEST_P(Aims, DrawExactIntegerPoints) {
    const AimCase c = GetParam();
    r->bodyaim = c.body;
    r->gunaim = c.gun;
    r->radaraim = c.radar;
    drawRobot(*r);
    EXPECT_EQ(a.surface.calls, c.calls);
}

// The arc's start is 45 minus the body heading, wrapped into 0..359: heading 90 gives 315, 30
// gives 15, and 359 gives 46.
INSTANTIATE_TEST_SUITE_P(
    Headings, Aims,
    ::testing::Values(
        AimCase{90, 90, 90,
                {"arc 100,100 r17 315..45 0", "line 112,88 88,88 0", "line 112,112 88,112 0", "line 88,112 88,88 0",
                 "line 100,100 116,100 0", "line 100,100 106,95 0", "line 100,100 106,105 0"}},
        AimCase{30, 180, 270,
                {"arc 100,100 r17 15..105 0", "line 96,84 84,104 0", "line 116,96 104,116 0", "line 104,116 84,104 0",
                 "line 100,100 100,116 0", "line 100,100 94,105 0", "line 100,100 94,95 0"}},
        // Truncation toward zero: the gun at 1 degree is 15.998 units up, drawn to 85.
        AimCase{359, 1, 359,
                {"arc 100,100 r17 46..136 0", "line 88,89 89,112 0", "line 111,88 112,111 0", "line 112,111 89,112 0",
                 "line 100,100 100,85 0", "line 100,100 95,94 0", "line 100,100 105,94 0"}}));

// Erasing draws from the position and angles recorded when the robot was last drawn, not its
// current ones, and leaves those records as they were.
TEST_F(Drawing, EraseRedrawsTheRecordedPictureInWhite) {
    a.rba(0).bodycolor = 255;
    drawRobot(*r);
    const Calls drawn = a.surface.calls;
    a.put(0, 300, 200, 45);  // moved since
    a.surface.calls.clear();
    eraseRobot(*r);
    // Gun, radar, then body, all white at the old place and angles.
    EXPECT_EQ(a.surface.calls, (Calls{"line 100,100 100,84 16777215", "line 100,100 95,94 16777215",
                                      "line 100,100 105,94 16777215", "arc 100,100 r17 45..135 16777215",
                                      "line 88,88 88,112 16777215", "line 112,88 112,112 16777215",
                                      "line 112,112 88,112 16777215"}));
    EXPECT_EQ(r->px, 100);
    EXPECT_EQ(r->pbodyaim, 0);
}

// With animDelay at -1 no line or arc is drawn. The recorded position and angles still follow the
// robot, so a later erase would start from its current place.
TEST_F(Drawing, NoAnimationDrawsNothingButFollowsTheRobot) {
    a.w.animDelay = -1;
    a.put(0, 250, 260, 10);
    r->gunaim = 20;
    r->radaraim = 30;
    drawRobot(*r);
    eraseRobot(*r);
    EXPECT_TRUE(lines().empty());
    for (auto& c : a.surface.calls) EXPECT_EQ(c.rfind("arc", 0), std::string::npos);
    EXPECT_EQ(r->px, 250);
    EXPECT_EQ(r->py, 260);
    EXPECT_EQ(r->pbodyaim, 10);
    EXPECT_EQ(r->pgunaim, 20);
    EXPECT_EQ(r->pradaraim, 30);
    EXPECT_EQ(a.surface.pen, colorWhite);  // the erase still sets the pen
}

// At an arena width of 4000 each robot is one circle of radius 40, drawn in 16711680 whatever the
// pen was, and erased in white. At 3999 the six lines come back.
TEST_F(Drawing, LargeArenasShowRobotsAsCircles) {
    a.w.arenaWidth = 4000;
    a.w.arenaHeight = 800;
    a.surface.pen = 77;
    drawRobot(*r);
    eraseRobot(*r);
    EXPECT_EQ(a.surface.calls, (Calls{"circle 100,100 r40 16711680", "circle 100,100 r40 16777215"}));
    a.surface.calls.clear();
    a.w.arenaWidth = 3999;
    drawRobot(*r);
    EXPECT_EQ(lines().size(), 6u);
}

// At the default delay, Core redraws only on even turns. With animDelay 2 it redraws on turn 5 as
// well, giving 14 calls: a seven-call erase and a seven-call draw.
TEST_F(Drawing, TurnRedrawsOnEvenTurnsInFastMode) {
    for (int t = 1; t <= 4; ++t) {
        a.surface.calls.clear();
        a.w.turnCounter = t;
        r->Core();
        EXPECT_EQ(a.surface.calls.empty(), t % 2 == 1) << t;
    }
    a.w.animDelay = 2;
    a.surface.calls.clear();
    a.w.turnCounter = 5;
    r->Core();
    EXPECT_EQ(a.surface.calls.size(), 14u);  // erase and draw
}

// kill makes one white erase of the seven pieces drawn last.
TEST_F(Drawing, KillErasesOnce) {
    drawRobot(*r);
    a.surface.calls.clear();
    r->kill();
    EXPECT_EQ(a.surface.calls.size(), 7u);
    for (auto& c : a.surface.calls) EXPECT_NE(c.find("16777215"), std::string::npos) << c;
}

// A missile mark is a radius-2 circle in the given colour, and a blast is a radius-20 disc that
// false draws in white. At width 2000 the mark becomes a radius-10 circle in 255, and at animDelay
// -1 nothing is drawn, so six calls give five entries.
TEST_F(Drawing, MissileMarksAndBlasts) {
    drawMissile(a.w, 10, 20, colorBlack);
    drawMissile(a.w, 10, 20, colorWhite);
    drawBlast(a.w, 30, 40, true);
    drawBlast(a.w, 30, 40, false);
    a.w.arenaWidth = 2000;
    drawMissile(a.w, 10, 20, colorBlack);
    a.w.animDelay = -1;
    drawMissile(a.w, 10, 20, colorBlack);
    EXPECT_EQ(a.surface.calls, (Calls{"circle 10,20 r2 0", "circle 10,20 r2 16777215", "disc 30,40 r20 49151",
                                      "disc 30,40 r20 16777215", "circle 10,20 r10 255"}));
}
