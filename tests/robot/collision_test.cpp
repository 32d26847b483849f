// Robot collisions: the touch test, the push apart, impact damage, speeds and
// the collision report on both robots.
#include <gtest/gtest.h>

#include <cmath>

#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

struct Collision : ::testing::Test {
    Arena a;
    void SetUp() override {
        a.add("Mover");
        a.add("Other");
        a.add("Far");
        a.beginGame();
        a.put(2, 700, 700);
    }
    Robot& me() { return a.robot(0); }
    Robot& other() { return a.robot(1); }
    double centreDistance() { return robotDistance(a.w, 0, 1); }
};

}  // namespace

TEST_F(Collision, TouchTestUsesSquaredIntegerDistance) {
    struct Case {
        int32_t dx, dy;
        bool touch;
    } cases[] = {{31, 0, true}, {32, 0, false}, {0, -31, true}, {0, 32, false}, {22, 22, true}, {23, 23, false}};
    for (auto c : cases) {
        SetUp();
        a.put(0, 400, 400);
        a.put(1, 400 + c.dx, 400 + c.dy);
        me().collide();
        EXPECT_EQ(me().cldrobot, c.touch) << c.dx << "," << c.dy;
        EXPECT_EQ(other().cldrobot, c.touch);
    }
}

TEST_F(Collision, PushesBothApartTo36UnitsAboutTheMidpoint) {
    a.put(0, 400, 400);
    a.put(1, 420, 410);
    me().collide();
    EXPECT_NEAR(centreDistance(), 36.0, 1e-4);
    EXPECT_NEAR((me().x + double(other().x)) / 2, 410 * 65536.0, 1.0);
    EXPECT_NEAR((me().y + double(other().y)) / 2, 405 * 65536.0, 1.0);
    // The integer coordinates wait for the next movement step.
    EXPECT_EQ(me().ax, 400);
    EXPECT_EQ(other().ax, 420);
    // Along the line through the centres.
    EXPECT_NEAR(vectorAngle(double(other().x) - me().x, double(other().y) - me().y), vectorAngle(20, 10), 1e-4);
}

TEST_F(Collision, SamePointPushesAlongTheMoversHeading) {
    for (int32_t heading : {0, 90, 200}) {
        SetUp();
        a.put(0, 400, 400, heading);
        a.put(1, 400, 400, 45);
        me().collide();
        EXPECT_NEAR(centreDistance(), 36.0, 1e-4) << heading;
        EXPECT_NEAR((me().x + double(other().x)) / 2, 400 * 65536.0, 1.0);
        EXPECT_NEAR((me().y + double(other().y)) / 2, 400 * 65536.0, 1.0);
        EXPECT_NEAR(vectorAngle(double(other().x) - me().x, double(other().y) - me().y), heading, 1e-3);
        EXPECT_EQ(me().cldaim, heading);
    }
}

struct ImpactCase {
    int32_t myAim, otherAim;
    double mySpeed, otherSpeed;
    bool frontArmor;
    double myLoss, otherLoss;
};

class Impact : public Collision, public ::testing::WithParamInterface<ImpactCase> {};

TEST_P(Impact, DamagesBothByTheRelativeSpeed) {
    const ImpactCase c = GetParam();
    a.w.ruleFrontArmor = c.frontArmor;
    a.put(0, 400, 400, c.myAim);
    a.put(1, 430, 400, c.otherAim);  // to my right
    me().speed = c.mySpeed;
    other().speed = c.otherSpeed;
    me().collide();
    EXPECT_NEAR(1000 - me().shields, c.myLoss, 1e-9);
    EXPECT_NEAR(1000 - other().shields, c.otherLoss, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Impact,
    ::testing::Values(ImpactCase{90, 270, 5, 5, false, 20, 20},   // head-on
                      ImpactCase{90, 270, 5, 5, true, 0, 0},      // each meets the other straight ahead
                      ImpactCase{90, 90, 8, 3, false, 10, 10},    // same heading
                      ImpactCase{90, 90, 8, 3, true, 0, 10},      // rammed from behind
                      ImpactCase{0, 0, 0, 0, false, 0, 0},
                      ImpactCase{0, 180, 5, -5, false, 0, 0}));  // opposite headings, same velocity

TEST_F(Collision, FrontArmorCoversFortyFiveDegreesInclusive) {
    a.w.ruleFrontArmor = true;
    struct Case {
        int32_t otherAim;
        bool loses;
    } cases[] = {{0, false}, {359, true}, {90, false}, {91, true}};
    for (auto c : cases) {
        SetUp();
        a.w.ruleFrontArmor = true;
        a.put(1, 400, 400, c.otherAim);
        a.put(0, 420, 380, 225);  // 45 degrees from the other, facing it
        me().speed = 4;
        me().collide();
        EXPECT_EQ(other().cldaim, 45);
        EXPECT_EQ(me().cldaim, 225);
        EXPECT_DOUBLE_EQ(me().shields, 1000);
        EXPECT_EQ(other().shields < 1000, c.loses) << c.otherAim;
    }
}

TEST_F(Collision, SpeedsMoveTowardsTheWishesWithinTen) {
    struct Case {
        int32_t desired;
        double speed, after;
    } cases[] = {{20, 8, 10}, {-3, 1, -1}, {-40, -10, -10}, {4, 2, 3}};
    for (auto c : cases) {
        SetUp();
        a.put(0, 400, 400);
        a.put(1, 420, 400);
        a.rba(0).desiredspeed = c.desired;
        a.rba(1).desiredspeed = c.desired;
        me().speed = c.speed;
        other().speed = c.speed;
        me().collide();
        EXPECT_DOUBLE_EQ(me().speed, c.after);
        EXPECT_DOUBLE_EQ(other().speed, c.after);
    }
}

TEST_F(Collision, RecordsTheCollisionOnBothRobots) {
    a.put(0, 400, 400, 90);
    a.put(1, 420, 400, 270);
    me().speed = 5;
    other().speed = 5;
    me().collide();
    EXPECT_EQ(me().cldid, 1);
    EXPECT_EQ(other().cldid, 0);
    EXPECT_EQ(me().cldaim, 90);
    EXPECT_EQ(other().cldaim, 270);
    // Energies taken after the damage of both.
    other().shields = 0;
    SetUp();
    a.put(0, 400, 400, 90);
    a.put(1, 420, 400, 270);
    other().shields = 5;
    me().speed = 5;
    other().speed = 5;
    me().collide();
    EXPECT_DOUBLE_EQ(other().energy, 985);
    EXPECT_DOUBLE_EQ(me().cldenergy, 985);
    EXPECT_DOUBLE_EQ(other().cldenergy, 1000);
}

TEST_F(Collision, IgnoresTheDeadAndTheDying) {
    a.put(0, 400, 400);
    a.put(1, 410, 400);
    other().dead = true;
    me().collide();
    EXPECT_FALSE(me().cldrobot);
    other().dead = false;
    other().energy = 0;
    me().collide();
    EXPECT_FALSE(me().cldrobot);
    EXPECT_EQ(other().x, 410 * 65536);
}

TEST_F(Collision, SeveralInOnePassLeaveTheLastInTurnOrder) {
    a.put(0, 400, 400);
    a.put(1, 380, 400);
    a.put(2, 420, 400);
    a.w.turnOrder[0] = 2;
    a.w.turnOrder[1] = 0;
    a.w.turnOrder[2] = 1;
    me().collide();
    EXPECT_TRUE(a.robot(1).cldrobot);
    EXPECT_TRUE(a.robot(2).cldrobot);
    EXPECT_EQ(me().cldid, 1);
}
