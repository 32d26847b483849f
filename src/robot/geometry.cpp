#include <cmath>
#include <numbers>

#include "engine/world.h"
#include "robot/robot.h"

namespace gorvik {

double vectorAngle(double dx, double dy) {
    constexpr double toDeg = 180.0 / std::numbers::pi;
    if (dy == 0) return dx > 0 ? 90.0 : 270.0;
    double a = std::atan(dx / -dy) * toDeg;
    if (dy < 0) {
        // A turn of a hair below 0 would round up to 360 itself; -0 becomes 0.
        if (a < 0) a = a + 360.0 < 360.0 ? a + 360.0 : 0.0;
        return a + 0.0;
    }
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

}  // namespace gorvik
