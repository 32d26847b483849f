#pragma once

#include <cstdint>

namespace gorvik {

struct Missile {
    int32_t angle = 0;       // flight direction, degrees 0..359
    int32_t x = 0;           // 16.16
    int32_t y = 0;           // 16.16
    int32_t ax = 0;          // x / 65536, truncated
    int32_t ay = 0;
    double energy = 0.0;     // flying while above 0
    int32_t owner = 0;       // slot of the robot that fired it
    double fuseRange = 0.0;  // arena units
};

}  // namespace gorvik
