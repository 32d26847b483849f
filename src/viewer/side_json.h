// Reading the JSON lines of the files beside a recording, which are outside
// input: numbers are taken only when whole and within their bounds.
#pragma once

#include <cmath>
#include <cstdint>

#include <QJsonValue>

namespace gorvik::view {

// `v` as a whole number in low..high; false for anything else.
inline bool wholeNumber(const QJsonValue& v, double low, double high, int64_t& out) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    if (!(d >= low && d <= high) || d != std::floor(d)) return false;
    out = static_cast<int64_t>(d);
    return true;
}

}  // namespace gorvik::view
