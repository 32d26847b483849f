#include "viewer/pacing.h"

#include <algorithm>
#include <cmath>

namespace gorvik::view {

void Pacer::start(double now) {
    startTime_ = now;
    total_ = 0;
    due_ = now;
}

double Pacer::afterFrame(double now) {
    total_ += framePeriod;
    // Bounded only so the power stays finite; 1.5^-20 is already no wait.
    const double a = std::clamp(ahead(now), -20.0, 20.0);
    const double wait = framePeriod * std::pow(1.5, a);
    const double from = now - due_ < framePeriod / 2 ? due_ : now;
    due_ = from + wait;
    return std::max(0.0, due_ - now);
}

}  // namespace gorvik::view
