// The match's sound effects: a shot, a blast and a robot's end, played on the
// World's MIDI output while this lives (a World without one plays nothing).
#pragma once

#include "engine/match_watcher.h"

namespace gorvik {

struct World;

class MatchSound : public LastingWatcher {
public:
    explicit MatchSound(World& w);

    // The gun's tone and a gunshot as loud as the shot is strong.
    void shot(Robot& r, double energy) override;
    void blast(int32_t x, int32_t y) override;
    // A gunshot at full strength, but not for the last robot standing.
    void robotDied(Robot& r) override;

private:
    World& w_;
};

}  // namespace gorvik
