// Turning a recording into pictures: an animated GIF, or one PNG per frame.
// The frames are drawn exactly as the window draws them.
#pragma once

#include <functional>
#include <string>

namespace gorvik::view {

struct ExportOptions {
    std::string recording;
    std::string out;  // "NAME.gif": an animated GIF; anything else: a folder of PNG frames
    int scale = 1;    // integer zoom of the 256 x 256 view, 1..maxScale
    // Called now and then with the bytes read so far; may be empty.
    std::function<void(int64_t frames, int64_t bytesRead)> progress;
};

constexpr int maxScale = 8;
// The last picture stays this long before an animated GIF starts again.
constexpr int gifHoldCentiseconds = 200;

struct ExportResult {
    bool ok = false;
    std::string error;       // when not ok
    int64_t frames = 0;      // frames of the recording drawn
    int64_t pictures = 0;    // GIF images or PNG files written
};

enum class ExportFormat {
    gif,        // one animated GIF file
    pngFolder,  // a folder of PNG files, one per frame
};
// The format a target names: "NAME.gif" (any case) is a GIF, anything else a folder.
ExportFormat exportFormat(const std::string& out);

ExportResult exportRecording(const ExportOptions& options);

}  // namespace gorvik::view
