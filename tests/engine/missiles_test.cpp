// Missiles in flight, blasts and the missile table.
#include <gtest/gtest.h>

#include "display/surface.h"
#include "engine/missiles.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

struct Missiles : ::testing::Test {
    Arena a;
    void SetUp() override {
        for (int i = 0; i < 3; ++i) a.add();
        a.beginGame();
        a.put(0, 100, 100);
        a.put(1, 700, 100);
        a.put(2, 100, 700);
    }
    Missile& launch(int32_t x, int32_t y, int32_t angle, double energy, int32_t owner = 0, double fuse = 20) {
        Missile& m = a.w.missiles[a.w.missileCount++];
        m = Missile{angle, x, y, x / 65536, y / 65536, energy, owner, fuse};
        return m;
    }
};

}  // namespace

TEST_F(Missiles, FlyFifteenUnitsAndLoseHalfAnEnergy) {
    launch(400 * 65536, 400 * 65536, 90, 10);
    launch(400 * 65536, 400 * 65536, 30, 10);
    a.w.turnCounter = 1;
    moveMissiles(a.w);
    EXPECT_EQ(a.w.missiles[0].x, 415 * 65536);
    EXPECT_EQ(a.w.missiles[0].ax, 415);
    EXPECT_EQ(a.w.missiles[0].ay, 400);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 9.5);
    EXPECT_EQ(a.w.missiles[1].x, 400 * 65536 + 15 * 32768);
    EXPECT_EQ(a.w.missiles[1].ax, 407);
}

TEST_F(Missiles, FlyAtMostTwiceTheirEnergyInSteps) {
    launch(20 * 65536, 400 * 65536, 90, 2);
    for (int t = 1; t <= 4; ++t) {
        a.w.turnCounter = t;
        moveMissiles(a.w);
    }
    EXPECT_EQ(a.w.missileCount, 1);
    EXPECT_EQ(a.w.missiles[0].ax, 80);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 0);
    moveMissiles(a.w);
    EXPECT_EQ(a.w.missileCount, 0);
}

TEST_F(Missiles, LeaveTheArenaOnlyBeyondItsEdge) {
    struct Case {
        int32_t x;
        int32_t angle;
        bool flying;
    } cases[] = {{785 * 65536, 90, true},       // lands on 800: still inside
                 {785 * 65536 + 65536, 90, false},  // 801
                 {15 * 65536, 270, true},        // lands on 0
                 {15 * 65536 - 1, 270, true},    // -1/65536 truncates to 0
                 {14 * 65536, 270, false}};      // -1
    for (auto c : cases) {
        a.w.missileCount = 0;
        Missile& m = launch(c.x, 400 * 65536, c.angle, 10);
        moveMissiles(a.w);
        EXPECT_EQ(m.energy > 0, c.flying) << c.x;
    }
    for (auto [y, flying] : {std::pair{785, true}, std::pair{786, false}}) {
        a.w.missileCount = 0;
        Missile& m = launch(400 * 65536, y * 65536, 180, 10);
        moveMissiles(a.w);
        EXPECT_EQ(m.energy > 0, flying) << y;
    }
}

struct BlastCase {
    int32_t dx;  // robot offset from the blast point, arena units
    double damage;
};

class BlastDamage : public Missiles, public ::testing::WithParamInterface<BlastCase> {};

TEST_P(BlastDamage, FallsWithTheSquareOfTheDistance) {
    const BlastCase c = GetParam();
    a.put(1, 410, 400);  // sets it off
    a.put(2, 400 + c.dx, 400);
    launch(400 * 65536, 400 * 65536, 0, 100, 0, 20);
    checkBlasts(a.w);
    EXPECT_NEAR(1000 - a.robot(2).shields, c.damage, 1e-9);
    EXPECT_EQ(a.robot(2).cldmissile, c.damage > 0);
    EXPECT_EQ(a.robot(2).cldid, c.damage > 0 ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(Energy100, BlastDamage,
                         ::testing::Values(BlastCase{0, 100}, BlastCase{17, 100}, BlastCase{-17, 100},
                                           BlastCase{34, 25}, BlastCase{100, 100 * 289.0 / 10000},
                                           BlastCase{169, 100 * 289.0 / 28561}, BlastCase{170, 0},
                                           BlastCase{300, 0}));

TEST_F(Missiles, BlastRecordsItsDamageAsTheCollisionReport) {
    a.put(1, 405, 400);
    launch(400 * 65536, 400 * 65536, 0, 80, 2, 20);
    a.robot(1).shields = 30;
    checkBlasts(a.w);
    EXPECT_EQ(a.robot(1).cldid, 2);
    EXPECT_DOUBLE_EQ(a.robot(1).cldenergy, 80);
    EXPECT_TRUE(a.robot(1).cldmissile);
    EXPECT_DOUBLE_EQ(a.robot(1).shields, 0);
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 950);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 0);
    EXPECT_EQ(a.platform.yields, 11);
}

TEST_F(Missiles, OwnerNeverSetsItOffButTakesItsBlast) {
    a.put(0, 400, 400);
    launch(400 * 65536, 400 * 65536, 0, 50, 0, 30);
    checkBlasts(a.w);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 50);
    a.put(1, 420, 400);
    checkBlasts(a.w);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 0);
    EXPECT_DOUBLE_EQ(a.robot(0).shields, 950);
    EXPECT_EQ(a.robot(0).cldid, 0);  // its own blast: a later death is a suicide
    EXPECT_DOUBLE_EQ(a.robot(1).shields, 1000 - 50 * 289.0 / 400);
}

