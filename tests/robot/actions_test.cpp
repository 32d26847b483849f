// What a robot program can do through its interface: fire, transfer energy,
// send requests, ask for friends, speak, and the per-turn flags cache.
#include <gtest/gtest.h>

#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

struct Actions : ::testing::Test {
    Arena a;
    MidiLib midi;
    RecordingMidiOut out;
    void SetUp() override {
        midi.setOut(&out);
        midi.openMidi();
        a.w.midi = &midi;
        for (const char* n : {"Zero", "One", "Two", "Three"}) a.add(n);
        a.beginGame();
        a.put(0, 400, 400);
        a.put(1, 100, 100);
        a.put(2, 700, 100);
        a.put(3, 100, 700);
    }
    Robot& r() { return a.robot(0); }
    RobotInterface& in() { return a.rba(0); }
};

}  // namespace

struct FireCase {
    double energy;
    int32_t gunheat;
    double nrg;
    double spent, power;
    int32_t heatAfter;
};

class Fire : public Actions, public ::testing::WithParamInterface<FireCase> {};

TEST_P(Fire, SpendsLimitedEnergyForPowerByGunHeat) {
    const FireCase c = GetParam();
    r().energy = c.energy;
    r().gunheat = c.gunheat;
    in().fire(c.nrg, 10);
    EXPECT_DOUBLE_EQ(c.energy - r().energy, c.spent);
    EXPECT_EQ(r().gunheat, c.heatAfter);
    if (c.power > 0) {
        ASSERT_EQ(a.w.missileCount, 1);
        EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, c.power);
    } else {
        EXPECT_EQ(a.w.missileCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shots, Fire,
                         ::testing::Values(FireCase{30, 0, 100, 30, 120, 25},       // limited to the energy left
                                           FireCase{1000, 0, 100, 50, 200, 50 - 25},  // limited to 50
                                           FireCase{1000, 0, 0.2, 1, 4, 25},         // at least 1
                                           FireCase{0.5, 0, 10, 1, 4, 25},           // below 1 energy: still 1
                                           FireCase{1000, 24, 10, 10, 20, 49},
                                           FireCase{1000, 36, 10, 10, 10, 61},
                                           FireCase{1000, 37, 10, 0, 0, 37},         // too hot: nothing spent
                                           FireCase{1000, 25, 12, 12, 12 * ((24 - 25) / 12.0 + 2), 50}));

TEST_F(Actions, FireLaunchesFifteenUnitsAlongTheGun) {
    r().gunaim = 90;
    in().fire(10, 30);
    const Missile& m = a.w.missiles[0];
    EXPECT_EQ(m.angle, 90);
    EXPECT_EQ(m.x, 415 * 65536);
    EXPECT_EQ(m.y, 400 * 65536);
    EXPECT_EQ(m.ax, 415);
    EXPECT_EQ(m.ay, 400);
    EXPECT_EQ(m.owner, 0);
    EXPECT_DOUBLE_EQ(m.fuseRange, 50);
    EXPECT_TRUE(a.w.shotFired);
    EXPECT_EQ(out.sent, (std::vector<uint32_t>{RecordingMidiOut::noteOn(1, 60, 10), RecordingMidiOut::noteOn(0, 45, 10)}));
    r().gunaim = 0;
    r().gunheat = 0;
    in().fire(2.5, 0);  // velocity 2.5 rounds to 2
    EXPECT_EQ(a.w.missiles[1].y, 385 * 65536);
    EXPECT_DOUBLE_EQ(a.w.missiles[1].fuseRange, 20);
    EXPECT_EQ(out.sent[2], RecordingMidiOut::noteOn(1, 60, 2));
}

TEST_F(Actions, ThreeShotsInOneTurn) {
    in().fire(10, 0);
    in().fire(10, 0);
    in().fire(10, 0);
    ASSERT_EQ(a.w.missileCount, 2);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 40);
    EXPECT_NEAR(a.w.missiles[1].energy, 19.1666666, 1e-6);
    EXPECT_DOUBLE_EQ(r().energy, 980);
    EXPECT_EQ(r().gunheat, 50);
}

