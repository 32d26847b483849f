/*
 * Runs a match and loads robot programs into the World's slots. startMatch plays gamesLeft games
 * through runGame, runGame plays turns through runTurn, and runTurn lets each robot act in the
 * order shuffleTurnOrder fixed; the watchers in w.watchers hear of each stage. w.quit is checked
 * after almost every step, so a quit raised inside a robot's turn or a log write ends every loop
 * early. matchActive, gamesLeft, inGame and gameRobots refuse a second start and keep a playing
 * robot from being replaced. Reloads asked for during a game wait in pendingReloads until the next
 * game starts.
 */
#include "engine/match.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "base/numeric.h"
#include "base/plain_file.h"
#include "engine/match_log.h"
#include "engine/match_watcher.h"
#include "engine/missiles.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_grid.h"
#include "scripting/loading.h"

namespace gorvik {

namespace {

// Removes the weakest live robot; false when none is alive.
bool removeWeakestRobot(World& w) {
    double best = 1000000.0;
    int chosen = -1;
    for (int i = 0; i < w.players(); ++i) {
        const Robot& r = *w.robots[i];
        if (r.dead) continue;
        // The random draw is added so that robots with equal shields plus energy do not always
        // resolve to the lowest slot.
        const double v = r.shields + r.energy + w.rng.next();
        if (v < best) {
            best = v;
            chosen = i;
        }
    }
    if (chosen < 0) return false;
    Robot& r = *w.robots[chosen];
    writeLog(w, r.name() + " vanished.");
    // The log line may yield to the event queue, where an "end match" can
    // have removed this robot already.
    if (!r.dead) r.kill();
    return true;
}

}  // namespace

std::string resultName(std::string name) {
    // Removes CR and LF so that a name cannot split its results line, then keeps at most 32 bytes;
    // "Bot\r\nX" becomes "BotX".
    std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
    if (name.size() > 32) name.resize(32);
    return name;
}

std::string resultsText(const World& w) {
    std::string text;
    for (int i = 0; i < w.robotCount && i < tableSize; ++i) {
        const Robot& r = *w.robots[i];
        text += resultName(r.name()) + " -> " + std::to_string(r.score) + crlf;
    }
    return text;
}

void removeWeakest(World& w) { removeWeakestRobot(w); }

// Counts runs of equal team numbers among live robots in slot order, so teams 1,2,1 count 3. A
// live robot with a negative team ends the check. The removal below runs only when at most one run
// exists, that is, when every live robot shares one team; it then removes robots until none is
// left or quit is set.
void checkTeams(World& w) {
    int changes = 0;
    int32_t previous = -1;
    for (int i = 0; i < w.players(); ++i) {
        if (w.robots[i]->dead) continue;
        const int32_t t = w.teamOf[i];
        if (t < 0) return;
        if (t != previous) {
            ++changes;
            previous = t;
        }
    }
    if (changes > 1) return;
    // A match of a single robot is never emptied here.
    if (w.players() > 1)
        while (w.robotsLeft > 0 && !w.quit && removeWeakestRobot(w)) {
        }
}

void shuffleTurnOrder(World& w) {
    const int n = w.players();
    if (n <= 1) {
        w.turnOrder[0] = 0;
        if (w.robots[0]) w.robots[0]->TIndex = 0;
        return;
    }
    // The seed keeps accumulating the platform clock across games, so each game gets a different
    // order.
    w.randomSeed += static_cast<float>(w.platform ? w.platform->secondsSinceMidnight() : 0.0);
    w.rng.reseed(w.randomSeed);
    if (w.rng.next() >= 0.5) {
        w.turnOrder[0] = 0;
        w.turnOrder[1] = 1;
    } else {
        w.turnOrder[0] = 1;
        w.turnOrder[1] = 0;
    }
    // Each later robot i goes to a random earlier position j, and the robot that was at j moves to
    // position i. Example: {1,0} with i=2 and j=0 gives {2,0,1}.
    for (int i = 2; i < n; ++i) {
        // std::min keeps j at most i-1, in case the product rounds up to i.
        const int j = std::min(static_cast<int>(std::floor(w.rng.next() * i)), i - 1);
        w.turnOrder[i] = w.turnOrder[j];
        w.turnOrder[j] = i;
    }
    // TIndex becomes each robot's position in the turn order.
    for (int p = 0; p < n; ++p) w.robots[w.turnOrder[p]]->TIndex = p;
}

void runTurn(World& w) {
    checkTeams(w);
    ++w.turnCounter;
    const int n = w.players();
    {
        const IndexedTurn indexed(w);
        for (int p = 0; p < n && !w.quit; ++p) w.robots[w.turnOrder[p]]->Core();
    }
    if (w.quit) return;
    // When the limit is passed, one robot is removed and the limit grows by a shrinking step. The
    // step goes 5000, then round(5500/2)=2750 (limit 7750), then round(3250/2)=1625 (limit 9375),
    // tending toward 500.
    if (w.turnCounter > w.turnLimit) {
        writeLog(w, "Game too long. Removing weakest bot.");
        removeWeakestRobot(w);
        w.turnLimitStep = static_cast<int32_t>(roundHalfEven((w.turnLimitStep + 500) / 2.0));
        w.turnLimit += w.turnLimitStep;
    }
    // Missiles move after every robot has acted in this turn.
    moveMissiles(w);
}

void runGame(World& w) {
    Platform* pf = w.platform;
    if (pf) pf->showResults();
    w.turnLimitStep = 5000;
    w.turnLimit = 5000;
    // Only slots below gameRobots play this game. addRobotFromFile uses this bound to refuse
    // replacing a playing robot.
    w.gameRobots = std::min(w.robotCount, tableSize);
    w.inGame = true;
    w.watchers.each([](MatchWatcher& m) { m.gameStarting(); });
    shuffleTurnOrder(w);
    w.turnCounter = 0;
    w.mouseX = w.arenaWidth / 2.0;
    w.mouseY = w.arenaHeight / 2.0;
    for (int p = 0; p < w.gameRobots && !w.quit; ++p) w.robots[w.turnOrder[p]]->Init();
    // After Init: robot programs name themselves there, so the ranking shows
    // their names from the first game on.
    if (pf) pf->fillResults();
    w.robotsLeft = w.gameRobots;
    w.gameRunning = true;
    if (!w.quit) w.watchers.each([](MatchWatcher& m) { m.gameStarted(); });
    // While gameRunning is false, no turn is played, but the loop keeps calling waitAfterTurn, so
    // the game waits without advancing.
    while (w.robotsLeft > 0 && !w.quit) {
        if (w.gameRunning) {
            runTurn(w);
            if (w.quit) break;
            w.watchers.each([](MatchWatcher& m) { m.turnPlayed(); });
        }
        // An animDelay of 0 or -1 waits 1; any larger delay d waits d+1.
        if (pf && !w.quit) pf->waitAfterTurn(w.animDelay <= 0 ? 1 : w.animDelay + 1);
    }
    if (pf) pf->fillResults();
    w.missileCount = 0;
    w.inGame = false;
}

void startMatch(World& w) {
    Platform* pf = w.platform;
    w.lineWidth = w.boldRobots ? 2 : 1;
    updateAspects(w);
    // Both refusals happen before matchActive is set, so they leave no state behind.
    if (w.robotCount <= 0) {
        if (pf) pf->messageBox("You must first load robots into the match", "");
        return;
    }
    if (w.gamesLeft > 0 || w.matchActive) {
        if (pf) pf->messageBox("The match has already started", "");
        return;
    }
    w.matchActive = true;
    // The destructor clears matchActive on every exit, including the early returns when quit is
    // set.
    struct EndOfMatch {
        World& w;
        ~EndOfMatch() { w.matchActive = false; }
    } endOfMatch{w};
    w.watchers.each([](MatchWatcher& m) { m.matchStarted(); });
    if (!startLogFile(w) && w.logMatch && pf)
        pf->messageBox("Cannot create the match log " + inFolder(w, "gorvik.log") + ".", "Log match");
    w.rng.reseed(pf ? pf->secondsSinceMidnight() : 0.0);
    for (int i = 0; i < w.robotCount; ++i) w.robots[i]->score = 0;

    std::string results;
    w.gamesLeft = w.gameCount;
    while (w.gamesLeft > 0 && !w.quit) {
        // Runs between games while inGame is false, so reloadRobotFromFile reloads at once instead
        // of queueing again.
        applyPendingReloads(w);
        // The log line is a format others read (recordings, the audience,
        // the viewer's summary): it keeps its one wording; the label speaks.
        writeLog(w, std::to_string(w.gamesLeft) + " games remaining");
        if (pf) pf->setStatus(std::to_string(w.gamesLeft) + (w.gamesLeft == 1 ? " game left" : " games left"));
        runGame(w);
        // A quit skips gamesOver, the results file and the reset of robotCount.
        if (w.quit) return;
        --w.gamesLeft;
        results = resultsText(w);
        w.watchers.each([](MatchWatcher& m) { m.gameEnded(); });
        writeLog(w, std::string("Results thus far:") + crlf + results);
    }
    w.watchers.each([](MatchWatcher& m) { m.gamesOver(); });
    {
        // Truncates and rewrites the file with the results text of the last game played; a write
        // failure is reported in a message box.
        const std::string path = inFolder(w, "results.txt");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << results << crlf;
        out.close();
        if (!out && pf) pf->messageBox("Cannot write the results file " + path + ".", "Results");
    }
    if (pf) {
        pf->setTurnsPerSecond("");
        pf->setStatus("");
    }
    writeLog(w, "That's all. Nothing left to see here.");
    w.watchers.each([](MatchWatcher& m) { m.matchEnded(); });
    if (pf) pf->setCommandText(results);
    // Setting robotCount to 0 makes the next addRobotFromFile start again at slot 0, replacing the
    // old robots one by one.
    w.robotCount = 0;
}

std::string readWholeFile(const std::string& path) {
    off_t size = 0;
    std::string problem, text;
    const int fd = openPlainFile(path, size, problem);
    if (fd < 0) return {};
    // With SIZE_MAX as the limit, the read goes to end of file. A read error gives empty text, the
    // same as a file that cannot be opened.
    if (!readUpTo(fd, SIZE_MAX, text)) text.clear();
    ::close(fd);
    return text;
}

bool addRobotFromFile(World& w, const std::string& path) {
    // A path shorter than 5 characters is refused without any message.
    if (path.size() < 5) return false;
    const int slot = w.robotCount;
    if (slot >= tableSize) {
        if (w.platform)
            w.platform->messageBox("A match holds at most " + std::to_string(tableSize) + " robots; " + path +
                                       " was not added.",
                                   "Load robots");
        return false;
    }
    // A robot that is playing in the running game is never replaced under it.
    if (w.inGame && slot < w.gameRobots) {
        if (w.platform)
            w.platform->messageBox("A robot of the running game cannot be replaced; " + path + " was not added.",
                                   "Load robots");
        return false;
    }
    // A file that is not there gives the empty program; one that is there
    // but cannot be read whole is refused before anything changes.
    std::string source, problem;
    if (readProgramFile(path, source, problem) == ProgramRead::refused) {
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        if (w.platform) w.platform->messageBox(problem + "; it was not added.", "Load robots");
        return false;
    }
    // The old robot of the slot stays alive until the new one has taken over
    // the slot's script host.
    std::unique_ptr<Robot> old = std::exchange(w.robots[slot], std::make_unique<Robot>(w));
    w.robots[slot]->file = path;
    w.robots[slot]->loadrobot(std::move(source), programExtension(path));
    return true;
}

Reload reloadRobotFromFile(World& w, int slot, std::string& problem) {
    if (slot < 0 || slot >= w.players() || !w.robots[slot] || w.robots[slot]->file.empty()) {
        problem = "No robot of the match plays from that file";
        return Reload::failed;
    }
    if (w.inGame) {
        // A slot is queued only once, however often its reload is asked for during a game.
        if (std::find(w.pendingReloads.begin(), w.pendingReloads.end(), slot) == w.pendingReloads.end())
            w.pendingReloads.push_back(slot);
        return Reload::atNextGame;
    }
    Robot& r = *w.robots[slot];
    std::string source;
    if (readProgramFile(r.file, source, problem) != ProgramRead::read) {
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        return Reload::failed;
    }
    r.reloadProgram(std::move(source), programExtension(r.file));
    // After reloadProgram, `working` tells whether the new program loaded.
    if (r.working) return Reload::done;
    problem = "The new program of robot #" + std::to_string(slot) + " did not load";
    return Reload::failed;
}

void applyPendingReloads(World& w) {
    // The queue is emptied before the loop, so the loop walks a list that nothing during the
    // reloads can change.
    const std::vector<int> slots = std::exchange(w.pendingReloads, {});
    for (const int slot : slots) {
        std::string problem;
        // A program that does not load has said so in its own box already.
        if (reloadRobotFromFile(w, slot, problem) == Reload::failed && w.platform && w.robots[slot] &&
            w.robots[slot]->working)
            w.platform->messageBox(problem + ".", "Reload robot");
    }
}

}  // namespace gorvik
