// A robot's life across a game: reset and placement, death, kill credit,
// survival points and the energy its death releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/match_log.h"
#include "engine/missiles.h"
#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

TEST(Reset, ClearsTheGameStateAndKeepsTheMatchState) {
    Arena a;
    a.add("R");
    a.add("S");
    Robot& r = a.robot(1);
    RobotInterface& in = a.rba(1);
    r.score = 7;
    r.cldenergy = r.dtcenergy = 5;
    r.cldid = 0;
    r.dead = r.cldrobot = r.cldmissile = r.dtcrobot = true;
    r.bodyaim = r.gunaim = r.radaraim = r.cldaim = 33;
    r.dtcid = 0;
    r.dtcx = 12.5;
    r.gunheat = 30;
    r.energy = 3;
    r.shields = 4;
    r.speed = 6;
    r.stall = 2;
    r.px = 99;
    in.bodyturn = in.desiredspeed = in.gunturn = in.radarturn = 9;
    in.radararc = 4;
    in.bodycolor = 255;
    a.beginGame();
    EXPECT_EQ(r.score, 7);
    EXPECT_EQ(r.cldid, 1);
    EXPECT_EQ(r.dtcid, -1);
    EXPECT_FALSE(r.dead || r.cldrobot || r.cldmissile || r.dtcrobot);
    EXPECT_EQ(r.bodyaim + r.gunaim + r.radaraim + r.cldaim + r.gunheat + r.stall, 0);
    EXPECT_EQ(r.cldenergy + r.dtcenergy + r.scandist + r.speed, 0);
    EXPECT_EQ(r.energy, 1000);
    EXPECT_EQ(r.shields, 1000);
    EXPECT_EQ(r.dtcx, 12.5);
    EXPECT_EQ(r.px, 99);
    EXPECT_EQ(in.bodyturn + in.desiredspeed + in.gunturn + in.radarturn, 0);
    EXPECT_EQ(in.radararc, 4);
    EXPECT_EQ(in.bodycolor, 255);
    // No Shields: the shields keep their value.
    r.shields = 0;
    a.w.ruleNoShields = true;
    a.beginGame();
    EXPECT_EQ(r.shields, 0);
}

TEST(Placement, KeepsRobotsApartAndInsideTheWalls) {
    for (int n : {2, 5, 20, 50}) {
        Arena a;
        a.w.rng.reseed(n);
        for (int i = 0; i < n; ++i) a.add();
        a.beginGame();
        for (int i = 0; i < n; ++i) {
            const Robot& r = a.robot(i);
            EXPECT_GE(r.ax, 17);
            EXPECT_LE(r.ax, 783);
            EXPECT_GE(r.ay, 17);
            EXPECT_LE(r.ay, 783);
            EXPECT_EQ(r.x, r.ax * 65536);
            EXPECT_EQ(r.y, r.ay * 65536);
            for (int j = 0; j < i; ++j) EXPECT_GT(robotDistance(a.w, i, j), 34) << n;
        }
    }
}

TEST(Placement, FirstRobotTakesTheFirstDraw) {
    Arena a;
    a.add();
    a.add();
    a.w.rng.reseed(5);
    Random copy(5);
    a.beginGame();
    // Clearance 2 * sqrt(640000 / 2) = 1131, so m = round(sqrt(1130 / 8)) = 12: 13 x draws, then y.
    double r[14];
    for (double& v : r) v = copy.next();
    EXPECT_EQ(a.robot(0).ax, toInt32(r[0] * 766 + 17));
    EXPECT_EQ(a.robot(0).ay, toInt32(r[13] * 766 + 17));
}

TEST(Placement, TinyArenaEndsTheProgram) {
    Arena a;
    a.w.arenaWidth = a.w.arenaHeight = 100;
    for (int i = 0; i < 30; ++i) a.add();
    a.w.gameCount = 1;
    TempFolder dir;
    a.w.folder = dir.str();
    startMatch(a.w);
    ASSERT_EQ(a.platform.boxes.size(), 1u);
    EXPECT_EQ(a.platform.boxes[0].text.rfind("Cannot fit robot #", 0), 0u);
    EXPECT_NE(a.platform.boxes[0].text.find(" into this tiny arena."), std::string::npos);
    EXPECT_TRUE(a.platform.ended);
    EXPECT_TRUE(a.w.quit);
}

struct SurvivalCase {
    int robots;
    int mode;
    std::vector<int32_t> points;  // by order of death
};

class Survival : public ::testing::TestWithParam<SurvivalCase> {};