TEST_F(Actions, NoFiringRuleChangesNothing) {
    a.w.ruleNoFiring = true;
    in().fire(10, 0);
    EXPECT_EQ(a.w.missileCount, 0);
    EXPECT_EQ(r().gunheat, 0);
    EXPECT_DOUBLE_EQ(r().energy, 1000);
    EXPECT_FALSE(a.w.shotFired);
    EXPECT_TRUE(out.sent.empty());
}

TEST_F(Actions, A102ndMissileIsRefusedBeforeAnythingIsSpent) {
    a.w.missileCount = tableSize - 1;
    in().fire(5, 0);
    EXPECT_EQ(a.w.missileCount, tableSize);
    r().gunheat = 0;
    const double e = r().energy;
    in().fire(5, 0);
    EXPECT_EQ(a.w.missileCount, tableSize);
    EXPECT_DOUBLE_EQ(r().energy, e);
    EXPECT_EQ(r().gunheat, 0);
}

TEST_F(Actions, TransferEnergyLosesAFifth) {
    r().energy = 60;
    in().TransferEnergy(2, 100);
    EXPECT_DOUBLE_EQ(a.robot(2).energy, 1048);
    EXPECT_DOUBLE_EQ(r().energy, 0);
    // To a dead robot, too.
    r().energy = 100;
    a.robot(3).dead = true;
    a.robot(3).energy = 0;
    in().TransferEnergy(3, 50);
    EXPECT_DOUBLE_EQ(a.robot(3).energy, 40);
    EXPECT_TRUE(a.robot(3).dead);
}

TEST_F(Actions, TransferEnergyRefusals) {
    struct Case {
        int32_t id;
        double amount;
        bool noTransfer;
    } cases[] = {{0, 10, false}, {-1, 10, false}, {4, 10, false}, {2, 0, false}, {2, -5, false}, {2, 10, true}};
    for (auto c : cases) {
        a.w.ruleNoTransfer = c.noTransfer;
        in().TransferEnergy(c.id, c.amount);
        EXPECT_DOUBLE_EQ(r().energy, 1000) << c.id << " " << c.amount;
        EXPECT_DOUBLE_EQ(a.robot(2).energy, 1000);
    }
    r().energy = -3;  // nothing to give
    in().TransferEnergy(2, 10);
    EXPECT_DOUBLE_EQ(a.robot(2).energy, 1000);
}

TEST_F(Actions, RequestStatusTexts) {
    a.robot(2).stall = 3;
    a.robot(3).dead = true;
    struct Case {
        bool noComm;
        int32_t id;
        const char* text;
    } cases[] = {{true, 1, "NOCOMM"}, {false, -1, "INVALID"}, {false, 4, "INVALID"}, {false, 2, "STALLED 3"},
                 {false, 3, "DEAD"}};
    for (auto c : cases) {
        a.w.ruleNoComm = c.noComm;
        const Value v = in().Request(c.id, Value::integer(1));
        EXPECT_EQ(v, Value::text(c.text)) << c.id;
        EXPECT_DOUBLE_EQ(r().energy, 1000);  // the checks cost nothing
    }
    // Stalled and dead: the stall check comes first.
    a.robot(3).stall = 1;
    EXPECT_EQ(in().Request(3, {}), Value::text("STALLED 1"));
}

TEST_F(Actions, RequestRunsTheTargetsHandler) {
    std::vector<Value> got;
    a.routine(1, "handlerequest", [&](std::span<const Value> args) {
        got.assign(args.begin(), args.end());
        return Value::number(42.5);
    });
    EXPECT_EQ(in().Request(1, Value::text("hi")), Value::number(42.5));
    EXPECT_EQ(got, (std::vector<Value>{Value::integer(0), Value::text("hi")}));
    EXPECT_DOUBLE_EQ(r().energy, 999);
    // Without a handler: the empty value, and the energy is still spent.
    EXPECT_TRUE(in().Request(2, Value::integer(5)).isEmpty());
    EXPECT_DOUBLE_EQ(r().energy, 998);
}

TEST_F(Actions, RunawayRequestsStopAtTheDepthLimit) {
    int calls = 0;
    for (int s : {0, 1}) {
        RobotInterface* self = &a.rba(s);
        a.routine(s, "handlerequest", [&, self, s](std::span<const Value>) {
            ++calls;
            Value v = self->Request(1 - s, Value());
            return v.isEmpty() ? Value::text("bottom") : v;
        });
    }
    const Value v = in().Request(1, Value());
    EXPECT_EQ(calls, World::maxRequestDepth);
    EXPECT_EQ(v, Value::text("bottom"));
    EXPECT_EQ(a.w.requestDepth, 0);
    // Every level cost its sender 1.
    EXPECT_DOUBLE_EQ(r().energy + a.robot(1).energy, 2000 - World::maxRequestDepth - 1);
}

