#include "robot/robot.h"

#include <cmath>

#include "base/numeric.h"
#include "engine/match_log.h"
#include "engine/missiles.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot_interface.h"
#include "scripting/script_host.h"

namespace gorvik {

Robot::Robot(World& world) : w(world) {}
Robot::~Robot() = default;

const std::string& Robot::name() const {
    static const std::string none;
    return interface ? interface->displayName : none;
}

bool Robot::run(std::string_view routine) {
    if (!sc) return false;
    Value result;
    return sc->run(routine, {}, result);
}

double Robot::nearest() const {
    double best = 1000000.0;
    for (int p = 0; p < TIndex; ++p) {
        const double d = robotDistance(w, w.turnOrder[p], Index);
        if (d < best) best = d;
    }
    return best;
}

int32_t Robot::nearestx() const {
    int32_t best = 1000000;
    for (int p = 0; p < TIndex; ++p) {
        const int32_t d = std::abs(w.robots[w.turnOrder[p]]->ax - ax);
        if (d < best) best = d;
    }
    return best;
}

void Robot::energyshield() {
    if (shields < 0) {
        energy += shields;
        shields = 0;
    }
}

void Robot::reset() {
    cldenergy = 0;
    dtcenergy = 0;
    scandist = 0;
    cldid = Index;
    dead = cldrobot = cldmissile = dtcrobot = false;
    bodyaim = gunaim = radaraim = 0;
    cldaim = 0;
    dtcid = -1;
    gunheat = 0;
    energy = 1000;
    if (!w.ruleNoShields) shields = 1000;
    speed = 0;
    stall = 0;
    if (interface) interface->bodyturn = interface->desiredspeed = interface->gunturn = interface->radarturn = 0;

    // Placement: clear of the robots placed before this one in this game,
    // giving up a unit of clearance per attempt.
    const int64_t W = w.arenaWidth, H = w.arenaHeight;
    const int n = w.players() > 0 ? w.players() : 1;
    int64_t d = static_cast<int64_t>(roundHalfEven(2.0 * std::sqrt(static_cast<double>(H * W) / n)));
    if (d < 40) d = 40;
    // nearest() is 1000000 for the first robot placed; a larger clearance on
    // a huge arena would make even that robot try for billions of attempts.
    if (d > 1000000) d = 1000000;
    for (;;) {
        if (d == 34) {
            if (w.platform) {
                w.platform->messageBox("Cannot fit robot #" + std::to_string(TIndex) + " into this tiny arena.", "");
                w.platform->endProgram();
            }
            w.quit = true;
            return;
        }
        if (d > 34) --d;
        const int m = static_cast<int>(roundHalfEven(std::sqrt(d / 8.0)));
        int32_t bestAx = 0, bestGap = -1;
        for (int c = 0; c <= m; ++c) {
            ax = clampToInt32(roundHalfEven(w.rng.next() * static_cast<double>(W - 34) + 17));
            const int32_t gap = nearestx();
            if (gap > bestGap) {
                bestGap = gap;
                bestAx = ax;
            }
        }
        ax = bestAx;
        ay = clampToInt32(roundHalfEven(w.rng.next() * static_cast<double>(H - 34) + 17));
        x = clampToInt32(int64_t{ax} * 65536);
        y = clampToInt32(int64_t{ay} * 65536);
        if (nearest() > static_cast<double>(d)) return;
    }
}

void Robot::Init() {
    reset();
    if (w.quit) return;
    run("Init");
}

void Robot::kill() {
    // Dead before the last words: the log line may yield to the event queue,
    // and a kill from there must not count this robot twice.
    if (dead) return;
    dead = true;
    if (w.robotsLeft == 1) writeLog(w, name() + " won this game.");
    energy = 0;
    w.watchers.each([this](MatchWatcher& m) { m.robotDied(*this); });
    const int n = w.players(), r = w.robotsLeft;
    if (n == 2) {
        score += 2 - r;
    } else if (w.scoringMode == 0) {
        score += 2 * (n - r);
    } else if (w.scoringMode == 1) {
        score += n - r;
    }
    --w.robotsLeft;
    run("Dead");
    spreadEnergy(w, x, y, 250.0);
}

}  // namespace gorvik