TEST_F(Missiles, DeadRobotSetsItOffButTakesNothing) {
    a.put(1, 400, 400);
    a.robot(1).dead = true;
    a.put(2, 430, 400);
    launch(400 * 65536, 400 * 65536, 0, 50, 0, 20);
    checkBlasts(a.w);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 0);
    EXPECT_DOUBLE_EQ(a.robot(1).shields, 1000);
    EXPECT_DOUBLE_EQ(a.robot(2).shields, 1000 - 50 * 289.0 / 900);
}

TEST_F(Missiles, BlastsOnceWithTwoRobotsInRange) {
    MidiLib midi;
    RecordingMidiOut out;
    midi.setOut(&out);
    midi.openMidi();
    a.w.midi = &midi;
    a.put(1, 405, 400);
    a.put(2, 395, 400);
    launch(400 * 65536, 400 * 65536, 0, 50, 0, 20);
    checkBlasts(a.w);
    EXPECT_DOUBLE_EQ(a.robot(1).shields, 950);
    EXPECT_DOUBLE_EQ(a.robot(2).shields, 950);
    EXPECT_EQ(out.sent, std::vector<uint32_t>{RecordingMidiOut::noteOn(0, 40, 32)});
    EXPECT_EQ(a.platform.yields, 11);
}

TEST_F(Missiles, FuseRangeIsStrict) {
    a.put(1, 420, 400);
    launch(400 * 65536, 400 * 65536, 0, 50, 0, 20);  // range 0 from the script
    checkBlasts(a.w);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 50);
    a.put(1, 419, 400);
    checkBlasts(a.w);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 0);
}

TEST_F(Missiles, FuseDistanceTruncatesEachAxis) {
    // 19.9 units away in 16.16 counts as 19.
    a.robot(1).x = 400 * 65536 + 19 * 65536 + 60000;
    a.robot(1).y = 400 * 65536;
    launch(400 * 65536, 400 * 65536, 0, 50, 0, 20);
    checkBlasts(a.w);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 0);
}

TEST_F(Missiles, CompactionKeepsFiringOrder) {
    for (int i = 0; i < 5; ++i) launch((300 + i) * 65536, 400 * 65536, 0, i % 2 == 1 ? 0 : 10 + i);
    compactMissiles(a.w);
    ASSERT_EQ(a.w.missileCount, 3);
    EXPECT_EQ(a.w.missiles[0].ax, 300);
    EXPECT_EQ(a.w.missiles[1].ax, 302);
    EXPECT_EQ(a.w.missiles[2].ax, 304);
}

TEST_F(Missiles, BlastsAgainAfterTheMove) {
    // Not in range before the step, in range after it: blasts in the same turn.
    a.put(1, 430, 400);
    launch(400 * 65536, 400 * 65536, 90, 50, 0, 20);
    moveMissiles(a.w);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 0);
    EXPECT_LT(a.robot(1).shields, 1000);
    moveMissiles(a.w);
    EXPECT_EQ(a.w.missileCount, 0);
}

struct DrawCase {
    int32_t animDelay;
    int32_t turn;
    std::vector<std::string> calls;
};

class MissileDrawing : public Missiles, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(MissileDrawing, MarksEveryOtherTurnInFastMode) {
    const DrawCase c = GetParam();
    a.w.surface = &a.surface;
    a.w.animDelay = c.animDelay;
    a.w.turnCounter = c.turn;
    launch(400 * 65536, 400 * 65536, 90, 10);
    moveMissiles(a.w);
    EXPECT_EQ(a.surface.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MissileDrawing,
    ::testing::Values(DrawCase{0, 2, {"circle 415,400 r2 0"}},
                      DrawCase{0, 3, {"circle 400,400 r2 16777215"}},
                      DrawCase{2, 3, {"circle 400,400 r2 16777215", "circle 415,400 r2 0"}},
                      DrawCase{-1, 2, {}}));

TEST_F(Missiles, LargeArenasMarkInRedAndErasedBlastsInWhite) {
    a.w.surface = &a.surface;
    a.w.animDelay = 1;
    a.w.arenaWidth = a.w.arenaHeight = 2100;
    launch(400 * 65536, 400 * 65536, 90, 10);
    launch(400 * 65536, 800 * 65536, 90, 0);  // spent: erased at the compaction
    moveMissiles(a.w);
    EXPECT_EQ(a.surface.calls, (std::vector<std::string>{"disc 400,800 r20 16777215", "circle 400,400 r10.5 16777215",
                                                         "circle 415,400 r10.5 255"}));
    a.surface.calls.clear();
    a.put(1, 430, 400);
    moveMissiles(a.w);
    // Blasts before the move at its mark; the compaction right after erases the disc.
    EXPECT_EQ(a.surface.calls, (std::vector<std::string>{"disc 415,400 r20 " + std::to_string(colorAmber),
                                                         "disc 415,400 r20 16777215"}));
    a.surface.calls.clear();
    a.w.animDelay = -1;
    a.w.missiles[0].energy = 0;
    moveMissiles(a.w);
    EXPECT_TRUE(a.surface.calls.empty());
}
