// What a recording holds, read without a window: `gorview --info`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recording/reader.h"

namespace gorvik::view {

struct Summary {
    struct Score {
        std::string name;
        std::string score;
    };
    int64_t frames = 0;
    int games = 0;                       // games begun ("N games remaining" lines)
    int gamesEnded = 0;                  // frames without robots: the turn that ended a game
    std::vector<std::string> robots;     // from the last results, else from the events
    std::vector<std::string> winners;    // each game's winner by name ("NAME won this game.")
    std::vector<Score> results;          // the last "Results thus far:" block
    double seconds = 0;                  // frames at 54.6 per second
    bool endRecord = false;
    bool fillSound = false;              // 255s to the end of the last block, nothing after it
    rec::Reader::Stop stop = rec::Reader::Stop::none;
    int64_t clippedRecords = 0;          // records whose counts or text exceeded the tables
    int64_t bytes = 0;                   // stream bytes read
    std::string text;                    // all log text (single-byte, CR LF)
};

Summary summarize(const std::string& path);

// Recording text is single-byte (Latin-1); terminals and JSON want UTF-8.
std::string latin1ToUtf8(const std::string& s);
// The summary as lines of text and as JSON (both UTF-8, ending with a newline).
std::string summaryText(const std::string& path, const Summary& s);
std::string summaryJson(const std::string& path, const Summary& s);

}  // namespace gorvik::view
