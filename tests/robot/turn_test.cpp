// One robot's turn: upkeep, steering, movement, walls and stalls.
#include <gtest/gtest.h>

#include "base/numeric.h"
#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// One robot alone in the middle of an 800 x 800 arena, facing up.
struct Turn : ::testing::Test {
    Arena a;
    Robot* r = nullptr;
    RobotInterface* in = nullptr;
    void SetUp() override {
        a.add("Solo");
        a.beginGame();
        a.put(0, 400, 400);
        r = &a.robot(0);
        in = &a.rba(0);
    }
    // Each call advances the world's turn counter and then runs robot 0's whole turn through Core,
    // so n calls stand for n game turns.
    void turn() {
        ++a.w.turnCounter;
        r->Core();
    }
};

}  // namespace

TEST_F(Turn, SpeedSettlesAtTheDesiredSpeed) {
    in->desiredspeed = 5;
    // Each turn damps the speed by 0.9 and then adds at most 1 toward the desired speed: 0 → 1, 1
    // × 0.9 + 1 = 1.9, on to 4.68559 × 0.9 + 1 = 5.217, which overshoots, so the speed holds at 5.
    const double speeds[] = {1, 1.9, 2.71, 3.439, 4.0951, 4.68559, 5, 5, 5};
    for (double s : speeds) {
        turn();
        EXPECT_NEAR(r->speed, s, 1e-9);
    }
    // Holding speed 5: upkeep +1, damping 0.5 put back for 0.5 energy.
    const double before = r->energy;
    turn();
    EXPECT_NEAR(r->energy, before + 1 - 0.5, 1e-9);
}

TEST_F(Turn, SpeedNeverReachesTenFromAboveTheLimit) {
    in->desiredspeed = 20;
    double expect = 0;
    for (int t = 0; t < 200; ++t) {
        const double e = r->energy;
        turn();
        // Asking beyond the limit still adds only 1 a turn, so the speed follows s = 0.9 s + 1,
        // whose fixed point of 10 it approaches without reaching in these 200 turns.
        expect = expect * 0.9 + 1;
        ASSERT_NEAR(r->speed, expect, 1e-9);
        ASSERT_LT(r->speed, 10.0);
        ASSERT_NEAR(r->energy, e + 1 - 1, 1e-9);  // one energy a turn for the acceleration
        a.put(0, 400, 400);                      // keep clear of the walls
    }
    in->desiredspeed = -20;
    turn();
    EXPECT_NEAR(r->speed, expect * 0.9 - 1, 1e-9);
}

TEST_F(Turn, MovesAlongTheBodyHeadingInFixedPoint) {
    r->bodyaim = 90;
    r->speed = 10 / 0.9;  // 10 after damping
    in->desiredspeed = 10;
    turn();
    EXPECT_EQ(r->x, 410 * 65536);
    EXPECT_EQ(r->y, 400 * 65536);
    EXPECT_EQ(r->ax, 410);
    // At heading 30 the x step is half the speed, 5 units, and y falls, since heading 0 points
    // toward smaller y.
    r->bodyaim = 30;
    r->speed = 10 / 0.9;
    turn();
    EXPECT_EQ(r->x, 410 * 65536 + 5 * 65536);
    EXPECT_EQ(r->y, 400 * 65536 - toInt32(56756 * 10.0));
}

// Requested turns, whether lock all is on, the aims expected after one turn and the steering cost
// on top of the upkeep.
struct SteerCase {
    int32_t bodyturn, gunturn, radarturn;
    bool lockAll;
    int32_t body, gun, radar;
    double cost;
};

class Steering : public Turn, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(Steering, ClampsTurnsAndChargesOnlyTheClampedValues) {
    const SteerCase c = GetParam();
    a.w.ruleForceLockAll = c.lockAll;
    r->bodyaim = 0;
    r->gunaim = 100;
    r->radaraim = 200;
    in->bodyturn = c.bodyturn;
    in->gunturn = c.gunturn;
    in->radarturn = c.radarturn;
    const double e = r->energy;
    turn();
    EXPECT_EQ(r->bodyaim, c.body);
    EXPECT_EQ(r->gunaim, c.gun);
    EXPECT_EQ(r->radaraim, c.radar);
    // The upkeep adds 1 within the turn, so e + 1 − energy is the steering cost alone.
    EXPECT_NEAR(e + 1 - r->energy, c.cost, 1e-12);
}

