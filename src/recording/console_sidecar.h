// The robots' console lines of a recorded match, in a file beside the
// recording: "<recording>.console.jsonl", one JSON object a line:
//   {"game":1,"turn":57,"robot":3,"name":"scout.3","kind":"debug","text":"..."}
// kind: "debug" (debugprint), "audience" (TellAudience), "error" (a run-time
// error, its line number in the text), "timeout" (the robot sits out the
// game). Text is UTF-8. The recording itself is not touched. A match writes
// at most maxBytes; past that one line of kind "capped" says so and the rest
// is left out.
//
// The robots' debug drawing goes to "<recording>.draw.jsonl" the same way,
// one line per robot and turn that drew, the shapes in the order drawn, each
// an array of the member's arguments:
//   {"game":1,"turn":57,"robot":3,"aw":1000,"ah":1000,"shapes":[
//     ["line",x1,y1,x2,y2,color],["circle",x,y,r,color],
//     ["rect",x,y,w,h,color],["text",x,y,"text",color]]}
// aw and ah: the arena's width and height in arena units, which the shapes'
// coordinates are in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "robot/robot_interface_drawing.h"

namespace gorvik {

struct ConsoleLine {
    int32_t game = 0, turn = 0;
    int slot = -1;
    std::string name;  // the robot's name as the log shows it (Latin-1)
    std::string kind;  // debug, audience, error, timeout
    std::string text;  // Latin-1, as the robot's program gave it
};

// Latin-1 text -> the body of a JSON string, in UTF-8.
void appendJsonText(std::string& out, const std::string& text);
// A number to hundredths (more than a screen shows), never "-0".
void appendNumber(std::string& out, double v);

std::string consoleSidecarPath(const std::string& recordingPath);
// One line of the file, without its line end.
std::string consoleJson(const ConsoleLine& line);

std::string drawSidecarPath(const std::string& recordingPath);
// One line of the drawing file, without its line end.
std::string drawJson(const RobotDrawing& drawing);

class ConsoleSidecar {
public:
    static constexpr size_t maxBytes = size_t{4} << 20;
    static constexpr size_t maxDrawBytes = size_t{32} << 20;

    // `what` names the file in the note past the limit ("console", "drawing").
    explicit ConsoleSidecar(size_t limit = maxBytes, std::string what = "console")
        : limit_(limit), what_(std::move(what)) {}
    // Starts the file anew for a match (empty); false when it cannot be written.
    bool start(const std::string& path);
    // Appends one line (the file is opened and closed for it). Nothing after
    // stop() or before start().
    void add(const ConsoleLine& line);
    // Appends lines already made (one file operation for all of them).
    void addLines(const std::vector<std::string>& lines, int32_t game, int32_t turn);
    void stop() { path_.clear(); }
    bool active() const { return !path_.empty(); }
    bool capped() const { return capped_; }
    size_t written() const { return written_; }

private:
    bool append(const std::string& text);
    size_t limit_;
    std::string what_;
    std::string path_;
    size_t written_ = 0;
    bool capped_ = false;
};

// The drawing file of a recorded match: each finished turn of TurnDrawings
// as its lines, written at once.
class DrawingFile {
public:
    // Starts "<recording>.draw.jsonl" anew; false when it cannot be written.
    bool start(const std::string& recordingPath) { return file_.start(drawSidecarPath(recordingPath)); }
    void add(const std::vector<RobotDrawing>& turn);
    void stop() { file_.stop(); }
    bool active() const { return file_.active(); }

private:
    ConsoleSidecar file_{ConsoleSidecar::maxDrawBytes, "drawing"};
};

}  // namespace gorvik
