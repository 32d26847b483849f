// The arena view: robot outlines, missiles, and erasing by drawing in white.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "viewer/replay_view.h"

using namespace gorvik;
using namespace gorvik::view;

namespace {

rec::Record frame(int scale, std::vector<rec::RobotEntry> robots, std::vector<rec::MissileEntry> missiles = {}) {
    rec::Record f;
    f.scale = scale;
    f.robotCount = static_cast<int>(robots.size());
    for (size_t i = 0; i < robots.size(); ++i) f.robots[i] = robots[i];
    f.missileCount = static_cast<int>(missiles.size());
    for (size_t i = 0; i < missiles.size(); ++i) f.missiles[i] = missiles[i];
    return f;
}

int blackPixels(const Picture& p) {
    int n = 0;
    for (uint8_t v : p.px) n += v == black;
    return n;
}

struct Pixel {
    int x, y;
};

}  // namespace

TEST(Drawing, SizesFollowTheScaleByte) {
    ReplayView v;
    v.show(frame(22, {}));
    EXPECT_EQ(v.robotRadius, 5);
    EXPECT_EQ(v.gunLength, 5);
    EXPECT_EQ(v.radarLength, 2);
    EXPECT_EQ(v.missileRadius, 1);
    v.show(frame(3, {}));
    EXPECT_EQ(v.robotRadius, 1);
    EXPECT_EQ(v.gunLength, 1);
    EXPECT_EQ(v.radarLength, 1);
    EXPECT_EQ(v.missileRadius, 1);
    v.show(frame(68, {}));
    EXPECT_EQ(v.robotRadius, 17);
    EXPECT_EQ(v.gunLength, 16);
    EXPECT_EQ(v.radarLength, 8);
    EXPECT_EQ(v.missileRadius, 3);
}

