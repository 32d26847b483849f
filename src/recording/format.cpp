#include "recording/format.h"

#include <cmath>

namespace gorvik::rec {

int scaleByte(int32_t arenaWidth) {
    if (arenaWidth <= 0) return 254;
    const int v = clampByte(static_cast<int64_t>(std::nearbyint(static_cast<double>(scaleNumerator) / arenaWidth)));
    return v >= endMark ? endMark - 1 : v;
}

int positionByte(int32_t fixed, int32_t extent) {
    if (extent <= 0) return 0;
    return clampByte(int64_t{fixed} / (int64_t{extent} * 257));
}

int angleByte(int32_t degrees) {
    return clampByte(((int64_t{degrees} * 256 + 127) % 92160) / 360);
}

}  // namespace gorvik::rec
