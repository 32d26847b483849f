// Whoever follows a match while it is played, besides the log file and the
// recording file: the web spectator server. Called on the program thread from
// inside the match; an implementation must return quickly and must not touch
// the match state. No Qt here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gorvik {

class MatchWatcher {
public:
    virtual ~MatchWatcher() = default;
    // One record of the recording stream as the writer made it: a frame, or
    // the end record (without the fill that completes its block).
    virtual void recorded(const std::vector<uint8_t>& /*record*/) {}
    // Every log text as writeLog gets it (without the CR LF it adds).
    virtual void logged(const std::string& /*text*/) {}
    // A missile exploded at (x, y), in arena units.
    virtual void blast(int32_t /*x*/, int32_t /*y*/) {}
    // The robots of a game are placed; a game has been played (scores and
    // gamesLeft are up to date).
    virtual void gameStarted() {}
    virtual void gameEnded() {}
};

}  // namespace gorvik
