#include "display/drawing.h"

#include "display/surface.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/robot_interface.h"

namespace gorvik {

void drawMissile(World& w, int32_t x, int32_t y, int32_t color) {
    if (w.animDelay < 0 || !w.surface) return;
    if (w.arenaWidth >= 2000) {
        w.surface->circle(x, y, w.arenaWidth / 200.0, color == colorWhite ? colorWhite : colorRed, false);
    } else {
        w.surface->circle(x, y, 2.0, color, false);
    }
}

void drawBlast(World& w, int32_t x, int32_t y, bool blast) {
    if (!w.surface) return;
    w.surface->circle(x, y, 20.0, blast ? colorAmber : colorWhite, true);
}

namespace {

// Integer quotient truncated toward zero, as the outline geometry wants it.
inline int32_t T(int64_t a, int32_t b) { return static_cast<int32_t>(a / b); }

struct Outline {
    const World& w;
    int32_t cx, cy;
    int32_t px(int32_t t) const { return cx + T(int64_t{17} * w.sinTable[wrappedAngle(t)], 65536); }
    int32_t py(int32_t t) const { return cy - T(int64_t{17} * w.cosTable[wrappedAngle(t)], 65536); }
};

void drawBody(World& w, int32_t cx, int32_t cy, int32_t b) {
    Surface& s = *w.surface;
    const Outline o{w, cx, cy};
    s.arc(cx, cy, 17.0, wrappedAngle(45 - b), wrappedAngle(135 - b));
    s.line(o.px(b - 45), o.py(b - 45), o.px(b - 135), o.py(b - 135));
    s.line(o.px(b + 45), o.py(b + 45), o.px(b + 135), o.py(b + 135));
    s.line(o.px(b + 135), o.py(b + 135), o.px(b - 135), o.py(b - 135));
}

void drawGun(World& w, int32_t cx, int32_t cy, int32_t g) {
    w.surface->line(cx, cy, cx + T(w.sinTable[g], 4096), cy - T(w.cosTable[g], 4096));
}

void drawRadar(World& w, int32_t cx, int32_t cy, int32_t r) {
    for (int32_t arm : {(r + 320) % 360, (r + 40) % 360})
        w.surface->line(cx, cy, cx + T(w.sinTable[arm], 8192), cy - T(w.cosTable[arm], 8192));
}

}  // namespace

void Robot::draw() {
    if (w.animDelay < 0 || !w.surface) return;
    Surface& s = *w.surface;
    if (w.arenaWidth >= 4000) {
        s.circle(ax, ay, w.arenaWidth / 100.0, colorLightBlue, false);
        return;
    }
    s.setPenColor(interface ? interface->bodycolor : 0);
    drawBody(w, ax, ay, bodyaim);
    s.setPenColor(interface ? interface->guncolor : 0);
    drawGun(w, ax, ay, wrappedAngle(gunaim));
    s.setPenColor(interface ? interface->radarcolor : 0);
    drawRadar(w, ax, ay, wrappedAngle(radaraim));
}

void Robot::drawRobot() {
    draw();
    px = ax;
    py = ay;
    pbodyaim = bodyaim;
    pgunaim = gunaim;
    pradaraim = radaraim;
}

void Robot::eraseRobot() {
    if (!w.surface) return;
    Surface& s = *w.surface;
    s.setPenColor(colorWhite);
    if (w.animDelay < 0) return;
    if (w.arenaWidth >= 4000) {
        s.circle(px, py, w.arenaWidth / 100.0, colorWhite, false);
        return;
    }
    drawGun(w, px, py, wrappedAngle(pgunaim));
    drawRadar(w, px, py, wrappedAngle(pradaraim));
    drawBody(w, px, py, pbodyaim);
}

}  // namespace gorvik
