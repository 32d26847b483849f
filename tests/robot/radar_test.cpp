// The radar scan: which robot a beam finds and what it reports.
#include <gtest/gtest.h>

#include <cmath>

#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

constexpr double pi = 3.14159265358979323846;

// A scanner in slot 0 at (400, 400) with its radar straight up.
struct Radar : ::testing::Test {
    Arena a;
    void SetUp() override {
        for (int i = 0; i < 4; ++i) a.add();
        a.beginGame();
        a.put(0, 400, 400);
        // Far behind the scanner unless a test moves them.
        a.put(1, 100, 780);
        a.put(2, 400, 780);
        a.put(3, 700, 780);
    }
    Robot& scanner() { return a.robot(0); }
    // Puts robot `slot` `dist` units from the scanner at a bearing of `tenths`.
    void at(int slot, double dist, int tenths) {
        const double rad = tenths / 10.0 * pi / 180;
        Robot& r = a.robot(slot);
        r.x = toInt32((400 + dist * std::sin(rad)) * 65536);
        r.y = toInt32((400 - dist * std::cos(rad)) * 65536);
        r.ax = r.x / 65536;
        r.ay = r.y / 65536;
    }
    bool sees(int arc, double dist, int tenths) {
        a.rba(0).radararc = arc;
        at(1, dist, tenths);
        scanner().dtcrobot = false;
        scanner().scan();
        return scanner().dtcrobot;
    }
};

}  // namespace

struct BeamCase {
    int radararc;
    double dist;
    int lastSeen;  // largest off-beam angle, in tenths, still detected
};

class Beam : public Radar, public ::testing::WithParamInterface<BeamCase> {};

TEST_P(Beam, AcceptsUpToItsHalfWidthPlusTheTargetSize) {
    const BeamCase c = GetParam();
    for (int side : {1, -1}) {
        EXPECT_TRUE(sees(c.radararc, c.dist, (3600 + side * c.lastSeen) % 3600)) << side;
        EXPECT_FALSE(sees(c.radararc, c.dist, (3600 + side * (c.lastSeen + 1)) % 3600)) << side;
    }
    EXPECT_TRUE(sees(c.radararc, c.dist, 0));
}

INSTANTIATE_TEST_SUITE_P(Widths, Beam,
                         ::testing::Values(BeamCase{0, 100, 14},    // w = 9.79 tenths, plus half a degree
                                           BeamCase{15, 100, 89},   // 75 + 9.79 + 5
                                           BeamCase{16, 100, 89},   // limited to 15
                                           BeamCase{1000, 100, 89},
                                           BeamCase{-5, 100, 14},   // negative: 0
                                           BeamCase{2, 100, 24},
                                           BeamCase{0, 300, 8},     // w = 3.25
                                           BeamCase{0, 10, 75}));  // d taken as 18: w = 70.8

TEST_F(Radar, ReportsTheGapBetweenOutlines) {
    a.rba(0).radararc = 0;
    at(1, 100, 0);
    scanner().scan();
    EXPECT_TRUE(scanner().dtcrobot);
    EXPECT_EQ(scanner().scandist, 66);
    EXPECT_EQ(scanner().dtcid, 1);
    EXPECT_DOUBLE_EQ(scanner().dtcenergy, 1000);
    EXPECT_DOUBLE_EQ(scanner().dtcx, a.robot(1).x / 65536.0);
    EXPECT_DOUBLE_EQ(scanner().dtcy, 300);

    struct {
        int32_t dy;  // in 16.16
        double gap;
    } cases[] = {{50 * 65536 + 32768, 16}, {51 * 65536 + 32768, 18}, {10 * 65536, -16}, {0 * 65536 + 1, -16}};
    for (auto c : cases) {
        a.robot(1).x = 400 * 65536;
        a.robot(1).y = 400 * 65536 - c.dy;
        scanner().scan();
        EXPECT_EQ(scanner().scandist, c.gap) << c.dy;
    }
}

TEST_F(Radar, ReportsTheNearestAndTheLowerSlotOnATie) {
    a.rba(0).radararc = 15;
    at(3, 200, 0);
    at(2, 120.3, 20);
    scanner().scan();
    EXPECT_EQ(scanner().dtcid, 2);
    // Same rounded gap: the lower slot stays, even when the higher one is nearer.
    at(1, 120.45, -20);
    at(2, 120.0, 20);
    scanner().scan();
    EXPECT_EQ(scanner().dtcid, 1);
    EXPECT_EQ(scanner().scandist, 86);
}

TEST_F(Radar, NothingInTheBeamKeepsThePreviousDetection) {
    a.rba(0).radararc = 0;
    at(1, 100, 0);
    scanner().scan();
    scanner().dtcrobot = false;
    at(1, 100, 900);
    scanner().scan();
    EXPECT_EQ(scanner().scandist, 1000000);
    EXPECT_FALSE(scanner().dtcrobot);
    EXPECT_EQ(scanner().dtcid, 1);
    EXPECT_DOUBLE_EQ(scanner().dtcy, 300);
    EXPECT_DOUBLE_EQ(scanner().dtcenergy, 1000);
}

TEST_F(Radar, SkipsTheDeadAndItselfButSeesTheDying) {
    a.rba(0).radararc = 15;
    at(1, 100, 0);
    a.robot(1).dead = true;
    scanner().scan();
    EXPECT_FALSE(scanner().dtcrobot);
    a.robot(1).dead = false;
    a.robot(1).energy = -3;
    scanner().scan();
    EXPECT_TRUE(scanner().dtcrobot);
    EXPECT_DOUBLE_EQ(scanner().dtcenergy, -3);
}

