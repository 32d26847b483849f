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
#include <iterator>
#include <string>
#include <vector>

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

// Every robot of the twins looks once, with the grid (filed afresh for the
// look) and without; both must find what the rule finds. Returns how many
// echoes there were.
int scanBoth(Twins& t, const std::string& where) {
    const IndexedTurn indexed(t.grid.w);
    EXPECT_TRUE(t.grid.w.grid->usable()) << where;
    int echoes = 0;
    for (int i = 0; i < t.grid.w.players(); ++i) {
        const Echo expected = referenceScan(t.plain.w, t.plain.robot(i));
        t.grid.robot(i).scan();
        t.plain.robot(i).scan();  // both keep what they found for the next look
        EXPECT_EQ(echo(t.grid.robot(i)), expected) << "grid: " << where << ", robot " << i;
        EXPECT_EQ(echo(t.plain.robot(i)), expected) << "full pass: " << where << ", robot " << i;
        if (echo(t.grid.robot(i)) != expected || echo(t.plain.robot(i)) != expected) return echoes;
        echoes += expected.dtcrobot;
    }
    return echoes;
}

TEST(Grid, RadarFindsTheEchoTheRuleGivesWithAndWithoutTheGrid) {
    int echoes = 0;
    for (uint64_t seed = 1; seed <= 300 && !::testing::Test::HasFailure(); ++seed) {
        Twins t;
        t.both([&](Arena& a) { populate(a, seed); });
        echoes += scanBoth(t, "seed " + std::to_string(seed));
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

// Long and tall arenas, whose beams cross many bands of cells, with robots
// standing where the grid is most easily wrong: exactly on the sides of
// cells of every size the grid uses (multiples of 32 arena units), a 16.16
// step to either side of them, along the walls and in the corners, and on
// the axes of a scanner whose beam runs along x, along y or diagonally.
TEST(Grid, BeamsAcrossManyCellsFindWhatTheRuleFinds) {
    struct Shape {
        int width, height;
    };
    const Shape shapes[] = {{4000, 300}, {300, 4000}, {2500, 2500}, {34, 5000}};
    int echoes = 0;
    for (const Shape& shape : shapes)
        for (int layout = 0; layout < 3; ++layout) {
            Twins t;
            t.both([&](Arena& a) {
                a.w.arenaWidth = shape.width;
                a.w.arenaHeight = shape.height;
                for (int i = 0; i < 60; ++i) a.add();
                a.beginGame();
                Dice d(uint64_t(layout) * 977 + uint64_t(shape.width));
                for (int i = 0; i < 60; ++i) {
                    Robot& r = a.robot(i);
                    // On a side of a 32-unit cell, a hair to either side of
                    // it, or anywhere; in the corners and along the walls.
                    auto coordinate = [&](int extent) -> int32_t {
                        const int sides = std::max(1, extent / 32);
                        const int32_t side = (d.below(sides + 1)) * 32 * 65536;
                        switch (d.below(layout == 0 ? 4 : 6)) {
                            case 0: return side;
                            case 1: return side - 1;
                            case 2: return side + 1;
                            case 3: return d.chance(50) ? 17 * 65536 : (extent - 17) * 65536;
                            default: return d.below(extent * 65536);
                        }
                    };
                    r.x = std::clamp(coordinate(shape.width), 0, shape.width * 65536);
                    r.y = std::clamp(coordinate(shape.height), 0, shape.height * 65536);
                    r.ax = r.x / 65536;
                    r.ay = r.y / 65536;
                    // Beams along the axes, the diagonals and anywhere.
                    const int aims[] = {0, 90, 180, 270, 45, 135, 225, 315};
                    r.radaraim = d.chance(70) ? aims[d.below(8)] + d.below(3) - 1 : d.below(360);
                    wrapAngle(r.radaraim);
                    a.rba(i).radararc = d.below(16);
                }
                // A few lined up on the first one's beam, near and far.
                for (int i = 1; i < 8; ++i) {
                    Robot& r = a.robot(i);
                    const Robot& s = a.robot(0);
                    const double rad = s.radaraim * 3.14159265358979323846 / 180, dist = 30.0 * i * i;
                    r.x = std::clamp(static_cast<int32_t>(s.x + std::lround(dist * std::sin(rad) * 65536)), 0,
                                     shape.width * 65536);
                    r.y = std::clamp(static_cast<int32_t>(s.y - std::lround(dist * std::cos(rad) * 65536)), 0,
                                     shape.height * 65536);
                    r.ax = r.x / 65536;
                    r.ay = r.y / 65536;
                }
            });
            echoes += scanBoth(t, std::to_string(shape.width) + " x " + std::to_string(shape.height) + ", layout " +
                                      std::to_string(layout));
            if (::testing::Test::HasFailure()) return;
        }
    EXPECT_GT(echoes, 100);
}

// The grid keeps its filing from one turn to the next: robots moved between
// turns (a new game's placement, a test's hand), a roster that grows and an
// area that changes must all be refiled before the radar looks.
TEST(Grid, RobotsMovedBetweenTurnsAreFoundWhereTheyStand) {
    Twins t;
    t.both([](Arena& a) {
        for (int i = 0; i < 40; ++i) a.add();
        a.beginGame();
        for (int i = 0; i < 40; ++i) a.put(i, 40 + 18 * i, 60 + 17 * (i % 7), 180);
    });
    scanBoth(t, "first filing");
    // Everyone moves to the other side of the arena and turns round.
    t.both([](Arena& a) {
        for (int i = 0; i < 40; ++i) a.put(i, 760 - 18 * i, 740 - 17 * (i % 7), 0);
    });
    scanBoth(t, "after moving");
    // A robot a hair across the side of its cell.
    t.both([](Arena& a) {
        a.robot(5).x = 64 * 65536 - 1;
        a.robot(5).y = 96 * 65536;
        a.put(6, 64, 300, 180);
    });
    scanBoth(t, "across a side");
    // A larger arena, and robots beyond the old one.
    t.both([](Arena& a) {
        a.w.arenaWidth = a.w.arenaHeight = 3000;
        for (int i = 0; i < 40; i += 3) a.put(i, 2900 - 40 * i, 2800, 0);
    });
    scanBoth(t, "larger arena");
    // A roster that grows.
    t.both([](Arena& a) {
        for (int i = 40; i < 50; ++i) a.put(a.add(), 2900 - 40 * (i - 40), 1500, 0);
        a.w.gameRobots = a.w.robotCount;
        for (int p = 0; p < a.w.robotCount; ++p) a.w.turnOrder[p] = p;
    });
    scanBoth(t, "more robots");
}

// Collision candidates: exactly the other robots within reach on both axes,
// in turn order, whatever cells they stand in.
TEST(Grid, CollisionCandidatesAreTheOthersWithinReachInTurnOrder) {
    Arena a;
    a.w.gridFrom = 0;
    struct Other {
        int dx, dy;
        bool within;
    };
    const Other others[] = {{0, 0, true},     {31, 0, true},    {-31, 31, true}, {32, 0, false},
                            {0, -32, false},  {31, -31, true},  {-32, 5, false}, {20, 31, true},
                            {5, 900, false},  {-31, -31, true}};
    const int centres[][2] = {{64, 64}, {63, 128}, {100, 100}, {17, 17}, {783, 783}, {128, 63}};
    for (const auto& centre : centres) {
        Arena arena;
        arena.w.gridFrom = 0;
        const int self = arena.add();
        for (size_t k = 0; k < std::size(others); ++k) arena.add();
        arena.beginGame();
        arena.put(self, centre[0], centre[1]);
        for (size_t k = 0; k < std::size(others); ++k)
            arena.put(static_cast<int>(k) + 1, centre[0] + others[k].dx, centre[1] + others[k].dy);
        // A turn order that is not the slot order.
        for (int p = 0; p < arena.w.robotCount; ++p) {
            arena.w.turnOrder[p] = (p * 7 + 3) % arena.w.robotCount;
            arena.robot(arena.w.turnOrder[p]).TIndex = p;
        }
        const IndexedTurn indexed(arena.w);
        ASSERT_TRUE(arena.w.grid->usable());
        std::array<int32_t, tableSize> out{};
        const int n = arena.w.grid->collisionCandidates(self, centre[0], centre[1], 31, out);
        std::vector<int32_t> expected;
        for (int p = 0; p < arena.w.robotCount; ++p) {
            const int slot = arena.w.turnOrder[p];
            if (slot != self && others[slot - 1].within) expected.push_back(p);
        }
        EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + n), expected)
            << "centre " << centre[0] << ", " << centre[1];
    }
}

