// One turn of one robot: upkeep, radar, the program's Core, steering,
// movement, walls, collisions and redraw.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/numeric.h"
#include "engine/match_log.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_grid.h"
#include "robot/robot_interface.h"

namespace gorvik {

namespace {

constexpr int32_t radius = 17;

// Keeps one axis of the robot inside the walls; `a` is the integer
// coordinate, `f` the 16.16 one, `extent` the arena's size on that axis.
void wall(Robot& r, int32_t& a, int32_t& f, int32_t extent) {
    if (a < radius) {
        r.shields += a - radius;
        r.energyshield();
        r.speed /= 2;
        a = radius;
        f = radius * 65536 + 32767;
    } else if (a > extent - radius) {
        r.shields -= static_cast<double>(a) - (static_cast<double>(extent) - radius);
        r.energyshield();
        r.speed /= 2;
        a = extent - radius;
        f = clampToInt32(int64_t{a} * 65536 + 32767);
    }
}

}  // namespace

void Robot::Core() {
    if (dead) return;
    energyshield();
    if (!(energy > 0)) {
        die();
        return;
    }
    if (w.robotsLeft == 1 && w.players() > 1) {
        kill();
        return;
    }

    // Upkeep.
    if (!w.ruleNoRecharge) energy += 1;
    if (gunheat > 0) {
        gunheat = toInt32(gunheat - 1 - std::fabs(speed) / 20);
        if (gunheat < 0) gunheat = 0;
    }
    if (!(shields > 0)) energy -= 1;
    if (energy > 10000) energy = 10000;
    if (w.ruleNoShields) shields = 0;

    RobotInterface& in = *interface;
    if (stall > 0) {
        speed *= 0.9;
        --stall;
        if (!w.ruleNoRecharge) energy += 1;
    } else {
        scan();
        run("Core");
        if (w.quit || dead) return;  // the program may end the game under us
        speed *= 0.9;
        const double dv = std::clamp(in.desiredspeed - speed, -1.0, 1.0);
        energy -= std::fabs(dv);
        speed += dv;
        const int32_t bt = std::clamp(in.bodyturn, -5, 5);
        bodyaim += bt;
        gunaim += bt;
        radaraim += bt;
        energy -= std::abs(bt) / 20.0;
        if (w.ruleForceLockAll) {
            gunaim = bodyaim;
            radaraim = bodyaim;
        } else {
            const int32_t gt = std::clamp(in.gunturn, -10, 10);
            gunaim += gt;
            radaraim += gt;
            energy -= std::abs(gt) / 100.0;
            const int32_t rt = std::clamp(in.radarturn, -15, 15);
            radaraim += rt;
            energy -= std::abs(rt) / 150.0;
        }
    }
    wrapAngle(bodyaim);
    wrapAngle(gunaim);
    wrapAngle(radaraim);

    // Movement in 16.16.
    x = clampToInt32(roundHalfEven(x + w.sinTable[bodyaim] * speed));
    y = clampToInt32(roundHalfEven(y - w.cosTable[bodyaim] * speed));
    ax = x / 65536;
    ay = y / 65536;
    wall(*this, ax, x, w.arenaWidth);
    wall(*this, ay, y, w.arenaHeight);
    w.grid->moved(Index, x, y, ax, ay);

    cldrobot = dtcrobot = cldmissile = false;
    collide();
    w.watchers.each([this](MatchWatcher& m) { m.robotMoved(*this); });
}

namespace {

// A robot further off the beam than this can never be accepted: the limit is
// at most 75 + 70.8 + 5 tenths of a degree (widest beam, nearest target), so
// 20 degrees leaves a wide margin for the rounding of the bearing.
constexpr double cos20Squared = 0.88302222155948906;  // cos(20 degrees) squared

// From 51 units on, a robot's width asin(17 / d) is at most asin(17 / 51)
// degrees (counted as tenths, like the beam), and less the further it is:
// the beam takes a robot at most arc + asin(17 / D) + 5 tenths off its
// bearing when it is D units or more away. cos(that + half a degree)
// squared, for beams of a * 5 tenths and robots from 51, 100, 200 and 400
// units on; the half degree is room for the rounding of the bearing and of
// the tables.
constexpr double tierUnits[4] = {51, 100, 200, 400};
double widthDegrees(double d) { return std::asin(17 / d) * 180 / std::numbers::pi; }
struct FarLimits {
    double c[16][4];
    FarLimits() {
        for (int a = 0; a < 16; ++a)
            for (int t = 0; t < 4; ++t) {
                const double deg = (a * 5 + widthDegrees(tierUnits[t]) + 5) / 10 + 0.5;
                const double cs = std::cos(deg * std::numbers::pi / 180);
                c[a][t] = cs * cs * 4294967296.0;
            }
    }
};
const FarLimits farLimits;
double squared16(double units) { return units * 65536 * units * 65536; }
const double tierSquared[4] = {squared16(51), squared16(100), squared16(200), squared16(400)};

// The beam the grid walks for each radar arc: every robot nearer than 51
// units (which the quick test above takes within 20 degrees), then from 51,
// 100, 200 and 400 units on every robot the beam can accept from there: at
// most arc + asin(17 / D) + 5 tenths of a degree off, a quarter of a degree
// more for the rounding of the bearing and of the tables.
struct BeamSteps {
    static constexpr int count = 5;
    RobotGrid::BeamStep of[16][count];
    BeamSteps() {
        for (int a = 0; a < 16; ++a) {
            of[a][0] = {0, std::cos(20 * std::numbers::pi / 180), std::sin(20 * std::numbers::pi / 180)};
            for (int t = 0; t < 4; ++t) {
                const double deg = (a * 5 + widthDegrees(tierUnits[t]) + 5) / 10 + 0.25;
                const double rad = deg * std::numbers::pi / 180;
                of[a][t + 1] = {tierUnits[t], std::cos(rad), std::sin(rad)};
            }
        }
    }
};
const BeamSteps beamSteps;

// The exact test of the beam for a robot that passed the quick one: the
// nearest echo wins, on equal gaps the lower slot (as a pass over the slots
// in order finds it).
struct Echo {
    Robot& self;
    int32_t arc;
    int found = -1;