TEST_P(Survival, PointsGrowWithTheOrderOfDeath) {
    const SurvivalCase c = GetParam();
    Arena a;
    a.w.scoringMode = c.mode;
    for (int i = 0; i < c.robots; ++i) a.add("R" + std::to_string(i));
    a.beginGame();
    for (int i = 0; i < c.robots; ++i) {
        a.robot(i).kill();
        EXPECT_EQ(a.robot(i).score, c.points[i]) << i;
        EXPECT_TRUE(a.robot(i).dead);
        EXPECT_EQ(a.robot(i).energy, 0);
    }
    EXPECT_EQ(a.w.robotsLeft, 0);
    const std::string last = std::to_string(c.robots - 1);
    EXPECT_EQ(a.platform.log.back(), "R" + last + "." + last + " won this game.");
    EXPECT_EQ(a.platform.log.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Survival,
                         ::testing::Values(SurvivalCase{4, 0, {0, 2, 4, 6}}, SurvivalCase{4, 1, {0, 1, 2, 3}},
                                           SurvivalCase{4, 2, {0, 0, 0, 0}}, SurvivalCase{2, 0, {0, 1}},
                                           SurvivalCase{2, 1, {0, 1}}, SurvivalCase{2, 2, {0, 1}},
                                           SurvivalCase{1, 0, {0}}, SurvivalCase{3, 0, {0, 2, 4}}));

TEST(Death, PlaysTheSoundRunsDeadAndReleasesEnergy) {
    Arena a;
    MidiLib midi;
    RecordingMidiOut out;
    midi.setOut(&out);
    midi.openMidi();
    a.w.midi = &midi;
    for (int i = 0; i < 5; ++i) a.add();
    a.beginGame();
    a.put(0, 400, 400);
    a.put(1, 410, 400);
    a.put(2, 464, 400);
    a.put(3, 400, 720);
    a.put(4, 100, 100);
    a.robot(4).dead = true;
    a.w.robotsLeft = 4;
    bool deadWhenRun = false;
    a.routine(0, "dead", [&](std::span<const Value>) {
        deadWhenRun = a.robot(0).dead;
        return Value();
    });
    a.robot(0).kill();
    EXPECT_TRUE(deadWhenRun);
    EXPECT_EQ(out.sent, std::vector<uint32_t>{RecordingMidiOut::noteOn(0, 40, 127)});
    EXPECT_DOUBLE_EQ(a.robot(0).energy, 0);  // its own release does not reach it
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 1250);
    EXPECT_DOUBLE_EQ(a.robot(2).energy, 1062.5);
    EXPECT_DOUBLE_EQ(a.robot(3).energy, 1002.5);
    EXPECT_DOUBLE_EQ(a.robot(4).energy, 1000);  // dead: nothing
}

TEST(Death, SpreadEnergyFallsWithTheSquareOfTheDistance) {
    Arena a;
    a.add();
    a.add();
    a.beginGame();
    struct Case {
        int32_t dx;
        double gain;
    } cases[] = {{0, 250}, {10, 250}, {32, 250}, {64, 62.5}, {320, 2.5}};
    for (auto c : cases) {
        a.put(1, 100 + c.dx, 400);
        a.robot(1).energy = 0;
        spreadEnergy(a.w, 100 * 65536, 400 * 65536, 250);
        EXPECT_DOUBLE_EQ(a.robot(1).energy, c.gain) << c.dx;
    }
}

namespace {

// Five robots, robot 1 about to die at the start of its turn.
struct Kill : ::testing::Test {
    Arena a;
    void SetUp() override {
        for (const char* n : {"Killer", "Victim", "C", "D", "E"}) a.add(n);
        a.beginGame();
        a.robot(1).energy = 0;
    }
    void dies(int32_t cldid) {
        a.robot(1).cldid = cldid;
        a.w.turnCounter = 1;
        a.robot(1).Core();
        ASSERT_TRUE(a.robot(1).dead);
    }
};

}  // namespace

struct CreditCase {
    int mode;
    int killerTeam, victimTeam;
    int32_t credit;
    const char* line;
};

class Credit : public Kill, public ::testing::WithParamInterface<CreditCase> {};

TEST_P(Credit, GoesToTheLastRobotThatHitTheVictim) {
    const CreditCase c = GetParam();
    a.w.scoringMode = c.mode;
    a.w.teamOf[0] = c.killerTeam;
    a.w.teamOf[1] = c.victimTeam;
    dies(0);
    EXPECT_EQ(a.robot(0).score, c.credit);
    ASSERT_FALSE(a.platform.log.empty());
    EXPECT_EQ(a.platform.log[0], c.line);
    EXPECT_EQ(a.robot(1).score, 0);  // first to die of five
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Credit,
    ::testing::Values(CreditCase{0, -1, -1, 4, "Killer.0 killed Victim.1."},
                      CreditCase{0, 1, 2, 4, "Killer.0 killed Victim.1."},
                      CreditCase{0, 2, 2, -4, "Killer.0 killed his team mate Victim.1."},
                      CreditCase{1, -1, -1, 0, "Killer.0 killed Victim.1."},
                      CreditCase{1, 2, 2, 0, "Killer.0 killed his team mate Victim.1."},
                      CreditCase{2, -1, -1, 1, "Killer.0 killed Victim.1."},
                      CreditCase{2, 3, 3, -1, "Killer.0 killed his team mate Victim.1."},
                      // The victim has no team: a killer with team -1 is no team mate.
                      CreditCase{2, -1, -2, 1, "Killer.0 killed Victim.1."}));

