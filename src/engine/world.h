// Every shared value of the arena program. The application owns exactly one
// World; procedures take it by reference. Tests build as many as they like.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/match_watcher.h"
#include "engine/missile.h"
#include "engine/random.h"

namespace gorvik {

class Robot;
class Platform;
class Surface;
class MidiLib;
class ScriptHostTable;
class RobotGrid;
class DrawingSink;
class RosterFile;

constexpr int tableSize = 101;  // robots, teams, turn order, missiles: slots 0..100
constexpr int recBlockSize = 1024;

struct World {
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Settings (booleans are stored as bool; the settings file writes them as
    // 16-bit -1 / 0).
    int32_t arenaWidth = 800;
    int32_t arenaHeight = 800;
    int32_t gameCount = 10;
    int32_t animDelay = 0;      // -1 nothing drawn, 0 fast, n > 0 n extra yields per turn
    int32_t scoringMode = 0;    // 0 kills+survival, 1 survival only, 2 kills only
    bool ruleForceLockAll = false;
    bool ruleNoRecharge = false;
    bool ruleNoShields = false;
    bool ruleNoComm = false;
    bool ruleNoTransfer = false;
    bool ruleNoFiring = false;
    bool ruleFrontArmor = false;
    bool ruleFileRestrict = false;
    bool allowUnsafe = false;
    bool blockTelnet = false;
    bool logMatch = false;
    bool broadcastLog = false;
    bool recordMatch = false;
    bool broadcastRecording = false;
    bool boldRobots = false;

    // Derived by updateAspects.
    double arenaAspect = 1.0;
    double circleAspect = 1.0;

    // Match and game state.
    int32_t robotCount = 0;
    int32_t gamesLeft = 0;
    int32_t robotsLeft = 0;
    int32_t turnCounter = 0;
    int32_t turnLimit = 5000;
    int32_t turnLimitStep = 5000;
    bool gameRunning = false;
    // startMatch is running: from its checks until it returns. A match runs
    // on after its last game (results, log, recording end) with gamesLeft
    // already at 0, and yields to the event queue while it logs.
    bool matchActive = false;
    bool beginMatchRequested = false;
    double randomSeed = 0.0;
    int32_t missileCount = 0;
    int32_t trackedRobot = 0;
    double mouseX = 0.0;
    double mouseY = 0.0;
    bool shotFired = false;
    std::string recFileName = "untitled.rec";
    std::string recText;

    // Robots that take part in the game being played: robotCount when the game
    // started. A robot added while a game runs waits for the next game.
    int32_t gameRobots = 0;
    bool inGame = false;
    // Slots whose program is loaded again from its file before the next game.
    std::vector<int> pendingReloads;
    // Robots of the current game; outside a game, the whole roster.
    int32_t players() const { return inGame ? gameRobots : (robotCount < tableSize ? robotCount : tableSize); }

    // Tables.
    std::array<std::unique_ptr<Robot>, tableSize> robots;
    std::array<int32_t, tableSize> teamOf{};
    std::array<int32_t, tableSize> turnOrder{};
    std::array<Missile, tableSize> missiles{};
    std::array<bool, tableSize> socketInUse{};

    // Recording writer.
    std::array<uint8_t, recBlockSize> recBuffer{};
    int32_t recBufferCount = 0;
    bool recordingFailed = false;  // the recording gave up writing in this match
    std::string recUnwritten;      // whole blocks a failed write left, tried again with the next
    std::vector<uint8_t> recTap;   // the record being made, for the watcher

    // Trigonometric tables: round(sin / cos of d degrees * 65536).
    std::array<int32_t, 360> sinTable{};
    std::array<int32_t, 360> cosTable{};

    // The outside world.
    Platform* platform = nullptr;     // required while a match runs
    Surface* surface = nullptr;       // null: nothing is drawn (the arena drawing draws here)
    MidiLib* midi = nullptr;          // null: no sound (the match sound plays here)
    ScriptHostTable* hosts = nullptr; // the engine table `sc`
    MatchWatchers watchers;           // who follows the match (match_watcher.h)
    DrawingSink* drawing = nullptr;   // null: robots' debug drawing is neither shown nor kept
    RosterFile* roster = nullptr;     // null: no roster is kept beside the recording
    std::string folder;               // the program's folder ("" = current)
    Random rng;
    int lineWidth = 1;
    int requestDepth = 0;             // requests nested inside each other
    static constexpr int maxRequestDepth = 64;
    bool quit = false;                // the program is ending: every loop unwinds

    // The robots filed by position while a turn's robots move, so radar and
    // collisions look only near each robot (robot/robot_grid.h), in games of
    // at least gridFrom robots; in smaller ones a pass over every robot is
    // quicker. Both give the same results.
    std::unique_ptr<RobotGrid> grid;
    int32_t gridFrom = 32;
    static constexpr int32_t gridNever = tableSize + 1;
};

void fillTrigTables(World& w);
void updateAspects(World& w);

// Path of a file the program names by itself, in the program's folder.
std::string inFolder(const World& w, const std::string& name);

}  // namespace gorvik
