// Each robot's energy, shields and processor time, turn by turn, for the
// charts. The recording has no room for them (its frames carry positions
// only), so a recorded match keeps them in a file beside the recording:
// "<recording>.charts.jsonl", one JSON object a line. At the start of each
// game one line per robot names it:
//   {"game":1,"robot":3,"name":"scout.3","color":255}
// then one line per turn with every live robot's values:
//   {"game":1,"turn":57,"robots":[[3,980.5,40,120],...]}
// each entry [slot, energy, shields, processor time in microseconds the
// robot's program used in that turn]. The colour is the robot's bodycolor
// (red + 256 * green + 65536 * blue). Like the console file, a match writes
// at most maxBytes; past that one line of kind "capped" says so.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/world.h"
#include "recording/console_sidecar.h"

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
std::string chartRobotJson(int32_t game, const ChartRobot& robot);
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
    // Starts "<recording>.charts.jsonl" anew; false when it cannot be written.
    bool start(const std::string& recordingPath) { return file_.start(chartSidecarPath(recordingPath)); }
    void addRobots(int32_t game, const std::vector<ChartRobot>& robots);
    void add(const ChartTurn& turn);
    void stop() { file_.stop(); }
    bool active() const { return file_.active(); }
    bool capped() const { return file_.capped(); }

private:
    ConsoleSidecar file_;
};

}  // namespace gorvik
