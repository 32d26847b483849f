// The spatial grid must change nothing: radar echoes, collisions, whole
// turns and whole recorded matches come out the same with the grid as with
// passes over every robot, on many seeded worlds built to be awkward
// (crowds, robots on the same point, equal gaps, arenas resized under the
// robots, beams of every width).
#include "robot/robot_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/match.h"
#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// A small generator of our own, so the worlds are the same everywhere.
struct Dice {
    uint64_t s;
    explicit Dice(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

// Two arenas with the same robots: one with the grid, one without.
struct Twins {
    Arena grid, plain;
    Twins() {
        grid.w.gridFrom = 0;  // whatever the roster
        plain.w.gridFrom = World::gridNever;
    }
    template <class F>
    void both(F f) {
        f(grid);
        f(plain);
    }
};

// Robots of a seeded world: some on a coarse lattice (equal distances, so
// equal gaps), some in tight clusters or on the very same point, some
// anywhere; beams of every width, some out of range; a few dead.
void populate(Arena& a, uint64_t seed) {
    Dice d(seed);
    const int size = 100 + d.below(1500);
    a.w.arenaWidth = size;
    a.w.arenaHeight = d.chance(50) ? size : 100 + d.below(1500);
    const int robots = 2 + d.below(tableSize - 1);
    for (int i = 0; i < robots; ++i) a.add();
    a.beginGame();
    int32_t lastX = 0, lastY = 0;
    for (int i = 0; i < robots; ++i) {
        Robot& r = a.robot(i);
        const int kind = d.below(4);
        if (kind == 0) {
            a.put(i, 17 + 20 * d.below(std::max(1, (a.w.arenaWidth - 34) / 20)),
                  17 + 20 * d.below(std::max(1, (a.w.arenaHeight - 34) / 20)));
        } else if (kind == 1 && i > 0) {
            r.x = lastX + (d.below(2001) - 1000) * 2048;  // within about 30 units
            r.y = lastY + (d.below(2001) - 1000) * 2048;
        } else if (kind == 2 && i > 0) {
            r.x = lastX;
            r.y = lastY;
        } else {
            r.x = d.below(a.w.arenaWidth * 65536);
            r.y = d.below(a.w.arenaHeight * 65536);
        }
        if (kind != 0) {
            r.ax = r.x / 65536;
            r.ay = r.y / 65536;
        }
        lastX = r.x;
        lastY = r.y;
        r.bodyaim = d.below(360);
        r.gunaim = d.below(360);
        r.radaraim = d.below(360);
        r.energy = 1 + d.below(10000);
        r.dead = d.chance(10);
        a.rba(i).radararc = d.chance(10) ? d.below(40) - 10 : d.below(16);
    }
}

struct Echo {
    bool dtcrobot;
    int32_t dtcid;
    double scandist, dtcenergy, dtcx, dtcy;
    bool operator==(const Echo&) const = default;
};

Echo echo(const Robot& r) { return {r.dtcrobot, r.dtcid, r.scandist, r.dtcenergy, r.dtcx, r.dtcy}; }

std::ostream& operator<<(std::ostream& o, const Echo& e) {
    return o << (e.dtcrobot ? "echo from " : "nothing, ") << e.dtcid << " at " << e.scandist;
}

// The radar as the rule states it, one robot after another in slot order,
// with no shortcut of any kind.
Echo referenceScan(const World& w, const Robot& self) {
    Echo e = echo(self);
    e.scandist = 1000000;
    const int32_t arc = std::clamp(self.interface->radararc, 0, 15) * 5;
    for (int i = 0; i < w.players(); ++i) {
        const Robot& o = *w.robots[i];
        if (o.dead || i == self.Index) continue;
        const double a = vectorAngle(static_cast<double>(o.x) - self.x, static_cast<double>(o.y) - self.y);
        const int32_t off = std::abs(angleDiff(self.radaraim * 10, toInt32(a * 10)));
        if (off >= 600) continue;
        double d = robotDistance(w, i, self.Index);
        if (d < 18) d = 18;
        const double wdeg = arcSin(17 / d) * 180 / 3.14159265358979323846;
        if (!(off <= arc + std::fabs(wdeg) + 5)) continue;
        const double gap = roundHalfEven(d - 34);
        if (gap < e.scandist) e = {true, i, gap, o.energy, o.x / 65536.0, o.y / 65536.0};
    }
    return e;
}

TEST(Grid, RadarFindsTheEchoTheRuleGivesWithAndWithoutTheGrid) {
    int echoes = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        Twins t;
        t.both([&](Arena& a) { populate(a, seed); });
        const IndexedTurn indexed(t.grid.w);
        ASSERT_TRUE(t.grid.w.grid->usable());
        for (int i = 0; i < t.grid.w.robotCount; ++i) {
            const Echo expected = referenceScan(t.plain.w, t.plain.robot(i));
            t.grid.robot(i).scan();
            t.plain.robot(i).scan();
            ASSERT_EQ(echo(t.grid.robot(i)), expected) << "grid: seed " << seed << ", robot " << i;
            ASSERT_EQ(echo(t.plain.robot(i)), expected) << "full pass: seed " << seed << ", robot " << i;
            echoes += expected.dtcrobot;
        }
    }
    EXPECT_GT(echoes, 1000);  // the worlds do give the radar something to find
}

TEST(Grid, TheBeamEdgeHoldsAtEveryDistance) {
    // A target just inside and just outside the beam's edge, at distances
    // around the steps where the quick bearing test changes its limit.
    const double distances[] = {20, 50.5, 51, 51.5, 99.9, 100, 100.1, 199.9, 200, 200.1, 399.9, 400, 400.1, 1500};
    for (bool grid : {false, true})
        for (int radararc : {0, 1, 7, 15})
            for (double d : distances)
                for (int aim : {0, 37, 90, 135, 222, 300}) {
                    const double limit = radararc * 5 + std::asin(17 / std::max(d, 18.0)) * 180 / 3.14159265358979323846 + 5;
                    for (int side : {-1, 1})
                        for (int past : {0, 1}) {
                            const int off = static_cast<int>(std::floor(limit)) + past;
                            Arena a;
                            a.w.gridFrom = grid ? 0 : World::gridNever;
                            a.w.arenaWidth = a.w.arenaHeight = 4000;
                            a.add();
                            a.add();
                            a.beginGame();
                            a.put(0, 2000, 2000, aim);
                            a.rba(0).radararc = radararc;
                            const double bearing = (aim * 10 + side * off) / 10.0 * 3.14159265358979323846 / 180;
                            Robot& t = a.robot(1);
                            t.x = static_cast<int32_t>(std::lround((2000 + d * std::sin(bearing)) * 65536));
                            t.y = static_cast<int32_t>(std::lround((2000 - d * std::cos(bearing)) * 65536));
                            t.ax = t.x / 65536;
                            t.ay = t.y / 65536;
                            const IndexedTurn indexed(a.w);
                            a.robot(0).scan();
                            EXPECT_EQ(a.robot(0).dtcrobot, past == 0)
                                << "grid " << grid << ", arc " << radararc << ", distance " << d << ", aim " << aim
                                << ", off " << side * off;
                        }
                }
}

// Programs that drive, turn and sweep their radar by a fixed pattern of
// their slot and the turn, fire at what they see and now and then stop.
void giveWanderers(Arena& a) {
    for (int i = 0; i < a.w.robotCount; ++i) {
        a.onCore(i, [i](RobotInterface& in) {
            const int t = in.w.turnCounter;
            const uint64_t h = (uint64_t(i) * 2654435761u) ^ (uint64_t(t / 7) * 40503u);
            in.desiredspeed = static_cast<int32_t>(h % 21) - 8;
            in.bodyturn = static_cast<int32_t>((h >> 5) % 11) - 5;
            in.radarturn = static_cast<int32_t>((h >> 9) % 31) - 15;
            in.radararc = static_cast<int32_t>((h >> 13) % 16);
            if (in.robot->dtcrobot && (h >> 17) % 3 == 0) in.fire(5, in.robot->scandist);
        });
    }
}

// Everything a turn can change in a robot.
std::vector<double> state(Arena& a) {
    std::vector<double> s;
    for (int i = 0; i < a.w.robotCount; ++i) {
        const Robot& r = a.robot(i);
        s.insert(s.end(), {double(r.x), double(r.y), double(r.ax), double(r.ay), r.energy, r.shields, r.speed,
                           double(r.bodyaim), double(r.radaraim), double(r.dead), double(r.score), double(r.cldid),
                           double(r.cldaim), r.cldenergy, double(r.cldrobot), double(r.dtcrobot), double(r.dtcid),
                           r.scandist, r.dtcx, r.dtcy});
    }
    s.push_back(a.w.robotsLeft);
    return s;
}

TEST(Grid, WholeTurnsOfCrowdsComeOutTheSame) {
    int collisions = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        Twins t;
        t.both([&](Arena& a) {
            Dice d(seed);
            a.w.arenaWidth = 150 + d.below(500);
            a.w.arenaHeight = 150 + d.below(500);
            const int robots = 10 + d.below(tableSize - 10);
            for (int i = 0; i < robots; ++i) a.add();
            a.beginGame();
            for (int i = 0; i < robots; ++i)
                a.put(i, 17 + d.below(a.w.arenaWidth - 34), 17 + d.below(a.w.arenaHeight - 34), d.below(360));
            giveWanderers(a);
        });
        for (int turn = 0; turn < 150 && t.plain.w.robotsLeft > 1; ++turn) {
            if (turn == 70) {
                // Resized under the robots (a remote ARENA command): some
                // now stand outside, and the walls take them back.
                t.both([](Arena& a) { a.w.arenaWidth = a.w.arenaHeight = 120; });
            }
            t.both([](Arena& a) { runTurn(a.w); });
            ASSERT_EQ(state(t.grid), state(t.plain)) << "seed " << seed << ", turn " << turn;
            for (int i = 0; i < t.plain.w.robotCount; ++i) collisions += t.plain.robot(i).cldrobot;
        }
    }
    EXPECT_GT(collisions, 100);  // the crowds do collide
}