TEST_F(Kill, SuicideWhenNobodyTouchedIt) {
    dies(1);
    EXPECT_EQ(a.platform.log, std::vector<std::string>{"Victim.1 committed suicide."});
}

TEST_F(Kill, NoCreditWhenTheKillerIsDead) {
    a.robot(0).dead = true;
    a.w.robotsLeft = 4;
    dies(0);
    EXPECT_TRUE(a.platform.log.empty());
    EXPECT_EQ(a.robot(0).score, 0);
    EXPECT_EQ(a.robot(1).score, 2);  // second to die of five
}

TEST_F(Kill, DyingRobotSavedByEnergyItReceives) {
    a.robot(1).energy = -5;
    a.rba(0).TransferEnergy(1, 100);
    a.w.turnCounter = 1;
    a.robot(1).Core();
    EXPECT_FALSE(a.robot(1).dead);
}

TEST(KillLines, TwoRobotGameLogsNoKillButAWinner) {
    Arena a;
    a.add("A");
    a.add("B");
    a.beginGame();
    a.robot(0).energy = 0;
    a.robot(0).cldid = 1;
    a.w.turnCounter = 1;
    a.robot(0).Core();
    EXPECT_TRUE(a.platform.log.empty());
    EXPECT_EQ(a.robot(0).score, 0);
    a.robot(1).Core();  // last one alive: removed at the start of its turn
    EXPECT_TRUE(a.robot(1).dead);
    EXPECT_EQ(a.platform.log, std::vector<std::string>{"B.1 won this game."});
    EXPECT_EQ(a.robot(1).score, 1);
    EXPECT_EQ(a.w.robotsLeft, 0);
}

TEST(KillLines, SingleRobotIsNeverTheLastSurvivor) {
    Arena a;
    a.add("A");
    a.beginGame();
    for (int t = 1; t <= 10; ++t) {
        a.w.turnCounter = t;
        a.robot(0).Core();
    }
    EXPECT_FALSE(a.robot(0).dead);
}

TEST(Placement, HugeArenaStillPlacesTheFirstRobotAtOnce) {
    for (int32_t side : {30000, 1000000, 2147483647}) {
        Arena a;
        a.w.arenaWidth = a.w.arenaHeight = side;
        a.add();
        a.w.rng.reseed(3);
        a.beginGame();
        const Robot& r = a.robot(0);
        EXPECT_FALSE(a.w.quit) << side;
        EXPECT_GE(r.ax, 17);
        // The second draw of the generator after the x candidates went into y.
        Random copy(3);
        const int64_t d0 = std::min<int64_t>(toInt32(2 * std::sqrt(double(side) * side)), 1000000) - 1;
        const int m = toInt32(std::sqrt(d0 / 8.0));
        double r0 = copy.next();
        for (int k = 0; k < m; ++k) copy.next();
        EXPECT_EQ(r.ay, toInt32(copy.next() * (double(side) - 34) + 17)) << side;
        EXPECT_EQ(r.ax, toInt32(r0 * (double(side) - 34) + 17)) << side;
    }
}

TEST(HugeArena, TurnsStayDefinedAtTheEdgeOfFixedPoint) {
    // 16.16 positions end at 32767 units; robots driving off a wider arena
    // saturate instead of overflowing.
    Arena a{true};
    a.w.arenaWidth = 2147483647;
    a.w.arenaHeight = 40000;
    a.add();
    a.add();
    a.w.arenaWidth = a.w.arenaHeight = 800;  // placement on the small arena, then widen it
    a.beginGame();
    a.w.arenaWidth = 2147483647;
    a.w.arenaHeight = 32100;
    a.put(0, 32760, 100, 90);
    a.put(1, 100, 32000, 180);
    for (int i = 0; i < 2; ++i)
        a.onCore(i, [](RobotInterface& in) {
            in.desiredspeed = 10;
            in.fire(5, 0);
        });
    for (int t = 1; t <= 30; ++t) runTurn(a.w);
    EXPECT_EQ(a.robot(0).x, 2147483647);
    EXPECT_FALSE(a.robot(0).dead);
    EXPECT_FALSE(a.robot(1).dead);
    EXPECT_EQ(a.robot(1).ay, 32100 - 17);
}
