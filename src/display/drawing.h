// The arena as the window shows it: robots, missile marks and blast discs
// drawn on the World's surface as the match announces what happens.
#pragma once

#include <cstdint>

#include "engine/match_watcher.h"

namespace gorvik {

struct World;
class Robot;

void drawMissile(World& w, int32_t x, int32_t y, int32_t color);
void drawBlast(World& w, int32_t x, int32_t y, bool blast);
// A robot's picture where it is now; remembered (Robot::px ...) so that
// eraseRobot can take it away again.
void drawRobot(Robot& r);
void eraseRobot(Robot& r);

// True for colours too light to see on the white arena without a border.
bool needsOutline(int32_t color);
// Clears the surface and draws what the game shows now: every live robot's
// picture as last drawn, the missile marks and the blasts. For a surface
// that had to start over (a window grown to a new size).
void redrawArena(World& w);

// Draws the match on the World's surface while it lives (a World without a
// surface draws nothing). In fast animation (animDelay 0) robots and
// missile marks are drawn after even turns only; with animDelay -1 only the
// blank arena is kept.
class ArenaDrawing : public LastingWatcher {
public:
    explicit ArenaDrawing(World& w);

    void matchStarted() override;
    void gameStarting() override;
    void robotMoved(Robot& r) override;
    void robotDied(Robot& r) override;
    void missileMoved(const Missile& m, int32_t fromX, int32_t fromY) override;
    void missileGone(const Missile& m) override;
    void blast(int32_t x, int32_t y) override;
    void gamesOver() override;

private:
    void clear();
    World& w_;
};

}  // namespace gorvik
