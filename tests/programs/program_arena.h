// Robots with real programs: a World wired to the real script hosts of both
// languages and to a recording test platform.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "display/drawing.h"
#include "engine/match.h"
#include "engine/world.h"
#include "recording/writer.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "scripting/programs/script_hosts.h"
#include "sound/match_sound.h"
#include "support/fakes.h"
#include "support/temp_folder.h"

namespace gorvik::test {

struct ProgramArena {
    World w;
    // The match drawn, recorded and sounded as the program does it.
    ArenaDrawing drawing{w};
    MatchRecorder recorder{w};
    MatchSound sound{w};
    TestPlatform platform;
    ScriptHosts hosts;
    TempFolder dir;
    std::filesystem::path folder = dir.path;

    explicit ProgramArena(int timeoutMs = 2000, int64_t cpuAllowanceMs = SlotHost::defaultCpuAllowanceMs)
        : hosts(platformEnv(w), timeoutMs, cpuAllowanceMs) {
        w.platform = &platform;
        w.hosts = &hosts;
        w.animDelay = -1;
        w.folder = folder.string();
    }

    // Loads `text` as if read from a file with extension `ext`; returns the slot.
    int load(const std::string& text, const std::string& ext, int team = -1) {
        const int slot = w.robotCount;
        w.teamOf[slot] = team;
        w.robots[slot] = std::make_unique<Robot>(w);
        w.robots[slot]->loadrobot(text, ext);
        return slot;
    }
    Robot& robot(int slot) { return *w.robots[slot]; }
    RobotInterface& rba(int slot) { return *w.robots[slot]->interface; }
    // Evaluates an expression in the robot's program.
    Value eval(int slot, const std::string& expr) {
        Value v;
        EXPECT_TRUE(robot(slot).sc->eval(expr, v)) << expr << ": " << robot(slot).sc->error().description;
        return v;
    }
    void exec(int slot, const std::string& stmt) {
        EXPECT_TRUE(robot(slot).sc->executeStatement(stmt)) << stmt << ": " << robot(slot).sc->error().description;
    }
    // Puts the loaded robots into a game without running one: placed, alive.
    void beginGame() {
        w.gamesLeft = 1;
        w.gameRobots = w.robotCount;
        w.inGame = true;
        shuffleTurnOrder(w);
        for (int p = 0; p < w.gameRobots; ++p) robot(w.turnOrder[p]).reset();
        w.robotsLeft = w.gameRobots;
        w.turnCounter = 1;
    }
    std::string file(const std::string& name) const { return (folder / name).string(); }
};

}  // namespace gorvik::test
