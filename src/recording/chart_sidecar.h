// Each robot's energy, shields and processor time, turn by turn, for the
// charts. The recording has no room for them (its frames carry positions
// only), so a recorded match keeps them in a side file (side_file.h) beside
// the recording: "<recording>.charts.jsonl.gz", one JSON value a line. At the
// start of each game a line names its robots, each [slot, name, colour]:
//   {"game":1,"robots":[[3,"scout.3",255],...]}
// then one line per turn with every live robot's values, four numbers each:
//   [57,3,-4,0,120,5,12,-30,96]
// the turn, then for each robot its slot, energy and shields, and the
// processor time in microseconds its program used in that turn. Energy and
// shields are in tenths, each the change from the robot's value in the line
// before in this game (from 0 in its first line: 9805 is 980.5). The
// colour is the robot's bodycolor (red + 256 * green + 65536 * blue). A
// match writes at most maxBytes; past that a line {"capped":"..."} says so.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/world.h"
#include "recording/side_file.h"

namespace gorvik {

struct ChartRobot {
    int slot = 0;
    std::string name;  // Latin-1, as the log shows it
    int32_t color = 0;
};

struct ChartSample {
    int slot = 0;
    double energy = 0, shields = 0;
    int64_t cpuUs = 0;  // used in this turn
};

struct ChartTurn {
    int32_t game = 0, turn = 0;
    std::vector<ChartSample> robots;  // the live robots, in slot order
};

std::string chartSidecarPath(const std::string& recordingPath);
// The lines of the file, without their line ends; a turn's line as the
// first of its game (energy and shields whole, not changes).
std::string chartRobotsJson(int32_t game, const std::vector<ChartRobot>& robots);
std::string chartTurnJson(const ChartTurn& turn);

// Takes each robot's values once per turn of the game being played: call
// afterTurn() after every turn (more calls in the same turn, as while the
// game is paused, take nothing). The game's first sample is preceded by
// gameStarted with the game's robots.
class ChartSampler {
public:
    // Processor time the program of a slot has used in this game, in
    // microseconds (the count starts over with each game).
    using CpuFn = std::function<int64_t(int slot)>;
    ChartSampler(const World& w, CpuFn cpuUs) : w_(w), cpuUs_(std::move(cpuUs)) {}

    void afterTurn();
    // A new match: the next sample starts a game, whatever its number.
    void reset();

    std::function<void(int32_t game, const std::vector<ChartRobot>& robots)> gameStarted;
    std::function<void(const ChartTurn& turn)> turned;

private:
    const World& w_;
    CpuFn cpuUs_;
    int32_t game_ = -1, turn_ = -1;
    std::array<int64_t, tableSize> lastCpu_{};
};

// The file beside a recording.
class ChartFile {
public:
    static constexpr size_t maxBytes = size_t{32} << 20;
    explicit ChartFile(size_t limit = maxBytes) : file_(limit, "charts") {}
    // Starts "<recording>.charts.jsonl.gz" anew; false when it cannot be written.
    bool start(const std::string& recordingPath) { return file_.start(chartSidecarPath(recordingPath)); }
    void addRobots(int32_t game, const std::vector<ChartRobot>& robots);
    void add(const ChartTurn& turn);
    void flush() { file_.flush(); }
    void stop() { file_.stop(); }
    bool active() const { return file_.active(); }
    bool capped() const { return file_.capped(); }

private:
    SideFile file_;
    std::string text_;
    // Each robot's last energy and shields written in this game, in tenths.
    std::array<int64_t, tableSize> lastEnergy_{}, lastShields_{};
};

}  // namespace gorvik
