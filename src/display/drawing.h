// Missile marks and blast discs on the arena surface (robots draw themselves:
// Robot::draw, drawRobot, eraseRobot).
#pragma once

#include <cstdint>

namespace gorvik {

struct World;

void drawMissile(World& w, int32_t x, int32_t y, int32_t color);
void drawBlast(World& w, int32_t x, int32_t y, bool blast);

// True for colours too light to see on the white arena without a border.
bool needsOutline(int32_t color);
// Clears the surface and draws what the game shows now: every live robot's
// picture as last drawn, the missile marks and the blasts. For a surface
// that had to start over (a window grown to a new size).
void redrawArena(World& w);

}  // namespace gorvik