// A whole match of fighters, recorded, with and without the grid.
std::string recordedMatch(bool grid, std::string& log) {
    Arena a;
    TempFolder dir;
    a.w.gridFrom = grid ? 0 : World::gridNever;
    a.w.folder = dir.str();
    a.w.gameCount = 2;
    a.w.logMatch = true;
    a.w.recordMatch = true;
    a.w.arenaWidth = 700;
    a.w.arenaHeight = 600;
    for (int i = 0; i < 50; ++i) a.add("Bot" + std::to_string(i), i % 4 == 3 ? 2 : -1);
    giveWanderers(a);
    startMatch(a.w);
    for (const auto& box : a.platform.boxes) ADD_FAILURE() << box.text;  // the robots fit
    log = readWholeFile(dir.file("gorvik.log"));
    return readWholeFile(dir.file("untitled.rec"));
}

TEST(Grid, RecordedMatchesAreTheSameByteForByte) {
    std::string gridLog, plainLog;
    const std::string withGrid = recordedMatch(true, gridLog);
    const std::string without = recordedMatch(false, plainLog);
    ASSERT_GT(without.size(), 10000u);
    EXPECT_TRUE(withGrid == without) << "the recordings differ";
    EXPECT_EQ(gridLog, plainLog);
    EXPECT_NE(plainLog.find("killed"), std::string::npos);  // robots fought it out
}

TEST(Grid, APositionOutsideItsAreaSwitchesItOffForTheTurn) {
    Arena a;
    a.w.gridFrom = 0;
    for (int i = 0; i < 3; ++i) a.put(a.add(), 100 + 50 * i, 100);
    a.beginGame();
    IndexedTurn indexed(a.w);
    ASSERT_TRUE(a.w.grid->usable());
    a.robot(1).x = 5000 * 65536;  // far beyond the arena it was built for
    a.w.grid->moved(a.robot(1));
    EXPECT_FALSE(a.w.grid->usable());
}

}  // namespace