// Body turns are clamped to ±5 at 0.05 a degree, gun turns to ±10 at 0.01 and radar turns to ±15,
// costing 0.1 for 15 and 0.02 for 3; each part carries what sits on it, so 5, 10, 15 leaves the
// radar at 200 + 5 + 10 + 15 = 230. Under lock all the gun and radar take the body's heading and
// only the body turn is charged.
INSTANTIATE_TEST_SUITE_P(
    Turns, Steering,
    ::testing::Values(SteerCase{7, 0, 0, false, 5, 105, 205, 0.25},      // body carries gun and radar
                      SteerCase{-7, 0, 0, false, 355, 95, 195, 0.25},
                      SteerCase{3, 0, 0, false, 3, 103, 203, 0.15},
                      SteerCase{0, 25, 0, false, 0, 110, 210, 0.1},      // gun carries the radar
                      SteerCase{0, -4, 0, false, 0, 96, 196, 0.04},
                      SteerCase{0, 0, 40, false, 0, 100, 215, 0.1},
                      SteerCase{0, 0, -3, false, 0, 100, 197, 0.02},
                      SteerCase{5, 10, 15, false, 5, 115, 230, 0.25 + 0.1 + 0.1},
                      SteerCase{0, 10, 0, true, 0, 0, 0, 0.0},           // lock all: gun and radar follow the body
                      SteerCase{-5, 10, 15, true, 355, 355, 355, 0.25}));

struct HeatCase {
    double speed;
    std::vector<int32_t> heats;
};

TEST_F(Turn, GunCoolsFasterWhileMoving) {
    // Each row starts at heat 25 and lists the heat after each turn: moving at 10 either way it
    // drops by 1 and then by 2 a turn, standing still by 1 a turn.
    const HeatCase cases[] = {{10, {24, 22, 20, 18}}, {0, {24, 23, 22}}, {-10, {24, 22}}};
    for (const auto& c : cases) {
        r->gunheat = 25;
        for (int32_t h : c.heats) {
            r->speed = c.speed / 0.9 * 1.0;
            in->desiredspeed = static_cast<int32_t>(c.speed);
            r->speed = c.speed;  // speed at the upkeep is what counts
            a.put(0, 400, 400);
            turn();
            EXPECT_EQ(r->gunheat, h) << "speed " << c.speed;
        }
    }
    r->speed = 0;
    in->desiredspeed = 0;
    r->gunheat = 2;
    turn();
    turn();
    turn();
    EXPECT_EQ(r->gunheat, 0);
}

TEST_F(Turn, UpkeepRechargesAndCapsEnergy) {
    turn();
    EXPECT_DOUBLE_EQ(r->energy, 1001);
    r->energy = 9999.5;
    turn();
    EXPECT_DOUBLE_EQ(r->energy, 10000);
    // With recharge off, a robot whose shields are up neither gains nor pays energy.
    a.w.ruleNoRecharge = true;
    r->energy = 500;
    turn();
    EXPECT_DOUBLE_EQ(r->energy, 500);
    // Without shields a robot pays 1 a turn.
    r->shields = 0;
    turn();
    EXPECT_DOUBLE_EQ(r->energy, 499);
}

TEST_F(Turn, NoShieldsRuleKeepsEnergyFlat) {
    a.w.ruleNoShields = true;
    turn();
    EXPECT_DOUBLE_EQ(r->shields, 0);
    EXPECT_DOUBLE_EQ(r->energy, 1001);  // the shields were still up at this upkeep
    // From now on the recharge of 1 and the 1 a shieldless robot pays cancel each turn.
    for (int t = 0; t < 5; ++t) turn();
    EXPECT_DOUBLE_EQ(r->energy, 1001);
}

TEST_F(Turn, StalledRobotCoastsAndRechargesTwice) {
    int cores = 0;
    a.onCore(0, [&](RobotInterface&) { ++cores; });
    r->bodyaim = 90;
    r->speed = 5;
    in->desiredspeed = 5;
    in->bodyturn = 5;
    // In each stalled turn stall counts down, no program runs, no steering or acceleration is
    // applied, only damping, energy gains 2 instead of 1, and the robot still moves at the damped
    // speed.
    r->stall = 2;
    r->scandist = 77;
    const int32_t x0 = r->x;
    turn();
    EXPECT_EQ(cores, 0);
    EXPECT_EQ(r->stall, 1);
    EXPECT_DOUBLE_EQ(r->speed, 4.5);
    EXPECT_DOUBLE_EQ(r->energy, 1002);
    EXPECT_EQ(r->bodyaim, 90);
    EXPECT_EQ(r->x, x0 + toInt32(65536 * 4.5));
    EXPECT_EQ(r->scandist, 77);  // no scan in a stalled turn
    turn();
    EXPECT_DOUBLE_EQ(r->speed, 4.05);
    EXPECT_EQ(r->stall, 0);
    // With stall at 0 the program runs again and the pending body turn of 5 is applied.
    turn();
    EXPECT_EQ(cores, 1);
    EXPECT_EQ(r->bodyaim, 95);
}

TEST_F(Turn, ProgramFailureLeavesItsEarlierCommands) {
    in->desiredspeed = 3;
    // No Core routine at all: the turn goes on with the old commands.
    turn();
    EXPECT_DOUBLE_EQ(r->speed, 1);
}

// Start, heading and speed, then the expected whole-unit and 16.16 positions, shield damage and
// final speed.
struct WallCase {
    int32_t ax, ay;
    int32_t bodyaim;
    double speed;
    int32_t endAx, endAy;
    int32_t endX, endY;
    double shieldLoss;
    double endSpeed;
};