    [[gnu::noinline]] void judge(int i, const Robot& o, double dx, double dy) {
        World& w = self.w;
        // The distance first: a robot that cannot be nearer than the echo
        // found so far needs no bearing.
        double d = robotDistance(w, i, self.Index);
        if (d < 18) d = 18;
        const double gap = roundHalfEven(d - 34);
        if (!(gap < self.scandist || (gap == self.scandist && found > i))) return;
        const double a = vectorAngle(dx, dy);
        const int32_t off = std::abs(angleDiff(self.radaraim * 10, toInt32(a * 10)));
        if (off >= 600) return;
        // The robot's width asin(17 / d) lies between 17 / d and pi / 2 *
        // 17 / d radians: only a bearing between the two bounds (with room
        // for rounding) needs the arcsine to decide.
        const double past = off - arc - 5, v = 17 / d;
        if (past > v * 90 * (1 + 1e-9)) return;
        if (past > v * (180 / std::numbers::pi) * (1 - 1e-9)) {
            const double wdeg = arcSin(v) * 180 / std::numbers::pi;
            if (!(off <= arc + std::fabs(wdeg) + 5)) return;
        }
        found = i;
        self.scandist = gap;
        self.dtcrobot = true;
        self.dtcenergy = o.energy;
        self.dtcid = i;
        self.dtcx = o.x / 65536.0;
        self.dtcy = o.y / 65536.0;
    }
};

}  // namespace

void Robot::scan() {
    scandist = 1000000;
    const int32_t radararc = std::clamp(interface ? interface->radararc : 0, 0, 15);
    Echo echo{*this, radararc * 5};
    // The radar direction, x 65536, for the quick bearing test below.
    const double ux = w.sinTable[wrappedAngle(radaraim)], uy = -static_cast<double>(w.cosTable[wrappedAngle(radaraim)]);
    const double nearLimit = cos20Squared * 4294967296.0;
    const double* farLimit = farLimits.c[radararc];
    const double px = x, py = y;
    const int n = w.players();
    const std::unique_ptr<Robot>* robots = w.robots.data();
    const int32_t self = Index;
    // The robots that passed the quick test, for the exact one.
    std::array<int32_t, tableSize> passed;
    std::size_t count = 0;
    // The constants by value, so that they stay in registers while the grid
    // walks its cells.
    auto look = [robots, self, px, py, ux, uy, nearLimit, farLimit, &passed, &count](int i) {
        const Robot& o = *robots[i];
        const double dx = static_cast<double>(o.x) - px, dy = static_cast<double>(o.y) - py;
        // Quick test without the arctangent: a robot behind the radar or more
        // than 20 degrees off it (a few degrees for a far one) is outside the
        // beam whatever the exact bearing. (A robot on the very same point has
        // no direction; it takes the exact test.) Only robots that the exact
        // test would reject are skipped. Evaluated without branches: nearly
        // every robot fails it, at random.
        const double dot = dx * ux + dy * uy, len = dx * dx + dy * dy;
        const int tier = (len >= tierSquared[1]) + (len >= tierSquared[2]) + (len >= tierSquared[3]);
        const double limit = len < tierSquared[0] ? nearLimit : farLimit[tier];
        const bool inCone = (dot > 0) & (dot * dot >= limit * len);
        if (!(inCone | (len == 0)) || o.dead || i == self) return;
        passed[count++] = i;
    };
    // The exact test, for the robots that passed the quick one (which the
    // echo takes in any order: the nearest wins, the lower slot on a tie).
    auto settle = [&] {
        for (std::size_t c = 0; c < count; ++c) {
            const int i = passed[c];
            const Robot& o = *robots[i];
            echo.judge(i, o, static_cast<double>(o.x) - px, static_cast<double>(o.y) - py);
        }
        count = 0;
    };
    if (w.grid->usable()) {
        // The grid hands out every robot the beam can accept. A robot whose
        // gap would round above the nearest echo so far cannot replace it.
        w.grid->forRadar(x, y, ux, uy, beamSteps.of[radararc], BeamSteps::count, scandist, 35.0, look, settle);
    } else {
        for (int i = 0; i < n; ++i) look(i);
        settle();
    }
}

namespace {

// Damage of a collision to robot r, whose cldaim has just been set.
void collisionDamage(const World& w, Robot& r, double impact) {
    if (!w.ruleFrontArmor || std::abs(angleDiff(r.cldaim * 10, r.bodyaim * 10)) > 450) r.shields -= impact;
    r.energyshield();
}

}  // namespace

namespace {

// Robot `self` has run into robot `o`.
[[gnu::noinline]] void bump(Robot& self, Robot& o) {
    World& w = self.w;
    int32_t &x = self.x, &y = self.y;
    const int32_t ax = self.ax, ay = self.ay;
    // Push both apart to 36 units about their midpoint.
    const double mx = (static_cast<double>(o.x) + x) / 2, my = (static_cast<double>(o.y) + y) / 2;
    double ddx = static_cast<double>(o.x) - x, ddy = static_cast<double>(o.y) - y;
    if (ddx == 0 && ddy == 0) {
        // Same exact point: push along my heading (any direction will do,
        // this one keeps the outcome determined).
        const double h = self.bodyaim * std::numbers::pi / 180;
        const double half = 2359296.0 / 2;
        o.x = clampToInt32(roundHalfEven(mx + std::sin(h) * half));
        o.y = clampToInt32(roundHalfEven(my - std::cos(h) * half));
        x = clampToInt32(roundHalfEven(mx - std::sin(h) * half));
        y = clampToInt32(roundHalfEven(my + std::cos(h) * half));
    } else {
        const double f = 2359296.0 / std::sqrt(ddx * ddx + ddy * ddy);
        o.x = clampToInt32(roundHalfEven(o.x * f - (f - 1) * mx));
        o.y = clampToInt32(roundHalfEven(o.y * f - (f - 1) * my));
        x = clampToInt32(roundHalfEven(x * f - (f - 1) * mx));
        y = clampToInt32(roundHalfEven(y * f - (f - 1) * my));
    }
    w.grid->moved(o.Index, o.x, o.y, o.ax, o.ay);
    w.grid->moved(self.Index, x, y, ax, ay);

    const double rvx = w.sinTable[self.bodyaim] * self.speed - w.sinTable[o.bodyaim] * o.speed;
    const double rvy = w.cosTable[self.bodyaim] * self.speed - w.cosTable[o.bodyaim] * o.speed;
    const double impact = std::sqrt(rvx * rvx + rvy * rvy) / 32768;

    o.cldid = self.Index;
    o.cldrobot = true;
    o.cldaim = toInt32(vectorAngle(static_cast<double>(x) - o.x, static_cast<double>(y) - o.y));
    collisionDamage(w, o, impact);
    o.speed = std::clamp((o.interface->desiredspeed + o.speed) / 2, -10.0, 10.0);

    self.cldid = o.Index;
    self.cldrobot = true;
    self.cldaim = toInt32(vectorAngle(static_cast<double>(o.x) - x, static_cast<double>(o.y) - y));
    collisionDamage(w, self, impact);

    self.cldenergy = o.energy;
    o.cldenergy = self.energy;
    self.speed = std::clamp((self.interface->desiredspeed + self.speed) / 2, -10.0, 10.0);
}

}  // namespace

void Robot::collide() {
    // The robots within reach, in turn order: from the grid, or every robot.
    // (The pushes move x and y only: ax and ay, which decide the reach, stay
    // as they are for the whole pass.)
    auto meet = [this](Robot& o) {
        // Nearly every robot is out of reach: the position is looked at first,
        // and a robot 32 units off on either axis is out of it whatever the other.
        const int64_t ex = int64_t{o.ax} - ax, ey = int64_t{o.ay} - ay;
        if ((static_cast<uint64_t>(ex + 31) > 62) | (static_cast<uint64_t>(ey + 31) > 62)) return;
        if (ex * ex + ey * ey >= 1024) return;
        if (o.dead || !(o.energy > 0) || &o == this) return;
        bump(*this, o);
    };
    if (w.grid->usable()) {
        std::array<int32_t, tableSize> order;
        const int n = w.grid->collisionCandidates(Index, ax, ay, 31, order);
        for (int k = 0; k < n; ++k) meet(*w.robots[w.turnOrder[order[k]]]);
    } else {
        const int n = w.players();
        for (int p = 0; p < n; ++p) meet(*w.robots[w.turnOrder[p]]);
    }
}

void Robot::die() {
    const int n = w.players();
    if (n > 2) {
        if (cldid >= 0 && cldid != Index && cldid < tableSize && w.robots[cldid]) {
            Robot& k = *w.robots[cldid];
            if (!k.dead) {
                const int32_t team = w.teamOf[Index];
                const int sign = (team >= 0 && w.teamOf[cldid] == team) ? -1 : 1;
                writeLog(w, k.name() + (sign < 0 ? " killed his team mate " : " killed ") + name() + ".");
                if (w.scoringMode == 0) k.score += sign * (n - 1);
                else if (w.scoringMode == 2) k.score += sign;
            }
        } else if (cldid == Index) {
            writeLog(w, name() + " committed suicide.");
        }
    }
    kill();
}

}  // namespace gorvik
