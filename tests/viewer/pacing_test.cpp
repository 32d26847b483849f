// The pacing rule, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/pacing.h"

using namespace gorvik::view;

namespace {

// Plays `frames` frames: each takes `draw` seconds to show, and the timer
// wakes `late` seconds after the wait it was given. Returns the clock at the
// last frame.
double play(Pacer& p, double start, int frames, double draw, double late) {
    double now = start;
    p.start(now);
    for (int i = 0; i < frames; ++i) {
        now += draw;
        const double wait = p.afterFrame(now);
        EXPECT_GE(wait, 0.0);
        if (i + 1 < frames) now += wait + late;
    }
    return now;
}

}  // namespace

TEST(Pacing, OnScheduleTheRateIs54Point6) {
    for (double late : {0.0, 0.0005, 0.002, 0.008}) {
        SCOPED_TRACE(late);
        Pacer p;
        const double end = play(p, 1000, 2000, 0.001, late);
        // 1999 frame periods from the first frame to the last, within 0.2 %.
        EXPECT_NEAR((end - 1000) / 1999, framePeriod, framePeriod * 0.002);
    }
}

TEST(Pacing, WaitGrowsWhenAheadAndShrinksWhenBehind) {
    Pacer p;
    p.start(0);
    // The first frame shown at once: one period ahead, a little more than a period to wait.
    EXPECT_NEAR(p.afterFrame(0), framePeriod * std::pow(1.5, framePeriod), 1e-9);
    // Two seconds behind: the wait is a period / 1.5^2 (from now).
    p.start(0);
    EXPECT_NEAR(p.afterFrame(2 + framePeriod), framePeriod / 2.25, 1e-9);
    // Ahead by a second (the clock went nowhere while frames were shown).
    p.start(0);
    double wait = 0;
    for (int i = 0; i < 55; ++i) wait = p.afterFrame(0.0);
    EXPECT_GT(wait, framePeriod * 1.4);
}

TEST(Pacing, AfterAHoldUpPlaybackCatchesUpGradually) {
    Pacer p;
    double now = 0;
    p.start(now);
    for (int i = 0; i < 100; ++i) now += p.afterFrame(now);
    now += 3.0;  // the machine was busy for three seconds
    double behind = -p.ahead(now);
    EXPECT_GT(behind, 2.9);
    // Faster than real time until caught up, never a burst without waiting.
    int frames = 0;
    while (-p.ahead(now) > 0.05 && frames < 100000) {
        const double wait = p.afterFrame(now);
        EXPECT_GT(wait, 0.0);
        now += wait;
        ++frames;
    }
    EXPECT_LT(frames, 100000);
    // Catching up takes longer than the hold-up but not many times longer.
    EXPECT_GT(frames * framePeriod, 3.0);
    EXPECT_LT(frames * framePeriod, 30.0);
}

TEST(Pacing, ClockFarAheadOrBehindStaysFinite) {
    Pacer p;
    p.start(0);
    const double wait = p.afterFrame(1e9);  // a clock that jumped far ahead
    EXPECT_TRUE(std::isfinite(wait));
    EXPECT_GE(wait, 0.0);
    p.start(1e9);
    for (int i = 0; i < 10000; ++i) p.afterFrame(1e9);
    EXPECT_TRUE(std::isfinite(p.afterFrame(1e9)));
    EXPECT_LT(p.afterFrame(1e9), 1e6);
}
