// Missile marks and blast discs on the arena surface (robots draw themselves:
// Robot::draw, drawRobot, eraseRobot).
#pragma once

#include <cstdint>

namespace gorvik {

struct World;

void drawMissile(World& w, int32_t x, int32_t y, int32_t color);
void drawBlast(World& w, int32_t x, int32_t y, bool blast);

}  // namespace gorvik