class Walls : public Turn, public ::testing::WithParamInterface<WallCase> {};

TEST_P(Walls, StopTheRobotAtItsRadius) {
    const WallCase c = GetParam();
    a.put(0, c.ax, c.ay, c.bodyaim);
    // Divided by 0.9 so that after damping the robot moves at exactly c.speed.
    r->speed = c.speed / 0.9;
    in->desiredspeed = static_cast<int32_t>(c.speed);
    turn();
    EXPECT_EQ(r->ax, c.endAx);
    EXPECT_EQ(r->ay, c.endAy);
    EXPECT_EQ(r->x, c.endX);
    EXPECT_EQ(r->y, c.endY);
    EXPECT_NEAR(r->shields, 1000 - c.shieldLoss, 1e-9);
    EXPECT_NEAR(r->speed, c.endSpeed, 1e-9);
}

// With a radius of 17 in an 800-unit arena the center stays within 17 … 783; a move past a bound
// puts it at the bound plus 32767/65536 and halves the speed, 6 → 3, and the corner case meets
// both walls in turn, 10 → 5 → 2.5, charging the damage of each.
INSTANTIATE_TEST_SUITE_P(
    Arena800, Walls,
    ::testing::Values(
        // Ends its move at ax = 15: 2 points, half speed, put at 17 + 32767/65536.
        WallCase{20, 400, 270, 5, 17, 400, 17 * 65536 + 32767, 400 * 65536, 2, 2.5},
        WallCase{17, 400, 270, 0, 17, 400, 17 * 65536, 400 * 65536, 0, 0},
        WallCase{780, 400, 90, 6, 783, 400, 783 * 65536 + 32767, 400 * 65536, 3, 3},
        WallCase{783, 400, 90, 0, 783, 400, 783 * 65536, 400 * 65536, 0, 0},
        WallCase{400, 20, 0, 8, 400, 17, 400 * 65536, 17 * 65536 + 32767, 5, 4},
        WallCase{400, 780, 180, 8, 400, 783, 400 * 65536, 783 * 65536 + 32767, 5, 4},
        // A corner: both walls, one after the other.
        WallCase{18, 18, 315, 10, 17, 17, 17 * 65536 + 32767, 17 * 65536 + 32767, 7 + 7, 2.5}));

TEST_F(Turn, WallDamageBeyondTheShieldsComesOutOfEnergy) {
    r->shields = 1;
    a.put(0, 20, 400, 270);
    r->speed = 5 / 0.9;
    in->desiredspeed = 5;
    turn();
    // Shields read 0, and the one point of damage they could not absorb has come out of energy.
    EXPECT_DOUBLE_EQ(r->shields, 0);
    EXPECT_NEAR(r->energy, 1000 + 1 - 1, 1e-9);  // 1 recharge, -1 (2 damage - 1 shield)
}

TEST_F(Turn, ClearsTheEventFlagsAfterMoving) {
    bool seen = false;
    a.onCore(0, [&](RobotInterface& i) { seen = i.robot->cldmissile && i.robot->cldrobot; });
    // Set before the turn, the flags are still visible to the program during Core and are cleared
    // only after the move.
    r->cldmissile = r->cldrobot = r->dtcrobot = true;
    turn();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(r->cldmissile);
    EXPECT_FALSE(r->cldrobot);
    EXPECT_FALSE(r->dtcrobot);
}

TEST_F(Turn, EnergyshieldFoldsOnlyADeficit) {
    r->shields = 0;
    r->energy = 100;
    r->energyshield();
    EXPECT_DOUBLE_EQ(r->energy, 100);
    // Only a negative shield value is moved: −12.5 leaves 100 − 12.5 = 87.5 in energy and the
    // shields at 0.
    r->shields = -12.5;
    r->energyshield();
    EXPECT_DOUBLE_EQ(r->shields, 0);
    EXPECT_DOUBLE_EQ(r->energy, 87.5);
}

TEST(TurnEnd, ProgramThatEndsTheGameStopsItsTurn) {
    // A program whose Core leads to its own removal (here: the "end game"
    // button pressed during one of its yields) does not move afterwards.
    Arena a;
    a.add("A");
    a.add("B");
    a.beginGame();
    a.put(0, 100, 100);
    a.put(1, 600, 600);
    // The program asks for speed 5 and then removes the weakest robot twice, leaving robot 0 dead;
    // the rest of its turn must neither accelerate nor move it.
    a.onCore(0, [&](RobotInterface& in) {
        in.desiredspeed = 5;
        removeWeakest(a.w);
        removeWeakest(a.w);
    });
    const int32_t x = a.robot(0).x, y = a.robot(0).y;
    a.w.turnCounter = 1;
    a.robot(0).Core();
    EXPECT_TRUE(a.robot(0).dead);
    EXPECT_EQ(a.robot(0).x, x);
    EXPECT_EQ(a.robot(0).y, y);
    EXPECT_EQ(a.robot(0).speed, 0);
}