// A target at the very edge of what the beam accepts, with the scanner at
// every offset across a cell: somewhere the beam's edge then runs close to
// the side of a cell, so a walk that is a fraction of a degree too narrow,
// or that ends a step too early, misses it.
TEST(Grid, TheBeamEdgeHoldsWhereverTheScannerStands) {
    const double distances[] = {45, 51, 52, 100, 101, 130, 200, 201, 260, 400, 401, 520, 1000, 1900};
    Arena a;
    a.w.gridFrom = 0;
    a.w.arenaWidth = a.w.arenaHeight = 4200;
    a.add();
    a.add();
    a.beginGame();
    Robot& s = a.robot(0);
    Robot& t = a.robot(1);
    int seen = 0;
    // Across a cell's width and along a band's length, on both axes.
    for (int across = 0; across < 32; ++across)
        for (int along = 0; along < 16; ++along)
            for (int radararc : {0, 15})
                for (int aim : {0, 90, 180, 270, 30, 315})
                    for (double d : distances) {
                        const double limit =
                            radararc * 5 + std::asin(17 / std::max(d, 18.0)) * 180 / 3.14159265358979323846 + 5;
                        const int off = static_cast<int>(std::floor(limit));
                        for (int side : {-1, 1}) {
                            s.x = 2100 * 65536 + across * 65536 + (across * along % 7) * 9001;
                            s.y = 2100 * 65536 + along * 8 * 65536 + (across % 5) * 7001;
                            s.ax = s.x / 65536;
                            s.ay = s.y / 65536;
                            s.radaraim = aim;
                            a.rba(0).radararc = radararc;
                            const double bearing = (aim * 10 + side * off) / 10.0 * 3.14159265358979323846 / 180;
                            t.x = static_cast<int32_t>(std::lround(s.x + d * std::sin(bearing) * 65536));
                            t.y = static_cast<int32_t>(std::lround(s.y - d * std::cos(bearing) * 65536));
                            t.ax = t.x / 65536;
                            t.ay = t.y / 65536;
                            const Echo expected = referenceScan(a.w, s);
                            const IndexedTurn indexed(a.w);
                            s.scan();
                            ASSERT_EQ(echo(s), expected) << "across " << across << ", along " << along << ", arc "
                                                         << radararc << ", aim " << aim << ", distance " << d
                                                         << ", side " << side;
                            seen += expected.dtcrobot;
                        }
                    }
    EXPECT_GT(seen, 100000);  // nearly every target is just inside the beam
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
