#include "recording/chart_sidecar.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "recording/console_sidecar.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"

namespace gorvik {

std::string chartSidecarPath(const std::string& recordingPath) { return recordingPath + ".charts.jsonl.gz"; }

std::string chartRobotsJson(int32_t game, const std::vector<ChartRobot>& robots) {
    std::string out = "{\"game\":" + std::to_string(game) + ",\"robots\":[";
    for (const ChartRobot& r : robots) {
        if (out.back() != '[') out += ',';
        out += '[' + std::to_string(r.slot) + ",\"";
        appendJsonText(out, r.name);
        out += "\"," + std::to_string(r.color & 0xFFFFFF) + ']';
    }
    out += "]}";
    return out;
}

namespace {
// Tenths of `v`, as the file keeps it.
int64_t tenths(double v) { return std::isfinite(v) ? std::llround(std::clamp(v, -1e12, 1e12) * 10) : 0; }

void appendTurn(std::string& out, const ChartTurn& t, std::array<int64_t, tableSize>* lastE,
                std::array<int64_t, tableSize>* lastS) {
    char buf[24];
    auto num = [&](int64_t v) { out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr); };
    out += '[';
    num(t.turn);
    for (const ChartSample& s : t.robots) {
        const size_t slot = static_cast<size_t>(std::clamp(s.slot, 0, tableSize - 1));
        const int64_t e = tenths(s.energy), sh = tenths(s.shields);
        out += ',';
        num(s.slot);
        out += ',';
        num(lastE ? e - (*lastE)[slot] : e);
        out += ',';
        num(lastS ? sh - (*lastS)[slot] : sh);
        out += ',';
        num(std::max<int64_t>(0, s.cpuUs));
        if (lastE) (*lastE)[slot] = e;
        if (lastS) (*lastS)[slot] = sh;
    }
    out += ']';
}
const char cappedNote[] = "{\"capped\":\"The charts file is full; later turns of this match are left out.\"}\n";
}  // namespace

std::string chartTurnJson(const ChartTurn& t) {
    std::string out;
    appendTurn(out, t, nullptr, nullptr);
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
    lastEnergy_.fill(0);
    lastShields_.fill(0);
    file_.add(chartRobotsJson(game, robots) + "\n", game, cappedNote);
}

void ChartFile::add(const ChartTurn& turn) {
    if (!active()) return;
    text_.clear();
    appendTurn(text_, turn, &lastEnergy_, &lastShields_);
    text_ += '\n';
    file_.add(text_, turn.game, cappedNote);
}

}  // namespace gorvik
