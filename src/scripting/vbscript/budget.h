// The time budget of the engine call in progress on this thread, for the
// phases that have no interpreter at hand: the lexer and the parser look at
// it as they go, so a program of many megabytes (or an Execute of one)
// stops at its time-out like any loop.
#pragma once

#include <chrono>

namespace gorvik::vbs {

// time_point::max(): no call in progress, nothing is checked. Returns the
// deadline it replaces.
std::chrono::steady_clock::time_point setCallDeadline(std::chrono::steady_clock::time_point deadline);
// Throws VbAbort once the deadline has passed; reads the clock on every
// 1024th call only.
void paceCall();

}  // namespace gorvik::vbs
