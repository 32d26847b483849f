// What happens in a match, as the engine announces it. The engine draws,
// records and sounds nothing itself: the arena drawing (display/), the
// recording writer (recording/), the sound effects (sound/), the web
// spectator server and whoever else follows a match subscribe on the World
// and act on what they hear. Called on the program thread from inside the
// match, in the order the listeners subscribed; a listener returns quickly
// and changes no game state (a listener may keep its own state in the robot
// record, as the drawing keeps where it last drew each robot). No Qt here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gorvik {

class Robot;
struct Missile;

class MatchWatcher {
public:
    virtual ~MatchWatcher() = default;

    // A match begins: its checks have passed, and its log file is not yet
    // started.
    virtual void matchStarted() {}
    // A game is about to place its robots.
    virtual void gameStarting() {}
    // The robots of a game are placed and have run Init.
    virtual void gameStarted() {}
    // A robot has moved in its turn (walls and collisions done).
    virtual void robotMoved(Robot& /*r*/) {}
    // A robot fired a missile with `energy` taken from its own.
    virtual void shot(Robot& /*r*/, double /*energy*/) {}
    // A missile flew from (fromX, fromY) to where it is now (arena units).
    virtual void missileMoved(const Missile& /*m*/, int32_t /*fromX*/, int32_t /*fromY*/) {}
    // A missile whose flight is over leaves the table (after its blast, if
    // it had one).
    virtual void missileGone(const Missile& /*m*/) {}
    // A missile exploded at (x, y), in arena units.
    virtual void blast(int32_t /*x*/, int32_t /*y*/) {}
    // A robot is out of the game; w.robotsLeft still counts it (1: it was
    // the last one standing).
    virtual void robotDied(Robot& /*r*/) {}
    // Every robot and missile has had its turn.
    virtual void turnPlayed() {}
    // A game has been played (scores and gamesLeft are up to date).
    virtual void gameEnded() {}
    // The last game has been played; the results follow.
    virtual void gamesOver() {}
    // The match is over: its last log line has been written.
    virtual void matchEnded() {}

    // One record of the recording stream as the writer made it: a frame, or
    // the end record (without the fill that completes its block).
    virtual void recorded(const std::vector<uint8_t>& /*record*/) {}
    // Every log text as writeLog gets it (without the CR LF it adds).
    virtual void logged(const std::string& /*text*/) {}
};

// The listeners of one World. A listener may come or go at any time, also
// from inside an announcement (a modal box lets the window run): one that
// comes hears from the next announcement on, one that goes hears nothing more.
class MatchWatchers {
public:
    // Adds `m` at the end; nothing when it listens already.
    void add(MatchWatcher* m) {
        for (MatchWatcher* x : list_)
            if (x == m) return;
        list_.push_back(m);
    }
    void remove(MatchWatcher* m) {
        for (MatchWatcher*& x : list_)
            if (x == m) x = nullptr;
        if (depth_ == 0) compact();
    }
    bool empty() const {
        for (MatchWatcher* x : list_)
            if (x) return false;
        return true;
    }
    // Calls f(listener) for each listener, in the order they came.
    template <class F>
    void each(F&& f) {
        ++depth_;
        const size_t n = list_.size();
        for (size_t i = 0; i < n; ++i)
            if (MatchWatcher* m = list_[i]) f(*m);
        if (--depth_ == 0) compact();
    }

private:
    void compact() { std::erase(list_, nullptr); }
    std::vector<MatchWatcher*> list_;
    int depth_ = 0;
};

// A listener that hears a World's match for as long as it lives.
class LastingWatcher : public MatchWatcher {
public:
    explicit LastingWatcher(MatchWatchers& list) : list_(list) { list_.add(this); }
    ~LastingWatcher() override { list_.remove(this); }
    LastingWatcher(const LastingWatcher&) = delete;
    LastingWatcher& operator=(const LastingWatcher&) = delete;

private:
    MatchWatchers& list_;
};

}  // namespace gorvik
