/*
 * Turns match events into notes on the world's MIDI output, when there is one: a shot plays two
 * notes whose velocity is its energy rounded half to even, while a blast and a death each play one
 * fixed note.
 */
#include "sound/match_sound.h"

#include "base/numeric.h"
#include "engine/world.h"
#include "sound/midi.h"

namespace gorvik {

MatchSound::MatchSound(World& w) : LastingWatcher(w.watchers), w_(w) {}

void MatchSound::shot(Robot&, double energy) {
    if (!w_.midi) return;
    const int v = static_cast<int>(roundHalfEven(energy));
    w_.midi->noteOn(1, 60, v);
    w_.midi->noteOn(0, 45, v);
}

void MatchSound::blast(int32_t, int32_t) {
    if (w_.midi) w_.midi->noteOn(0, 40, 32);
}

void MatchSound::robotDied(Robot&) {
    // No death note once only one robot is left.
    if (w_.midi && w_.robotsLeft != 1) w_.midi->noteOn(0, 40, 127);
}

}  // namespace gorvik