TEST_F(Radar, BeamFollowsTheRadarHeading) {
    a.rba(0).radararc = 0;
    scanner().radaraim = 135;
    at(1, 100, 1350);
    scanner().scan();
    EXPECT_TRUE(scanner().dtcrobot);
    scanner().radaraim = 359;
    at(1, 200, 3595);
    scanner().dtcrobot = false;
    scanner().scan();
    EXPECT_TRUE(scanner().dtcrobot);
    scanner().radaraim = 0;
    at(1, 200, 3595);
    scanner().dtcrobot = false;
    scanner().scan();
    EXPECT_TRUE(scanner().dtcrobot);  // 5 tenths off, within 5 + 4.87
}

TEST_F(Radar, TurnScansBeforeTheProgramRuns) {
    bool seen = false;
    double dist = 0;
    a.onCore(0, [&](RobotInterface& in) {
        seen = in.robot->dtcrobot;
        dist = in.robot->scandist;
    });
    at(1, 100, 0);
    a.w.turnCounter = 1;
    scanner().Core();
    EXPECT_TRUE(seen);
    EXPECT_EQ(dist, 66);
    EXPECT_FALSE(scanner().dtcrobot);  // cleared after the move
}

namespace {

// The scan exactly as the rules state it, every robot through the bearing
// test, to check the engine's quicker version against.
struct Detection {
    double scandist = 1000000;
    int32_t id = -1;
};

Detection referenceScan(const World& w, const Robot& me) {
    Detection best;
    const int32_t arc = std::clamp(me.interface->radararc, 0, 15) * 5;
    for (int i = 0; i < w.robotCount; ++i) {
        const Robot& o = *w.robots[i];
        if (o.dead || i == me.Index) continue;
        const double a = vectorAngle(static_cast<double>(o.x) - me.x, static_cast<double>(o.y) - me.y);
        const int32_t off = std::abs(angleDiff(me.radaraim * 10, toInt32(a * 10)));
        if (off >= 600) continue;
        double d = robotDistance(w, i, me.Index);
        if (d < 18) d = 18;
        const double wdeg = arcSin(17 / d) * 180 / pi;
        if (!(off <= arc + std::fabs(wdeg) + 5)) continue;
        const double gap = toInt32(d - 34);
        if (gap < best.scandist) best = {gap, i};
    }
    return best;
}

}  // namespace

TEST(RadarAgreement, QuickBearingTestNeverChangesTheOutcome) {
    Arena a;
    for (int i = 0; i < 12; ++i) a.add();
    a.beginGame();
    Random rng(42);
    int detections = 0;
    for (int round = 0; round < 4000; ++round) {
        Robot& me = a.robot(0);
        me.x = toInt32((100 + rng.next() * 600) * 65536);
        me.y = toInt32((100 + rng.next() * 600) * 65536);
        me.radaraim = static_cast<int32_t>(rng.next() * 360);
        a.rba(0).radararc = static_cast<int32_t>(rng.next() * 20) - 2;
        for (int i = 1; i < 12; ++i) {
            Robot& o = a.robot(i);
            // Mostly near the beam, some very close, some on the same point.
            const double bearing = (me.radaraim + (rng.next() - 0.5) * 50) * pi / 180;
            const double dist = rng.next() < 0.1 ? 0 : rng.next() < 0.3 ? rng.next() * 20 : rng.next() * 400;
            o.x = toInt32(me.x + dist * std::sin(bearing) * 65536);
            o.y = toInt32(me.y - dist * std::cos(bearing) * 65536);
            o.dead = rng.next() < 0.1;
        }
        const Detection ref = referenceScan(a.w, me);
        me.dtcrobot = false;
        me.dtcid = -1;
        me.scan();
        ASSERT_EQ(me.scandist, ref.scandist) << round;
        ASSERT_EQ(me.dtcid, ref.id) << round;
        ASSERT_EQ(me.dtcrobot, ref.id >= 0);
        detections += ref.id >= 0;
    }
    EXPECT_GT(detections, 1000);
}

// The quick test narrows the cone for robots 50 units away or more; right at
// the edge of every beam width, at distances about that step and far beyond
// it, and for every radar heading class, the outcome must stay the exact one.
TEST(RadarAgreement, NarrowConeForFarRobotsNeverChangesTheOutcome) {
    Arena a;
    for (int i = 0; i < 2; ++i) a.add();
    a.beginGame();
    Robot& me = a.robot(0);
    Robot& o = a.robot(1);
    int seen = 0, missed = 0;
    for (int arc = 0; arc <= 15; ++arc) {
        a.rba(0).radararc = arc;
        for (double dist : {48.0, 49.9, 50.0, 50.6, 51.0, 51.2, 52.0, 60.0, 100.0, 350.0, 5000.0}) {
            for (int aim : {0, 37, 90, 181, 299}) {
                me.x = toInt32(15000.0 * 65536);
                me.y = toInt32(15000.0 * 65536);
                me.radaraim = aim;
                // Bearings from 20 degrees left to 20 degrees right of the beam in
                // hundredths, across the edge of the widest acceptance.
                for (int step = -2000; step <= 2000; step += 7) {
                    const double bearing = (aim + step / 100.0) * pi / 180;
                    o.x = toInt32(me.x + dist * std::sin(bearing) * 65536);
                    o.y = toInt32(me.y - dist * std::cos(bearing) * 65536);
                    const Detection ref = referenceScan(a.w, me);
                    me.dtcrobot = false;
                    me.dtcid = -1;
                    me.scan();
                    ASSERT_EQ(me.dtcid, ref.id) << arc << " " << dist << " " << aim << " " << step;
                    ASSERT_EQ(me.scandist, ref.scandist);
                    (ref.id >= 0 ? seen : missed) += 1;
                }
            }
        }
    }
    EXPECT_GT(seen, 1000);
    EXPECT_GT(missed, 1000);
}
