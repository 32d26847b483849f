/*
 * Draws recorded frames as 1-pixel outlines on a Picture: byte-angle sine and cosine come from a
 * table built once, robots are lines and a quarter arc placed with toward(), and missiles are
 * circles. show() keeps a copy of what it drew, so the next call can redraw it in white before
 * drawing the new frame in black; the picture therefore depends on every frame shown since the
 * last reset().
 */
#include "viewer/replay_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "recording/format.h"

namespace gorvik::view {

namespace {

// Index i is i/256 of a full turn, so entry 64 is a quarter turn, where sin is 1 and cos is 0.
struct Tables {
    std::array<double, 256> sin{}, cos{};
    Tables() {
        for (int i = 0; i < 256; ++i) {
            sin[i] = std::sin(i * std::numbers::pi / 128);
            cos[i] = std::cos(i * std::numbers::pi / 128);
        }
    }
};
// The function-local static is built on the first call only, and C++ runs that initialisation once
// even with several threads.
const Tables& tables() {
    static const Tables t;
    return t;
}

// std::nearbyint rounds in the current rounding mode, ties to even by default, so 2.5 gives 2 and
// 3.5 gives 4.
int roundToInt(double v) { return static_cast<int>(std::nearbyint(v)); }

// The point at distance d in byte direction a from (x, y).
struct Point {
    int x, y;
};
// Angle 0 points up, toward negative screen y, hence the minus; toward(10, 10, 5, 64) is (15, 10).
Point toward(int x, int y, int d, int a) {
    return {roundToInt(x + d * sinByte(a)), roundToInt(y - d * cosByte(a))};
}

}  // namespace

double sinByte(int a) { return tables().sin[wrap(a)]; }
double cosByte(int a) { return tables().cos[wrap(a)]; }

// Bresenham with one error term for both axes, both endpoints drawn: (0,0) to (3,1) sets (0,0),
// (1,0), (2,1), (3,1).
void drawLine(Picture& p, int x1, int y1, int x2, int y2, uint8_t c) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        p.set(x1, y1, c);
        if (x1 == x2 && y1 == y2) return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

namespace {
// Visits the pixels of the circle of radius r around (cx, cy) (midpoint
// algorithm), each octant point once per octant.
template <typename F>
void circlePoints(int cx, int cy, int r, F f) {
    if (r <= 0) {
        f(cx, cy);
        return;
    }
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
        // Where x equals y or y is 0, neighbouring octants yield the same pixel, which is then set
        // twice with the same colour.
        const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& q : pts) f(cx + q[0], cy + q[1]);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}
}  // namespace

void drawCircle(Picture& p, int cx, int cy, int r, uint8_t c) {
    circlePoints(cx, cy, r, [&](int x, int y) { p.set(x, y, c); });
}

void drawArc(Picture& p, int cx, int cy, int r, int from, int to, uint8_t c) {
    // Angles in byte units counterclockwise from +x (screen y points down).
    const double start = wrap(from) * 360.0 / 256, span = wrap(to - from) * 360.0 / 256;
    circlePoints(cx, cy, r, [&](int x, int y) {
        // y is negated so angles grow counterclockwise on screen; d is how far past start the
        // pixel lies, in 0..360.
        double a = std::atan2(-(y - cy), x - cx) * 180 / std::numbers::pi;
        double d = std::fmod(a - start + 720.0, 360.0);
        // Half a degree of slack keeps the arc's end pixels, which the body
        // lines start from.
        if (d <= span + 0.5 || d >= 359.5) p.set(x, y, c);
    });
}

void ReplayView::drawrobot(int index, uint8_t color) {
    const rec::RobotEntry& e = shownRobots[index];
    const int x = e.x, y = e.y, b = e.body, g = e.gun, r = e.radar;
    const int r0 = robotRadius;
    // Front: the quarter of the circle centred on the body heading.
    drawArc(picture, x, y, r0, wrap(32 - b), wrap(96 - b), color);
    const Point gun = toward(x, y, gunLength, g);
    drawLine(picture, x, y, gun.x, gun.y, color);
    // 228 wraps to r - 28, so the radar lines lie 28 byte units either side of the radar heading.
    const Point left = toward(x, y, radarLength, wrap(r + 228)), right = toward(x, y, radarLength, wrap(r + 28));
    drawLine(picture, x, y, left.x, left.y, color);
    drawLine(picture, x, y, right.x, right.y, color);
    const Point fl = toward(x, y, r0, wrap(b - 32)), bl = toward(x, y, r0, wrap(b - 96));
    const Point fr = toward(x, y, r0, wrap(b + 32)), br = toward(x, y, r0, wrap(b + 96));
    drawLine(picture, fl.x, fl.y, bl.x, bl.y, color);
    drawLine(picture, fr.x, fr.y, br.x, br.y, color);
    drawLine(picture, br.x, br.y, bl.x, bl.y, color);
}

void ReplayView::drawmissile(int index, uint8_t color) {
    drawCircle(picture, shownMissiles[index].x, shownMissiles[index].y, missileRadius, color);
}

void ReplayView::show(const rec::Record& f) {
    if (f.end) return;
    robotRadius = rec::robotRadius(f.scale);
    gunLength = rec::gunLength(f.scale);
    radarLength = rec::radarLength(f.scale);
    missileRadius = rec::missileRadius(f.scale);
    // Erase with the new sizes, as the stream gives no others.
    for (int i = 0; i < std::max(f.robotCount, shownRobotCount); ++i) {
        if (i < shownRobotCount) drawrobot(i, white);
        if (i < f.robotCount) {
            shownRobots[i] = f.robots[i];
            drawrobot(i, black);
        }
    }
    shownRobotCount = f.robotCount;
    for (int i = 0; i < std::max(f.missileCount, shownMissileCount); ++i) {
        if (i < shownMissileCount) drawmissile(i, white);
        if (i < f.missileCount) {
            shownMissiles[i] = f.missiles[i];
            drawmissile(i, black);
        }
    }
    shownMissileCount = f.missileCount;
}

// Sizes and stored entries stay; with both counts at zero the next show() erases nothing.
void ReplayView::reset() {
    std::fill(picture.px.begin(), picture.px.end(), white);
    shownRobotCount = shownMissileCount = 0;
}

}  // namespace gorvik::view
