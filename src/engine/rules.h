// The operator's game rules: what "end game", "end match", tracking a robot
// by a click and its rank mean for the World. The window, the remote
// commands and the headless runner all call these; none keeps a copy.
#pragma once

#include <cstdint>

namespace gorvik {

struct World;

// "end game": the survivors of the running game are removed, weakest first;
// the match goes on with its next game. Without a running match the
// platform's message box says so and nothing changes.
void endGame(World& w);

// "end match": as endGame, and no game follows: the match writes its
// results. Without a running match the platform's message box says so.
void endMatch(World& w);

// The live robot (slots 0..robotCount-1) nearest to the arena point (x, y),
// squared distances rounded to whole numbers before comparing, the lower
// slot on a tie; -1 when none is alive.
int nearestRobot(const World& w, double x, double y);

// A click on the arena: the nearest live robot is tracked (slot 0 when none
// is alive); the right button stops tracking.
void trackAt(World& w, double x, double y, bool rightButton);

// 1 + the number of robots in the roster with a higher score than the robot
// in `slot` (equal scores share a rank); 0 when the slot holds no robot.
int32_t rankOf(const World& w, int slot);

}  // namespace gorvik
