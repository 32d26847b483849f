// What the match benchmarks share: the sample robots, a platform that keeps
// quiet, and a game started by hand (as runGame starts one) so that turns can
// be timed one by one.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/match.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"

namespace gorvik::bench {

struct QuietPlatform : Platform {
    void messageBox(const std::string&, const std::string&) override {}
    double secondsSinceMidnight() override { return 1000.0; }
    void debugPrint(const std::string&) override {}
};

inline std::vector<std::string> sampleRobots() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(GORVIK_SOURCE_DIR) + "/robots")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".vbr" || ext == ".jsr") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline void beginGame(World& w) {
    w.gamesLeft = 1000;
    w.inGame = true;
    w.gameRobots = w.robotCount;
    w.turnLimit = w.turnLimitStep = 5000;
    shuffleTurnOrder(w);
    w.turnCounter = 0;
    w.missileCount = 0;
    for (int p = 0; p < w.gameRobots; ++p) w.robots[w.turnOrder[p]]->Init();
    w.robotsLeft = w.gameRobots;
}

}  // namespace gorvik::bench
