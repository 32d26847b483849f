// The robots' console lines of a recorded match, in a file beside the
// recording: "<recording>.console.jsonl", one JSON object a line:
//   {"game":1,"turn":57,"robot":3,"name":"scout.3","kind":"debug","text":"..."}
// kind: "debug" (debugprint), "audience" (TellAudience), "error" (a run-time
// error, its line number in the text), "timeout" (the robot sits out the
// game). Text is UTF-8. The recording itself is not touched. A match writes
// at most maxBytes; past that one line of kind "capped" says so and the rest
// is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gorvik {

struct ConsoleLine {
    int32_t game = 0, turn = 0;
    int slot = -1;
    std::string name;  // the robot's name as the log shows it (Latin-1)
    std::string kind;  // debug, audience, error, timeout
    std::string text;  // Latin-1, as the robot's program gave it
};

std::string consoleSidecarPath(const std::string& recordingPath);
// One line of the file, without its line end.
std::string consoleJson(const ConsoleLine& line);

class ConsoleSidecar {
public:
    static constexpr size_t maxBytes = size_t{4} << 20;

    // Starts the file anew for a match (empty); false when it cannot be written.
    bool start(const std::string& path);
    // Appends one line (the file is opened and closed for it). Nothing after
    // stop() or before start().
    void add(const ConsoleLine& line);
    void stop() { path_.clear(); }
    bool active() const { return !path_.empty(); }
    bool capped() const { return capped_; }
    size_t written() const { return written_; }

private:
    bool append(const std::string& text);
    std::string path_;
    size_t written_ = 0;
    bool capped_ = false;
};

}  // namespace gorvik
