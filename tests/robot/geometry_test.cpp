#include <gtest/gtest.h>

#include <cmath>

#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

TEST(Geometry, WrapsAngles) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},     {359, 359}, {360, 0},   {-1, 359}, {-5, 355},
                                                 {725, 5},   {-360, 0},  {-36000, 0}, {-35999, 1}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(wrappedAngle(in), out) << in;
        int32_t a = in;
        wrapAngle(a);
        EXPECT_EQ(a, out) << in;
    }
    // Beyond what the game produces, still in range and without overflow.
    for (int32_t a : {-100000, 2147483647, -2147483647 - 1}) {
        EXPECT_GE(wrappedAngle(a), 0);
        EXPECT_LT(wrappedAngle(a), 360);
    }
}

TEST(Geometry, VectorAngleIsACompassBearing) {
    struct Case {
        double dx, dy, deg;
    } cases[] = {{0, -1, 0},  {1, 0, 90},     {0, 1, 180}, {0, 0, 270}, {-1, -1, 315},
                 {-1, 0, 270}, {1, -1, 45},   {1, 1, 135}, {-1, 1, 225}, {-10, -10, 315}};
    for (auto c : cases) EXPECT_NEAR(vectorAngle(c.dx, c.dy), c.deg, 1e-9) << c.dx << "," << c.dy;
    EXPECT_DOUBLE_EQ(RobotInterface::AngleOf(0, -10), 0);
    EXPECT_DOUBLE_EQ(RobotInterface::AngleOf(10, 0), 90);
    EXPECT_DOUBLE_EQ(RobotInterface::AngleOf(0, 10), 180);
    EXPECT_DOUBLE_EQ(RobotInterface::AngleOf(-10, -10), 315);
    EXPECT_DOUBLE_EQ(RobotInterface::LengthOf(3, 4), 5);
    // Always in [0, 360), also for the smallest 16.16 offsets.
    for (double dx : {-1.0, 1.0})
        for (double dy : {-4294967295.0, 4294967295.0}) {
            EXPECT_GE(vectorAngle(dx, dy), 0.0);
            EXPECT_LT(vectorAngle(dx, dy), 360.0);
        }
    // A script may pass any doubles: a hair left of straight up, or -0.
    for (double dx : {-1e-20, -0.0}) {
        EXPECT_EQ(vectorAngle(dx, -1.0), 0.0) << dx;
        EXPECT_FALSE(std::signbit(vectorAngle(dx, -1.0))) << dx;
    }
}

TEST(Geometry, AngleDiffIsTheSignedTurnInTenths) {
    struct Case {
        int32_t from, to, diff;
    } cases[] = {{3550, 50, 100}, {50, 3550, -100}, {0, 1800, -1800}, {1800, 0, -1800}, {0, 0, 0},
                 {0, 1799, 1799}, {0, 1801, -1799}, {900, 3600, -900}, {3600, 0, 0}};
    for (auto c : cases) EXPECT_EQ(angleDiff(c.from, c.to), c.diff) << c.from << "->" << c.to;
}

TEST(Geometry, ArcSinAndSquare) {
    EXPECT_NEAR(arcSin(0.5), std::asin(0.5), 1e-12);
    EXPECT_NEAR(arcSin(17.0 / 100) * 180 / 3.14159265358979323846, 9.79, 0.005);
    EXPECT_EQ(square(-30000), 900000000);
    EXPECT_EQ(square(31), 961);
    EXPECT_EQ(square(70000), 2147483647);  // saturates instead of overflowing
}

TEST(Geometry, RobotDistanceUsesTheFixedPointCentres) {
    Arena a;
    a.add();
    a.add();
    a.robot(0).x = 100 * 65536;
    a.robot(0).y = 100 * 65536;
    a.robot(1).x = 103 * 65536 + 32768;
    a.robot(1).y = 104 * 65536 + 43690;
    EXPECT_NEAR(robotDistance(a.w, 0, 1), std::hypot(3.5, 4 + 43690 / 65536.0), 1e-9);
    a.robot(1).x = 2147483647;
    a.robot(0).x = -2147483647 - 1;
    EXPECT_NEAR(robotDistance(a.w, 0, 1), std::hypot(65536.0, 4 + 43690 / 65536.0), 1e-3);
}
