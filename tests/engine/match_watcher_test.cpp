// The engine's announcements: who hears them, in which order, and what a
// match announces as it is played.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/match.h"
#include "engine/match_watcher.h"
#include "engine/missiles.h"
#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// Writes what it hears, one word per announcement, into a shared list.
struct Ear : MatchWatcher {
    std::string name;
    std::vector<std::string>* heard;
    std::function<void()> onTurn;  // runs inside turnPlayed
    Ear(std::string n, std::vector<std::string>* h) : name(std::move(n)), heard(h) {}
    void note(const std::string& what) { heard->push_back(name + ":" + what); }
    void matchStarted() override { note("matchStarted"); }
    void gameStarting() override { note("gameStarting"); }
    void gameStarted() override { note("gameStarted"); }
    void robotMoved(Robot& r) override { note("moved" + std::to_string(r.Index)); }
    void shot(Robot& r, double energy) override { note("shot" + std::to_string(r.Index) + "=" + std::to_string(int(energy))); }
    void missileMoved(const Missile&, int32_t, int32_t) override { note("missileMoved"); }
    void missileGone(const Missile&) override { note("missileGone"); }
    void blast(int32_t, int32_t) override { note("blast"); }
    void robotDied(Robot& r) override { note("died" + std::to_string(r.Index)); }
    void turnPlayed() override {
        note("turn");
        if (onTurn) onTurn();
    }
    void gameEnded() override { note("gameEnded"); }
    void gamesOver() override { note("gamesOver"); }
    void matchEnded() override { note("matchEnded"); }
};

std::vector<std::string> only(const std::vector<std::string>& heard, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& h : heard)
        if (h.rfind(prefix, 0) == 0) out.push_back(h);
    return out;
}

}  // namespace

TEST(MatchWatchers, ListenersHearInTheOrderTheyCameAndOnlyOnce) {
    std::vector<std::string> heard;
    Ear a("a", &heard), b("b", &heard);
    MatchWatchers list;
    list.add(&a);
    list.add(&b);
    list.add(&a);  // already listening
    list.each([](MatchWatcher& m) { m.gameEnded(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"a:gameEnded", "b:gameEnded"}));
    list.remove(&a);
    heard.clear();
    list.each([](MatchWatcher& m) { m.gameEnded(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"b:gameEnded"}));
    list.remove(&b);
    EXPECT_TRUE(list.empty());
}

// A listener may come or go while an announcement is under way (a modal box
// lets the window run inside one): one that goes is not called again, one
// that comes hears from the next announcement on.
TEST(MatchWatchers, ComingAndGoingDuringAnAnnouncement) {
    std::vector<std::string> heard;
    Ear first("first", &heard), second("second", &heard), late("late", &heard);
    MatchWatchers list;
    list.add(&first);
    list.add(&second);
    first.onTurn = [&] {
        list.remove(&second);
        list.remove(&first);
        list.add(&late);
    };
    list.each([](MatchWatcher& m) { m.turnPlayed(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"first:turn"}));
    heard.clear();
    list.each([](MatchWatcher& m) { m.turnPlayed(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"late:turn"}));
}

// A shot flies, blows up next to its target and kills it; the last robot
// standing wins.
TEST(MatchAnnouncements, AShotThatKillsIsAnnouncedStepByStep) {
    Arena a;
    std::vector<std::string> heard;
    Ear ear("e", &heard);
    a.w.watchers.add(&ear);
    a.add("Gunner");
    a.add("Target");
    a.beginGame();
    a.put(0, 100, 100, 90);  // facing east
    a.put(1, 160, 100);
    a.robot(1).energy = 1;
    a.robot(1).shields = 0;
    a.rba(0).fire(30, 0);
    for (int t = 0; t < 6 && a.w.robotsLeft > 1; ++t) runTurn(a.w);
    a.w.watchers.remove(&ear);

    ASSERT_FALSE(only(heard, "e:shot").empty());
    EXPECT_EQ(only(heard, "e:shot").front(), "e:shot0=30");
    const auto first = [&](const std::string& what) {
        return std::find(heard.begin(), heard.end(), "e:" + what) - heard.begin();
    };
    EXPECT_LT(first("shot0=30"), first("missileMoved"));
    EXPECT_LT(first("missileMoved"), first("blast"));
    EXPECT_LT(first("blast"), first("died1"));
    EXPECT_EQ(only(heard, "e:died").size(), 1u) << "the target dies once";
    EXPECT_EQ(only(heard, "e:blast").size(), 1u);
}

TEST(MatchAnnouncements, AWholeMatchFramesItsGamesAndTurns) {
    Arena a;
    TempFolder dir;
    a.w.folder = dir.str();  // the log and the results go there
    std::vector<std::string> heard;
    Ear ear("e", &heard);
    a.w.watchers.add(&ear);
    a.w.gameCount = 2;
    a.w.arenaWidth = a.w.arenaHeight = 300;
    fillTrigTables(a.w);
    a.add("One");
    a.add("Two");
    a.onCore(0, [](RobotInterface& in) { in.fire(50, 0); in.gunturn = 7; in.desiredspeed = 5; });
    startMatch(a.w);
    a.w.watchers.remove(&ear);

    // Turns and robot moves lie between a game's start and end only.
    std::vector<std::string> frame;
    for (const auto& h : heard)
        if (h == "e:matchStarted" || h == "e:gameStarting" || h == "e:gameStarted" || h == "e:gameEnded" ||
            h == "e:gamesOver" || h == "e:matchEnded")
            frame.push_back(h);
    EXPECT_EQ(frame, (std::vector<std::string>{"e:matchStarted", "e:gameStarting", "e:gameStarted", "e:gameEnded",
                                               "e:gameStarting", "e:gameStarted", "e:gameEnded", "e:gamesOver",
                                               "e:matchEnded"}));
    bool inGame = false;
    int turns = 0;
    for (const auto& h : heard) {
        if (h == "e:gameStarted") inGame = true;
        if (h == "e:gameEnded") inGame = false;
        if (h == "e:turn" || h.rfind("e:moved", 0) == 0) {
            EXPECT_TRUE(inGame) << h;
            turns += h == "e:turn";
        }
    }
    EXPECT_GT(turns, 0);
}
