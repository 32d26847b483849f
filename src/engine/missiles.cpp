#include "engine/missiles.h"

#include <cmath>

#include "base/numeric.h"
#include "engine/match_watcher.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"

namespace gorvik {

void compactMissiles(World& w) {
    int kept = 0;
    for (int i = 0; i < w.missileCount; ++i) {
        const Missile& m = w.missiles[i];
        if (m.energy > 0) w.missiles[kept++] = m;
        else w.watchers.each([&m](MatchWatcher& l) { l.missileGone(m); });
    }
    w.missileCount = kept;
}

void checkBlasts(World& w) {
    const int count = w.missileCount;
    for (int i = 0; i < count && !w.quit; ++i) {
        Missile& m = w.missiles[i];
        if (!(m.energy > 0)) continue;
        for (int j = 0; j < w.players(); ++j) {
            const Robot& r = *w.robots[j];
            if (r.Index == m.owner) continue;
            // 64-bit: the difference of two 16.16 values can exceed 32 bits.
            const int64_t dx = (int64_t{m.x} - r.x) / 65536;
            const int64_t dy = (int64_t{m.y} - r.y) / 65536;
            if (!(std::sqrt(static_cast<double>(dx * dx + dy * dy)) < m.fuseRange)) continue;
            for (int k = 0; k < w.players(); ++k) {
                Robot& t = *w.robots[k];
                if (t.dead) continue;
                const int64_t kx = (int64_t{m.x} - t.x) / 65536;
                const int64_t ky = (int64_t{m.y} - t.y) / 65536;
                int64_t d2 = kx * kx + ky * ky;
                if (d2 < 289) d2 = 289;
                const double damage = m.energy * 289.0 / static_cast<double>(d2);
                if (damage > 1.0) {
                    t.cldid = m.owner;
                    t.cldenergy = damage;
                    t.cldmissile = true;
                    t.shields -= damage;
                    t.energyshield();
                }
            }
            m.energy = 0;
            if (w.platform)
                for (int y = 0; y < 11; ++y) w.platform->yield();
            w.watchers.each([&m](MatchWatcher& l) { l.blast(m.ax, m.ay); });
            break;
        }
    }
}

void moveMissiles(World& w) {
    compactMissiles(w);
    checkBlasts(w);
    compactMissiles(w);
    for (int i = 0; i < w.missileCount; ++i) {
        Missile& m = w.missiles[i];
        const int32_t fromX = m.ax, fromY = m.ay;
        m.x = clampToInt32(int64_t{m.x} + int64_t{w.sinTable[m.angle]} * 15);
        m.y = clampToInt32(int64_t{m.y} - int64_t{w.cosTable[m.angle]} * 15);
        m.ax = m.x / 65536;
        m.ay = m.y / 65536;
        if (m.ax < 0 || m.ay < 0 || m.ax > w.arenaWidth || m.ay > w.arenaHeight) m.energy = 0;
        w.watchers.each([&](MatchWatcher& l) { l.missileMoved(m, fromX, fromY); });
        m.energy -= 0.5;
    }
    checkBlasts(w);
}

void spreadEnergy(World& w, int32_t px, int32_t py, double e) {
    for (int i = 0; i < w.players(); ++i) {
        Robot& r = *w.robots[i];
        if (r.dead) continue;
        const double dx = (static_cast<double>(px) - r.x) / 65536.0;
        const double dy = (static_cast<double>(py) - r.y) / 65536.0;
        double d2 = dx * dx + dy * dy;
        if (d2 < 1024) d2 = 1024;
        r.energy += e * 1024.0 / d2;
    }
}

}  // namespace gorvik
