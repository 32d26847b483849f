#include "recording/chart_sidecar.h"

#include <algorithm>

#include "robot/robot.h"
#include "robot/robot_interface.h"

namespace gorvik {

std::string chartSidecarPath(const std::string& recordingPath) { return recordingPath + ".charts.jsonl"; }

std::string chartRobotJson(int32_t game, const ChartRobot& r) {
    std::string out = "{\"game\":" + std::to_string(game) + ",\"robot\":" + std::to_string(r.slot) + ",\"name\":\"";
    appendJsonText(out, r.name);
    out += "\",\"color\":" + std::to_string(r.color & 0xFFFFFF) + "}";
    return out;
}

std::string chartTurnJson(const ChartTurn& t) {
    std::string out = "{\"game\":" + std::to_string(t.game) + ",\"turn\":" + std::to_string(t.turn) + ",\"robots\":[";
    bool first = true;
    for (const ChartSample& s : t.robots) {
        if (!first) out += ',';
        first = false;
        out += '[' + std::to_string(s.slot) + ',';
        appendNumber(out, s.energy);
        out += ',';
        appendNumber(out, s.shields);
        out += ',' + std::to_string(s.cpuUs) + ']';
    }
    out += "]}";
    return out;
}

void ChartSampler::reset() {
    game_ = turn_ = -1;
    lastCpu_.fill(0);
}

void ChartSampler::afterTurn() {
    if (!w_.inGame || w_.gamesLeft <= 0 || w_.turnCounter <= 0) return;
    // gamesLeft counts the game being played.
    const int32_t game = std::max<int32_t>(1, w_.gameCount - w_.gamesLeft + 1);
    const bool newGame = game != game_ || w_.turnCounter < turn_;
    if (!newGame && w_.turnCounter == turn_) return;
    game_ = game;
    turn_ = w_.turnCounter;
    const int players = w_.players();
    if (newGame) {
        lastCpu_.fill(0);
        std::vector<ChartRobot> robots;
        for (int i = 0; i < players; ++i)
            if (const Robot* r = w_.robots[i].get())
                robots.push_back({i, r->name(), r->interface ? r->interface->bodycolor : 0});
        if (gameStarted) gameStarted(game, robots);
    }
    ChartTurn t;
    t.game = game;
    t.turn = turn_;
    for (int i = 0; i < players; ++i) {
        const Robot* r = w_.robots[i].get();
        if (!r || r->dead) continue;
        const int64_t used = cpuUs_ ? cpuUs_(i) : 0;
        // The count starts over when the program's game does.
        const int64_t delta = used >= lastCpu_[i] ? used - lastCpu_[i] : used;
        lastCpu_[i] = used;
        t.robots.push_back({i, r->energy, r->shields, delta});
    }
    if (turned) turned(t);
}

void ChartFile::addRobots(int32_t game, const std::vector<ChartRobot>& robots) {
    if (!active() || robots.empty()) return;
    std::vector<std::string> lines;
    lines.reserve(robots.size());
    for (const ChartRobot& r : robots) lines.push_back(chartRobotJson(game, r));
    file_.addLines(lines, game, 0);
}

void ChartFile::add(const ChartTurn& turn) {
    if (active()) file_.addLines({chartTurnJson(turn)}, turn.game, turn.turn);
}

}  // namespace gorvik
