#include <cmath>
#include <numbers>

#include "engine/world.h"
#include "robot/robot.h"

namespace gorvik {

void wrapAngle(int32_t& angle) { angle = wrappedAngle(angle); }

int32_t wrappedAngle(int32_t angle) {
    // (a + 36000) mod 360 with the sign of the dividend; the extra mod keeps
    // angles below -36000 (never produced by the game) in range as well.
    const int32_t r = static_cast<int32_t>((int64_t{angle} + 36000) % 360);
    return r < 0 ? r + 360 : r;
}

double vectorAngle(double dx, double dy) {
    constexpr double toDeg = 180.0 / std::numbers::pi;
    if (dy == 0) return dx > 0 ? 90.0 : 270.0;
    const double a = std::atan(dx / -dy) * toDeg;
    if (dy < 0) return a < 0 ? a + 360.0 : a;
    return a + 180.0;
}

double robotDistance(const World& w, int i, int j) {
    const Robot& a = *w.robots[i];
    const Robot& b = *w.robots[j];
    const double dx = (static_cast<double>(a.x) - b.x) / 65536.0;
    const double dy = (static_cast<double>(a.y) - b.y) / 65536.0;
    return std::sqrt(dx * dx + dy * dy);
}

double arcSin(double v) { return std::atan(v / std::sqrt(1 - v * v)); }

int32_t square(int32_t v) {
    // Differences of arena coordinates; saturate rather than overflow on
    // absurd arenas.
    const int64_t s = int64_t{v} * v;
    return s > 2147483647 ? 2147483647 : static_cast<int32_t>(s);
}

int32_t angleDiff(int32_t from, int32_t to) {
    return static_cast<int32_t>(((int64_t{to} - from + 37800) % 3600) - 1800);
}

}  // namespace gorvik
