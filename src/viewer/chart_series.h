// What the charts show: per robot, its energy, shields and processor time
// over one game, with memory bounded however long the game runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recording/chart_sidecar.h"

namespace gorvik {

struct ChartPoint {
    int32_t turn = 0;
    double value = 0;
    bool operator==(const ChartPoint&) const = default;
};

// One line of a chart. It keeps every turn until `capacity` points are
// kept; then each two neighbours become one and every kept point stands for
// twice as many turns as before (its stride), so a series never holds more
// than `capacity` points plus the one being filled. A point standing for
// several turns keeps the most telling of them: the lowest for energy and
// shields (a robot's worst moment), the highest for processor time (its
// slowest turn); of equals, the earliest.
class ChartSeries {
public:
    enum class Keep { low, high };
    static constexpr size_t defaultCapacity = 512;

    explicit ChartSeries(Keep keep = Keep::low, size_t capacity = defaultCapacity);
    // Turns must rise; a sample for a turn not after the last one is ignored.
    void add(int32_t turn, double value);
    // The kept points and, last, the one being filled.
    std::vector<ChartPoint> points() const;
    int32_t stride() const { return stride_; }
    bool empty() const { return kept_.empty() && pending_ == 0; }
    int32_t lastTurn() const { return lastTurn_; }
    // The value of the point nearest to `turn`; false when there is none.
    bool valueAt(int32_t turn, double& value) const;

private:
    bool better(const ChartPoint& a, const ChartPoint& b) const {
        return keep_ == Keep::low ? a.value < b.value : a.value > b.value;
    }
    Keep keep_;
    size_t capacity_;
    std::vector<ChartPoint> kept_;
    ChartPoint filling_;
    int32_t pending_ = 0;  // samples in filling_
    int32_t stride_ = 1;
    int32_t lastTurn_ = 0;
};

enum class ChartQuantity { energy, shields, cpu };
constexpr int chartQuantities = 3;
// "Energy", "Shields", "Processor time (ms)".
const char* chartQuantityName(ChartQuantity q);

struct RobotChartLine {
    int slot = 0;
    std::string name;  // Latin-1
    int32_t color = 0;
    std::array<ChartSeries, chartQuantities> series{ChartSeries(ChartSeries::Keep::low),
                                                    ChartSeries(ChartSeries::Keep::low),
                                                    ChartSeries(ChartSeries::Keep::high)};
    const ChartSeries& of(ChartQuantity q) const { return series[static_cast<size_t>(q)]; }
};

// The charts of one game: a line per robot, in slot order.
class ChartData {
public:
    // Starts over for `game`.
    void clear(int32_t game = 0);
    int32_t game() const { return game_; }
    // Names a robot (or names it anew).
    void setRobot(const ChartRobot& robot);
    // One turn's samples; a robot not named gets "Robot.N". Processor time
    // is charted in milliseconds.
    void add(const ChartTurn& turn);
    const std::vector<RobotChartLine>& robots() const { return robots_; }
    const RobotChartLine* robot(int slot) const;
    int32_t lastTurn() const { return lastTurn_; }
    // Counts changes, so a view can tell whether to paint anew.
    uint64_t version() const { return version_; }
    // Counts changes of the robots and their names alone.
    uint64_t robotsVersion() const { return robotsVersion_; }

private:
    RobotChartLine* line(int slot);
    int32_t game_ = 0, lastTurn_ = 0;
    uint64_t version_ = 0, robotsVersion_ = 0;
    std::vector<RobotChartLine> robots_;
};

}  // namespace gorvik
