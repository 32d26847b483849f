// Playback pacing: 54.6 frames per second by a monotonic clock.
//
// After each frame the player waits one frame period scaled by 1.5 to the
// power of how many seconds playback is ahead of schedule: longer when
// ahead, exponentially shorter when behind, so a playback held up (a busy
// machine, a dragged window) catches up smoothly instead of jumping.
//
// Waits are measured from the moment a frame was due, not from when the
// timer actually fired: a timer that wakes a little late (less than half a
// frame) does not make the whole playback drift slow. A longer delay is a
// real hold-up and is left to the catch-up rule.
#pragma once

namespace gorvik::view {

constexpr double framesPerSecond = 54.6;
constexpr double framePeriod = 1.0 / framesPerSecond;

class Pacer {
public:
    // Playback starts now (seconds on a monotonic clock); the first frame is due at once.
    void start(double now);
    // A frame has just been shown. Returns the seconds to wait from `now`
    // until the next frame is due (0 when it is due already).
    double afterFrame(double now);
    // Seconds of recording played (frames shown / 54.6).
    double played() const { return total_; }
    // How far playback is ahead of schedule, in seconds (negative: behind).
    double ahead(double now) const { return total_ - (now - startTime_); }
    double startTime() const { return startTime_; }

private:
    double startTime_ = 0;
    double total_ = 0;
    double due_ = 0;  // when the frame just shown was due
};

}  // namespace gorvik::view
