/*
 * Implements the bounded chart series and ChartData, the per-game collection of robot lines.
 * Samples enter through ChartData::add, which finds or creates the robot's line and feeds each of
 * its three series. Each series merges neighbouring points as it fills, so its size stays bounded.
 * Lines are kept sorted by slot, and every change bumps version_ (and robotsVersion_ when robots
 * or names change) so views can tell what to repaint.
 */
#include "viewer/chart_series.h"

#include <algorithm>
#include <cmath>

namespace gorvik {

// A capacity below 2 is raised to 2, so a full series always has at least one pair to merge.
ChartSeries::ChartSeries(Keep keep, size_t capacity) : keep_(keep), capacity_(std::max<size_t>(capacity, 2)) {}

void ChartSeries::add(int32_t turn, double value) {
    // The empty check lets the first sample through whatever lastTurn_ holds; after that, a turn
    // equal to or before the last one is dropped.
    if (!empty() && turn <= lastTurn_) return;
    if (!std::isfinite(value)) return;
    lastTurn_ = turn;
    const ChartPoint p{turn, value};
    // filling_ restarts with the first sample of each stride and is replaced only by a strictly
    // better value, so among equal values the earliest stays.
    if (pending_ == 0 || better(p, filling_)) filling_ = p;
    // With a stride of 4, a point is pushed only after four accepted samples have passed through
    // filling_.
    if (++pending_ < stride_) return;
    kept_.push_back(filling_);
    pending_ = 0;
    if (kept_.size() < capacity_) return;
    // Full: neighbours pair up, each pair keeping its more telling point.
    const size_t half = kept_.size() / 2;
    for (size_t i = 0; i < half; ++i) {
        const ChartPoint& a = kept_[2 * i];
        const ChartPoint& b = kept_[2 * i + 1];
        kept_[i] = better(b, a) ? b : a;
    }
    // This can only happen when capacity is odd. With capacity 5, the first four points merge into
    // two, and the fifth becomes filling_ already counting one of the two samples the new stride
    // needs, so it is not lost by the resize.
    const bool odd = kept_.size() % 2 != 0;
    if (odd) {
        // The last one starts the next pair.
        filling_ = kept_.back();
        pending_ = stride_;
    }
    kept_.resize(half);
    stride_ *= 2;
}

std::vector<ChartPoint> ChartSeries::points() const {
    std::vector<ChartPoint> out = kept_;
    if (pending_ > 0) out.push_back(filling_);
    return out;
}

bool ChartSeries::valueAt(int32_t turn, double& value) const {
    const std::vector<ChartPoint> all = points();
    if (all.empty()) return false;
    // The binary search relies on rising turns, which add enforces.
    auto it = std::lower_bound(all.begin(), all.end(), turn,
                               [](const ChartPoint& p, int32_t t) { return p.turn < t; });
    // Past the last point, the last one is used; otherwise the nearer neighbour wins and a tie
    // goes to the later point. With points at turns 4 and 8, turn 6 gives the value at 8 and turn
    // 5 the value at 4.
    if (it == all.end()) --it;
    else if (it != all.begin() && turn - std::prev(it)->turn < it->turn - turn) --it;
    value = it->value;
    return true;
}

const char* chartQuantityName(ChartQuantity q) {
    switch (q) {
    case ChartQuantity::energy: return "Energy";
    case ChartQuantity::shields: return "Shields";
    case ChartQuantity::cpu: return "Processor time (ms)";
    }
    return "";
}

// Both counters rise so that views and the robot list both see the reset.
void ChartData::clear(int32_t game) {
    game_ = game;
    lastTurn_ = 0;
    robots_.clear();
    ++version_;
    ++robotsVersion_;
}

// The binary search keeps robots_ in slot order. Only a slot that is not present yet is
// range-checked, and it gets a placeholder name such as "Robot.7" until setRobot names it.
RobotChartLine* ChartData::line(int slot) {
    auto it = std::lower_bound(robots_.begin(), robots_.end(), slot,
                               [](const RobotChartLine& l, int s) { return l.slot < s; });
    if (it != robots_.end() && it->slot == slot) return &*it;
    if (slot < 0 || slot >= tableSize) return nullptr;
    RobotChartLine fresh;
    fresh.slot = slot;
    fresh.name = "Robot." + std::to_string(slot);
    ++robotsVersion_;
    return &*robots_.insert(it, std::move(fresh));
}

const RobotChartLine* ChartData::robot(int slot) const {
    for (const RobotChartLine& l : robots_)
        if (l.slot == slot) return &l;
    return nullptr;
}

void ChartData::setRobot(const ChartRobot& robot) {
    RobotChartLine* l = line(robot.slot);
    if (!l) return;
    l->name = robot.name;
    // Only the low 24 colour bits are kept; the top byte is dropped.
    l->color = robot.color & 0xFFFFFF;
    ++version_;
    ++robotsVersion_;
}

void ChartData::add(const ChartTurn& turn) {
    for (const ChartSample& s : turn.robots) {
        RobotChartLine* l = line(s.slot);
        if (!l) continue;
        l->series[0].add(turn.turn, s.energy);
        l->series[1].add(turn.turn, s.shields);
        // Microseconds become milliseconds: 2500 µs is charted as 2.5.
        l->series[2].add(turn.turn, static_cast<double>(s.cpuUs) / 1000.0);
    }
    // max keeps lastTurn_ from going back when a turn arrives that the series ignore.
    lastTurn_ = std::max(lastTurn_, turn.turn);
    ++version_;
}

}  // namespace gorvik