TEST_F(Actions, RequestToItselfNests) {
    a.routine(0, "handlerequest", [&](std::span<const Value> args) { return Value::integer(args[0].i + 100); });
    EXPECT_EQ(in().Request(0, Value()), Value::integer(100));
}

TEST_F(Actions, IsFriendByTeam) {
    a.w.teamOf = {};
    a.w.teamOf[0] = 2;
    a.w.teamOf[1] = 2;
    a.w.teamOf[2] = 1;
    a.w.teamOf[3] = 2;
    a.robot(3).dead = true;
    EXPECT_TRUE(in().isFriend(0));
    EXPECT_TRUE(in().isFriend(1));
    EXPECT_FALSE(in().isFriend(2));
    EXPECT_TRUE(in().isFriend(3));  // dead or alive
    EXPECT_FALSE(in().isFriend(-1));
    EXPECT_FALSE(in().isFriend(4));
    a.w.teamOf[0] = -1;
    a.w.teamOf[1] = -1;
    for (int i = -1; i <= 4; ++i) EXPECT_FALSE(in().isFriend(i)) << i;
}

TEST_F(Actions, FlagsAreCachedPerTurnNumber) {
    EXPECT_EQ(in().flags(), 0);  // turn 0 of a fresh interface
    r().dtcrobot = true;
    EXPECT_EQ(in().flags(), 0);
    a.w.turnCounter = 1;
    r().cldmissile = true;
    EXPECT_EQ(in().flags(), 5);
    r().cldrobot = true;
    EXPECT_EQ(in().flags(), 5);
    a.w.turnCounter = 2;
    EXPECT_EQ(in().flags(), 7);
    r().dtcrobot = r().cldrobot = r().cldmissile = false;
    a.w.turnCounter = 3;
    EXPECT_EQ(in().flags(), 0);
}

TEST_F(Actions, FlagsSeenByTheProgramInItsTurn) {
    int32_t flags = -1;
    a.onCore(0, [&](RobotInterface& i) { flags = i.flags(); });
    a.put(1, 400, 300);  // in the beam
    r().cldmissile = true;
    a.w.turnCounter = 1;
    r().Core();
    EXPECT_EQ(flags, 5);
}

TEST_F(Actions, TellAudienceOncePerGame) {
    a.w.gamesLeft = 3;
    in().TellAudience(Value::text("hello"));
    in().TellAudience(Value::text("again"));
    EXPECT_EQ(a.platform.log, std::vector<std::string>{"Zero.0 says, \"hello\""});
    a.w.gamesLeft = 2;
    in().TellAudience(Value::text(std::string(300, 'x')));
    EXPECT_EQ(a.platform.log.back(), "Zero.0 says, \"" + std::string(256, 'x') + "\"");
    // "End match": gamesLeft 0. One that spoke may speak once more; one that never spoke cannot.
    a.w.gamesLeft = 0;
    in().TellAudience(Value::integer(7));
    a.rba(1).TellAudience(Value::integer(8));
    EXPECT_EQ(a.platform.log.back(), "Zero.0 says, \"7\"");
    EXPECT_EQ(a.platform.log.size(), 3u);
}

TEST_F(Actions, DebugprintShowsAndPausesUnlessMinimised) {
    in().debugprint(Value::text("x=1"));
    EXPECT_EQ(a.platform.statuses.back(), "Robot #0: \r\nx=1");
    EXPECT_EQ(a.platform.pauses, 1);
    a.platform.isMinimised = true;
    a.rba(1).debugprint(Value::text("y"));
    EXPECT_EQ(a.platform.statuses.size(), 1u);
    EXPECT_EQ(a.platform.pauses, 1);
}

TEST_F(Actions, StallSetsTheCounterUnchecked) {
    in().doStall(-4);
    EXPECT_EQ(r().stall, -4);
    in().doStall(3);
    EXPECT_EQ(r().stall, 3);
}
