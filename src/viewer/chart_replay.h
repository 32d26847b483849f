// The charts of a recorded match, from the file beside its recording
// ("<recording>.charts.jsonl.gz", recording/chart_sidecar.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "viewer/chart_series.h"

namespace gorvik::view {

// The file is outside input: lines that are not what the game writes are
// skipped, values are kept finite and within bounds, turns that do not rise
// are dropped, no more than maxGames games are kept, and a file larger than
// the game ever writes is read only up to that size. Missing file: none.
class ReplayCharts {
public:
    static constexpr size_t maxGames = 1000;

    void load(const std::string& recordingPath);
    void clear() { games_.clear(); }
    bool empty() const { return games_.empty(); }
    // The charts of a game (1-based); null when the file has none for it.
    const ChartData* game(int32_t game) const;
    const std::map<int32_t, ChartData>& games() const { return games_; }

private:
    std::map<int32_t, ChartData> games_;
};

}  // namespace gorvik::view
