// Who the robots of a recording are. A recording's frames list the live
// robots' positions in slot order, without names or colours; the roster
// beside it ("<recording>.roster.jsonl", plain text, one JSON object a line)
// says whose each entry is, so a viewer can draw every robot in its colours
// with its name. Frames are counted from 0, the first frame of the file;
// each line holds from its frame on, until a later line replaces it:
//   {"frame":0,"robots":[[slot,"name",team,body,gun,radar],...]}
//     the match's robots: team -1 for none, colours as the robot's
//     bodycolor, guncolor and radarcolor (red + 256 * green + 65536 * blue);
//     written again whenever one of them changes (a new game, a colour set)
//   {"frame":0,"game":1,"live":[0,1,3]}
//     the slots of the frame's robot entries, in order; written again
//     whenever a robot dies or a game begins.
// A match writes at most maxBytes of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/side_file.h"

namespace gorvik {

struct World;

std::string rosterPath(const std::string& recordingPath);

class RosterFile {
public:
    static constexpr size_t maxBytes = size_t{4} << 20;
    RosterFile() : file_(maxBytes, "roster", false) {}
    // Starts "<recording>.roster.jsonl" anew; the next frame is frame 0.
    bool start(const std::string& recordingPath);
    // A frame has been recorded: says what changed since the one before.
    void frame(const World& w);
    void flush() { file_.flush(); }
    void stop() { file_.stop(); }
    bool active() const { return file_.active(); }

private:
    struct Entry {
        int slot;
        std::string name;
        int32_t team, body, gun, radar;
        bool operator==(const Entry&) const = default;
    };
    SideFile file_;
    int64_t frames_ = 0;
    int32_t game_ = 0;
    bool between_ = true;  // before the first game, or after a frame without robots
    std::vector<Entry> robots_;
    std::vector<int> live_;
    std::string text_;
};

}  // namespace gorvik
