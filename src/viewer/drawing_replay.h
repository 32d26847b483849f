// The robots' debug drawing a recorded match left beside its recording
// ("<recording>.draw.jsonl.gz", recording/console_sidecar.h), for gorview to
// show over the turn being replayed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "robot/robot_interface_drawing.h"

namespace gorvik::view {

// Reads the drawing file of a recording, in the order of play. Lines and
// shapes that are not what the game writes are skipped, and a robot's turn
// keeps no more shapes than the game allows; a file larger than the game
// ever writes is read only up to that size. Missing file: nothing.
std::vector<RobotDrawing> readDrawFile(const std::string& recordingPath);

class ReplayDrawings {
public:
    void load(const std::string& recordingPath);
    void clear() { all_.clear(); }
    // The drawings of every robot in (game, turn); empty when none drew.
    std::vector<const RobotDrawing*> at(int game, int turn) const;
    bool empty() const { return all_.empty(); }
    size_t size() const { return all_.size(); }

private:
    std::vector<RobotDrawing> all_;
};

}  // namespace gorvik::view