// A robot at (100, 100) at scale 68: radius 17, gun 16, radar 8. The front
// arc is the quarter of the circle around the body heading; the sides and
// back are straight lines between the points at +-45 and +-135 degrees.
TEST(Drawing, RobotOutlineAtKnownHeadings) {
    struct Case {
        const char* name;
        rec::RobotEntry robot;
        std::vector<Pixel> drawn, blank;
    };
    const Case cases[] = {
        {"facing up, gun right, radar down",
         {100, 100, 0, 128, 64},
         {{100, 83},                          // front arc, straight ahead
          {108, 100}, {116, 100},             // gun
          {105, 106}, {95, 106},              // radar V, 39 degrees either side of down
          {88, 100}, {112, 100}, {100, 112}}, // left side, right side, back
         {{100, 117}, {83, 100}, {117, 100}, {100, 90}}},
        {"facing right, gun up, radar up",
         {100, 100, 64, 0, 0},
         {{117, 100},                        // front arc
          {100, 92}, {100, 84},              // gun straight up
          {95, 94}, {105, 94},               // radar V around up
          {100, 88}, {100, 112}, {88, 100}}, // sides top and bottom, back on the left
         {{83, 100}, {100, 83}, {100, 117}, {110, 100}}},
        {"facing down, gun left",
         {100, 100, 128, 64, 192},
         {{100, 117}, {84, 100}, {100, 88}},
         {{100, 83}, {117, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayView v;
        v.show(frame(68, {c.robot}));
        for (const Pixel& p : c.drawn) EXPECT_EQ(v.picture.at(p.x, p.y), black) << p.x << "," << p.y;
        for (const Pixel& p : c.blank) EXPECT_EQ(v.picture.at(p.x, p.y), white) << p.x << "," << p.y;
    }
}

TEST(Drawing, FrontArcIsAQuarterOfTheCircle) {
    // The arc's pixels all lie within 45 degrees (plus a pixel) of the heading.
    for (int body : {0, 32, 64, 100, 200}) {
        SCOPED_TRACE(body);
        Picture p;
        const int from = wrap(32 - body), to = wrap(96 - body);
        drawArc(p, 128, 128, 40, from, to, black);
        int n = 0;
        for (int y = 0; y < viewSize; ++y)
            for (int x = 0; x < viewSize; ++x) {
                if (p.at(x, y) != black) continue;
                ++n;
                // The heading as a screen angle is 64 - body byte units from +x.
                const double a = std::atan2(-(y - 128.0), x - 128.0) * 128 / std::numbers::pi;
                double d = std::fmod(a - (64 - body) + 512.0, 256.0);
                if (d > 128) d -= 256;
                EXPECT_LE(std::abs(d), 33.0) << x << "," << y;
                EXPECT_NEAR(std::hypot(x - 128.0, y - 128.0), 40.0, 1.0);
            }
        // A quarter of a circle of radius 40 is about 63 pixels long.
        EXPECT_GT(n, 50);
        EXPECT_LT(n, 75);
    }
}

TEST(Drawing, EraseInWhiteRestoresTheBackground) {
    ReplayView v;
    v.show(frame(44, {{30, 40, 10, 20, 30}, {200, 210, 100, 150, 250}, {128, 128, 255, 0, 128}},
                 {{60, 60}, {61, 61}, {250, 5}}));
    EXPECT_GT(blackPixels(v.picture), 100);
    v.show(frame(44, {}));
    EXPECT_EQ(v.picture, Picture());
    EXPECT_EQ(v.shownRobotCount, 0);
    EXPECT_EQ(v.shownMissileCount, 0);
}

TEST(Drawing, FewerRobotsEraseTheRestMoreRobotsDrawWithoutErasing) {
    ReplayView a, b;
    a.show(frame(44, {{40, 40, 0, 0, 0}, {200, 200, 0, 0, 0}}));
    a.show(frame(44, {{50, 40, 0, 0, 0}}));
    b.show(frame(44, {{50, 40, 0, 0, 0}}));
    EXPECT_EQ(a.picture, b.picture);  // the second robot is gone, the first moved

    ReplayView c, d;
    c.show(frame(44, {{40, 40, 0, 0, 0}}));
    c.show(frame(44, {{40, 40, 0, 0, 0}, {200, 200, 0, 0, 0}, {120, 60, 0, 0, 0}}));
    d.show(frame(44, {{40, 40, 0, 0, 0}, {200, 200, 0, 0, 0}, {120, 60, 0, 0, 0}}));
    EXPECT_EQ(c.picture, d.picture);
}

TEST(Drawing, MissilesAreCirclesOfTheMissileRadius) {
    ReplayView v;
    v.show(frame(68, {}, {{100, 100}}));  // radius 3
    EXPECT_EQ(v.picture.at(103, 100), black);
    EXPECT_EQ(v.picture.at(100, 97), black);
    EXPECT_EQ(v.picture.at(100, 100), white);  // outlined, not filled
    v.show(frame(68, {}, {{120, 100}}));
    EXPECT_EQ(v.picture.at(103, 100), white);
    EXPECT_EQ(v.picture.at(123, 100), black);
}

TEST(Drawing, EdgesAndTinySizesStayInsideThePicture) {
    ReplayView v;
    // Robots at the corners at the largest scale are clipped, not written outside.
    v.show(frame(254, {{0, 0, 0, 0, 0}, {255, 255, 128, 128, 128}, {0, 255, 200, 9, 77}}, {{255, 0}}));
    EXPECT_GT(blackPixels(v.picture), 0);
    ReplayView tiny;
    tiny.show(frame(3, {{128, 128, 17, 90, 200}}));
    EXPECT_GT(blackPixels(tiny.picture), 0);
    EXPECT_LT(blackPixels(tiny.picture), 10);
    tiny.show(frame(3, {}));
    EXPECT_EQ(tiny.picture, Picture());
}

TEST(Drawing, ResetForgetsWhatWasShown) {
    ReplayView v;
    v.show(frame(22, {{10, 10, 0, 0, 0}}, {{30, 30}}));
    v.reset();
    EXPECT_EQ(v.picture, Picture());
    EXPECT_EQ(v.shownRobotCount, 0);
    EXPECT_EQ(v.shownMissileCount, 0);
}
