#pragma once

#include <cstdint>

namespace gorvik {

struct World;

void moveMissiles(World& w);
void compactMissiles(World& w);
void checkBlasts(World& w);
void spreadEnergy(World& w, int32_t px, int32_t py, double e);

}  // namespace gorvik
