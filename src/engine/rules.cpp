#include "engine/rules.h"

#include "base/numeric.h"
#include "engine/match.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"

namespace gorvik {

namespace {

// Removes the survivors of the game, weakest first. Bounded: a roster that
// somehow counts more survivors than it has live robots cannot spin here.
void removeSurvivors(World& w) {
    for (int k = 0; k <= tableSize && w.robotsLeft > 0 && !w.quit; ++k) removeWeakest(w);
}

void noMatch(World& w, const char* text) {
    if (w.platform) w.platform->messageBox(text, "");
}

int rosterSize(const World& w) { return w.robotCount < tableSize ? w.robotCount : tableSize; }

}  // namespace

void endGame(World& w) {
    if (w.gamesLeft > 0) removeSurvivors(w);
    else noMatch(w, "No match is running, and therefore there is no game to eng");
}

void endMatch(World& w) {
    if (w.gamesLeft > 0) {
        w.gamesLeft = 0;
        removeSurvivors(w);
    } else {
        noMatch(w, "No match is running");
    }
}

int nearestRobot(const World& w, double x, double y) {
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < rosterSize(w); ++i) {
        const Robot* r = w.robots[i].get();
        if (!r || r->dead) continue;
        const double dx = r->ax - x, dy = r->ay - y;
        const double d = roundHalfEven(dx * dx + dy * dy);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

void trackAt(World& w, double x, double y, bool rightButton) {
    if (rightButton) {
        w.trackedRobot = 0;
        return;
    }
    const int best = nearestRobot(w, x, y);
    w.trackedRobot = best < 0 ? 1 : best + 1;
}

int32_t rankOf(const World& w, int slot) {
    if (slot < 0 || slot >= tableSize || !w.robots[slot]) return 0;
    const int32_t score = w.robots[slot]->score;
    int32_t rank = 1;
    for (int i = 0; i < rosterSize(w); ++i)
        if (w.robots[i] && w.robots[i]->score > score) ++rank;
    return rank;
}

}  // namespace gorvik
