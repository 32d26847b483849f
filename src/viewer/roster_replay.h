// Who the robots of a recording are, from the roster beside it
// ("<recording>.roster.jsonl", recording/roster.h): for each frame, the
// robot of each of its entries with its name, team and colours. A recording
// without a roster has none, and plays in black as before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QColor>
#include <QString>

namespace gorvik::view {

struct RosterRobot {
    int slot = 0;
    QString name;
    int team = -1;
    QColor body = Qt::black, gun = Qt::black, radar = Qt::black;
};

// The file is outside input: lines that are not what the game writes are
// skipped, lines whose frame goes back are dropped, no line holds more than
// the robot table, and the file is read only up to the size the game writes.
class ReplayRoster {
public:
    void load(const std::string& recordingPath);
    void clear();
    bool empty() const { return live_.empty(); }
    // The robots of frame `frame` (0: the file's first), one per robot entry
    // of the frame in order; empty when the roster does not say.
    std::vector<RosterRobot> at(int64_t frame) const;

private:
    struct Robots {
        int64_t frame;
        std::vector<RosterRobot> robots;
    };
    struct Live {
        int64_t frame;
        std::vector<int> entries;
    };
    std::vector<Robots> robots_;
    std::vector<Live> live_;
};

}  // namespace gorvik::view
