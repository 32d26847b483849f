// Number helpers shared by every layer: the one real-to-integer rounding rule
// (half to even) and saturating conversions, so no conversion is undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace gorvik {

// Nearest integer, halves to the even neighbour. NaN gives 0.
inline double roundHalfEven(double x) {
    if (std::isnan(x)) return 0.0;
    return std::nearbyint(x);  // default rounding mode is to-nearest-even
}

inline int32_t clampToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

// Real to 32-bit integer by the game's rule.
inline int32_t toInt32(double x) { return clampToInt32(roundHalfEven(x)); }

inline int32_t clampToInt32(int64_t x) {
    if (x > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (x < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

}  // namespace gorvik
