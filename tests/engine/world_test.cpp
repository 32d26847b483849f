#include <gtest/gtest.h>

#include "base/numeric.h"
#include "engine/random.h"
#include "engine/world.h"

using namespace gorvik;

TEST(World, StartsWithTheDefaultSettings) {
    World w;
    EXPECT_EQ(w.arenaWidth, 800);
    EXPECT_EQ(w.arenaHeight, 800);
    EXPECT_EQ(w.gameCount, 10);
    EXPECT_EQ(w.animDelay, 0);
    EXPECT_EQ(w.scoringMode, 0);
    for (bool rule : {w.ruleForceLockAll, w.ruleNoRecharge, w.ruleNoShields, w.ruleNoComm, w.ruleNoTransfer,
                      w.ruleNoFiring, w.ruleFrontArmor, w.ruleFileRestrict, w.allowUnsafe, w.blockTelnet,
                      w.logMatch, w.broadcastLog, w.recordMatch, w.broadcastRecording, w.boldRobots})
        EXPECT_FALSE(rule);
    EXPECT_EQ(w.recFileName, "untitled.rec");
    EXPECT_EQ(w.gamesLeft, 0);
    EXPECT_EQ(w.robotCount, 0);
    EXPECT_EQ(w.randomSeed, 0.0);
}

struct TrigCase {
    int degrees;
    int32_t sin, cos;
};

class TrigTables : public ::testing::TestWithParam<TrigCase> {};

TEST_P(TrigTables, HoldsTheRoundedValue) {
    World w;
    const TrigCase c = GetParam();
    EXPECT_EQ(w.sinTable[c.degrees], c.sin) << "sin " << c.degrees;
    EXPECT_EQ(w.cosTable[c.degrees], c.cos) << "cos " << c.degrees;
}

INSTANTIATE_TEST_SUITE_P(TellingEntries, TrigTables,
                         ::testing::Values(TrigCase{0, 0, 65536}, TrigCase{1, 1144, 65526}, TrigCase{30, 32768, 56756},
                                           TrigCase{45, 46341, 46341}, TrigCase{60, 56756, 32768},
                                           TrigCase{89, 65526, 1144}, TrigCase{90, 65536, 0},
                                           TrigCase{180, 0, -65536}, TrigCase{270, -65536, 0},
                                           TrigCase{359, -1144, 65526}));

TEST(TrigTables, EveryEntryIsTheRoundedProduct) {
    World w;
    for (int d = 0; d < 360; ++d) {
        const double rad = d * 3.14159265358979323846 / 180.0;
        EXPECT_NEAR(w.sinTable[d], std::sin(rad) * 65536.0, 0.5) << d;
        EXPECT_NEAR(w.cosTable[d], std::cos(rad) * 65536.0, 0.5) << d;
    }
}

TEST(TrigTables, FifteenStepsMoveFifteenUnits) {
    World w;
    for (int a : {0, 30, 90, 135, 200, 333}) {
        const int32_t x = 400 * 65536, y = 400 * 65536;
        const double nx = (x + w.sinTable[a] * 15.0) / 65536.0, ny = (y - w.cosTable[a] * 15.0) / 65536.0;
        EXPECT_NEAR(std::hypot(nx - 400, ny - 400), 15.0, 0.001) << a;
    }
    EXPECT_EQ(400 * 65536 + w.sinTable[30] * 15, 400 * 65536 + 7 * 65536 + 32768);
}

struct AspectCase {
    int32_t width, height;
    double arenaAspect, circleAspect;
};

class Aspects : public ::testing::TestWithParam<AspectCase> {};

TEST_P(Aspects, FollowTheArena) {
    World w;
    const AspectCase c = GetParam();
    w.arenaWidth = c.width;
    w.arenaHeight = c.height;
    updateAspects(w);
    EXPECT_DOUBLE_EQ(w.arenaAspect, c.arenaAspect);
    EXPECT_DOUBLE_EQ(w.circleAspect, c.circleAspect);
}

INSTANTIATE_TEST_SUITE_P(Arenas, Aspects,
                         ::testing::Values(AspectCase{800, 400, 2.0, 2.0}, AspectCase{400, 800, 0.5, 1.0},
                                           AspectCase{800, 800, 1.0, 1.0}, AspectCase{1000, 999, 1000.0 / 999, 1000.0 / 999},
                                           // A height of 0 is taken as the width: no division by zero.
                                           AspectCase{800, 0, 1.0, 1.0}, AspectCase{0, 0, 1.0, 1.0}));

TEST(Numeric, RoundsHalvesToEven) {
    EXPECT_EQ(roundHalfEven(2.5), 2.0);
    EXPECT_EQ(roundHalfEven(3.5), 4.0);
    EXPECT_EQ(roundHalfEven(-2.5), -2.0);
    EXPECT_EQ(roundHalfEven(23.5), 24.0);
    EXPECT_EQ(roundHalfEven(std::nan("")), 0.0);
    EXPECT_EQ(toInt32(1e300), 2147483647);
    EXPECT_EQ(toInt32(-1e300), -2147483647 - 1);
    EXPECT_EQ(clampToInt32(int64_t{1} << 40), 2147483647);
}

TEST(Numeric, TruncatesFixedPointTowardZero) {
    // -0.5 arena units has the integer coordinate 0, not -1.
    EXPECT_EQ(-32768 / 65536, 0);
}

TEST(Random, IsUniformInTheUnitIntervalAndRepeatsForASeed) {
    Random a(1234.5), b(1234.5), c(1234.75);
    double sum = 0;
    bool differs = false;
    for (int i = 0; i < 10000; ++i) {
        const double v = a.next();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        EXPECT_EQ(v, b.next());
        differs = differs || v != c.next();
        sum += v;
    }
    EXPECT_TRUE(differs);
    EXPECT_NEAR(sum / 10000, 0.5, 0.02);
}

TEST(World, NamesFilesInTheProgramFolder) {
    World w;
    w.folder = "/data/gorvik";
    EXPECT_EQ(inFolder(w, "results.txt"), "/data/gorvik/results.txt");
    w.folder = "/data/gorvik/";
    EXPECT_EQ(inFolder(w, "gorvik.log"), "/data/gorvik/gorvik.log");
    EXPECT_EQ(inFolder(w, "/tmp/match.rec"), "/tmp/match.rec");
}
