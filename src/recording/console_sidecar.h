// The robots' console lines of a recorded match, in a file beside the
// recording: "<recording>.console.jsonl.gz", a side file (side_file.h), one
// JSON array a line:
//   [game,turn,robot,"name","kind","text"]
// kind: "debug" (debugprint), "audience" (TellAudience), "error" (a run-time
// error, its line number in the text), "timeout" (the robot sits out the
// game). Text is UTF-8. The recording itself is not touched. A match writes
// at most maxBytes; past that one line of kind "capped" says so and the rest
// is left out.
//
// The robots' debug drawing goes to "<recording>.draw.jsonl.gz" the same
// way. A game's first line gives its number, the arena's size in arena units
// and the step its numbers count in, in tenths of a unit (10: whole units,
// on an arena of 256 units a side or more, as the recording places robots no
// finer; 1: tenths on a smaller one):
//   {"game":1,"aw":1000,"ah":1000,"step":10}
// then one line per robot and turn that drew, the shapes in the order drawn:
//   [turn,robot,"l",x1,y1,x2,y2,"c",x,y,r,"r",x,y,w,h,"t",x,y,"text","k",color,...]
// "k" sets the colour of the shapes after it (black at each line's start).
// Numbers are whole steps. A shape of the same kind at the same place in the
// robot's line before, in the same game, gives its numbers as changes from
// that shape's; any other as they are. Past the limit a line
// {"capped":"..."} says so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recording/side_file.h"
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

// The console line of what the engine reports, game and turn not yet set:
// a debugprint line as the platform gets it ("Robot #N: " CR LF text), or a
// log text that is a robot's (an error, a TellAudience line, a time-out).
// False for a log text that is no robot's.
ConsoleLine debugprintLine(const std::string& line);
bool robotLogLine(const World& w, const std::string& text, ConsoleLine& out);
// Sets the line's game, turn and robot name from the world as it is now.
void stampConsoleLine(const World& w, ConsoleLine& line);

std::string consoleSidecarPath(const std::string& recordingPath);
// One line of the file, without its line end.
std::string consoleJson(const ConsoleLine& line);

std::string drawSidecarPath(const std::string& recordingPath);
// One robot's turn as the web page's stream carries it (a JSON object).
std::string drawJson(const RobotDrawing& drawing);
// A shape as the drawing file last gave it, in steps.
struct DrawnShape {
    DrawShape::Kind kind = DrawShape::Kind::Line;
    std::array<int64_t, 4> v{};
};
// The step of a drawing file's numbers on an arena of that size, in tenths.
int64_t drawStep(int32_t arenaWidth, int32_t arenaHeight);
// One robot's turn as a line of the drawing file, without its line end;
// `previous` is the robot's shapes of its line before in this game (null:
// none), updated to these.
std::string drawLine(const RobotDrawing& drawing, std::vector<DrawnShape>* previous);

class ConsoleSidecar {
public:
    static constexpr size_t maxBytes = size_t{4} << 20;
    static constexpr size_t maxDrawBytes = size_t{32} << 20;

    explicit ConsoleSidecar(size_t limit = maxBytes) : file_(limit, "console") {}
    // Starts the file anew for a match (empty); false when it cannot be written.
    bool start(const std::string& path) { return file_.start(path); }
    // Appends one line. Nothing after stop() or before start().
    void add(const ConsoleLine& line);
    void flush() { file_.flush(); }
    void stop() { file_.stop(); }
    bool active() const { return file_.active(); }
    bool capped() const { return file_.capped(); }
    size_t written() const { return file_.written(); }

private:
    SideFile file_;
};

// The drawing file of a recorded match: each finished turn of TurnDrawings
// as its lines.
class DrawingFile {
public:
    explicit DrawingFile(size_t limit = ConsoleSidecar::maxDrawBytes) : file_(limit, "drawing") {}
    // Starts "<recording>.draw.jsonl.gz" anew; false when it cannot be written.
    bool start(const std::string& recordingPath);
    void add(const std::vector<RobotDrawing>& turn);
    void flush() { file_.flush(); }
    void stop() { file_.stop(); }
    bool active() const { return file_.active(); }
    bool capped() const { return file_.capped(); }

private:
    SideFile file_;
    int32_t game_ = 0, aw_ = 0, ah_ = 0;
    std::string text_;
    std::array<std::vector<DrawnShape>, tableSize> previous_;
};

}  // namespace gorvik
