#include "display/drawing.h"

#include "display/surface.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"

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

// The pen for one part of a robot: a light colour (yellow, white) gets a
// grey border so the part shows on the white arena.
void pen(Surface& s, int32_t color) {
    s.setPenColor(color);
    s.setOutline(needsOutline(color) ? colorOutline : noOutline);
}

// A robot's picture at (cx, cy) with the given angles, in its colours.
void drawPicture(World& w, const Robot& r, int32_t cx, int32_t cy, int32_t b, int32_t g, int32_t rad) {
    Surface& s = *w.surface;
    if (w.arenaWidth >= 4000) {
        s.circle(cx, cy, w.arenaWidth / 100.0, colorLightBlue, false);
        return;
    }
    const RobotInterface* in = r.interface.get();
    pen(s, in ? in->bodycolor : 0);
    drawBody(w, cx, cy, b);
    pen(s, in ? in->guncolor : 0);
    drawGun(w, cx, cy, wrappedAngle(g));
    pen(s, in ? in->radarcolor : 0);
    drawRadar(w, cx, cy, wrappedAngle(rad));
    s.setOutline(noOutline);
}

}  // namespace

bool needsOutline(int32_t color) {
    const uint32_t c = static_cast<uint32_t>(color);
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    // Perceived brightness (ITU-R 601 weights) out of 255 * 1000.
    return 299 * r + 587 * g + 114 * b >= 200 * 1000;
}

void redrawArena(World& w) {
    if (!w.surface) return;
    w.surface->clear();
    if (w.animDelay < 0 || !w.inGame) return;
    for (int i = 0; i < w.players(); ++i) {
        const Robot* r = w.robots[i].get();
        if (r && !r->dead) drawPicture(w, *r, r->px, r->py, r->pbodyaim, r->pgunaim, r->pradaraim);
    }
    // Fast animation shows missile marks after even turns only (the odd
    // turn erases them); a mark drawn now must be one the game erases.
    const bool marks = w.animDelay > 0 || (w.turnCounter & 1) == 0;
    for (int i = 0; i < w.missileCount && i < tableSize; ++i) {
        const Missile& m = w.missiles[i];
        if (!(m.energy > 0)) drawBlast(w, m.ax, m.ay, true);
        else if (marks) drawMissile(w, m.ax, m.ay, colorBlack);
    }
}

void drawRobot(Robot& r) {
    World& w = r.w;
    if (w.animDelay >= 0 && w.surface) drawPicture(w, r, r.ax, r.ay, r.bodyaim, r.gunaim, r.radaraim);
    r.px = r.ax;
    r.py = r.ay;
    r.pbodyaim = r.bodyaim;
    r.pgunaim = r.gunaim;
    r.pradaraim = r.radaraim;
}

void eraseRobot(Robot& r) {
    World& w = r.w;
    if (!w.surface) return;
    Surface& s = *w.surface;
    s.setPenColor(colorWhite);
    if (w.animDelay < 0) return;
    if (w.arenaWidth >= 4000) {
        s.circle(r.px, r.py, w.arenaWidth / 100.0, colorWhite, false);
        return;
    }
    // The border a light colour may have had goes too.
    s.setOutline(colorWhite);
    drawGun(w, r.px, r.py, wrappedAngle(r.pgunaim));
    drawRadar(w, r.px, r.py, wrappedAngle(r.pradaraim));
    drawBody(w, r.px, r.py, r.pbodyaim);
    s.setOutline(noOutline);
}

ArenaDrawing::ArenaDrawing(World& w) : LastingWatcher(w.watchers), w_(w) {}

void ArenaDrawing::clear() {
    if (w_.surface) w_.surface->clear();
}

void ArenaDrawing::matchStarted() {
    if (w_.surface) w_.surface->setLineWidth(w_.lineWidth);
    clear();
}

// Every game starts on a clean arena: the last turn's missile marks and
// blast discs of the game before are never erased one by one.
void ArenaDrawing::gameStarting() { clear(); }
void ArenaDrawing::gamesOver() { clear(); }

// Fast animation redraws robots and missile marks after even turns only.
void ArenaDrawing::robotMoved(Robot& r) {
    if (w_.animDelay > 0 || (w_.turnCounter & 1) == 0) {
        eraseRobot(r);
        drawRobot(r);
    }
}

void ArenaDrawing::robotDied(Robot& r) { eraseRobot(r); }

void ArenaDrawing::missileMoved(const Missile& m, int32_t fromX, int32_t fromY) {
    const bool odd = (w_.turnCounter & 1) != 0;
    if (w_.animDelay > 0 || odd) drawMissile(w_, fromX, fromY, colorWhite);
    if (w_.animDelay > 0 || !odd) drawMissile(w_, m.ax, m.ay, colorBlack);
}

void ArenaDrawing::missileGone(const Missile& m) {
    if (w_.animDelay >= 0) drawBlast(w_, m.ax, m.ay, false);
}

void ArenaDrawing::blast(int32_t x, int32_t y) {
    if (w_.animDelay >= 0) drawBlast(w_, x, y, true);
}

}  // namespace gorvik
