// The arena window's command line. Parsed by the small `gorvik` launcher (so
// a bad command line is answered without loading the window's libraries) and
// again by the window program it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "options/defaults.h"
#include "web/web_options.h"

namespace gorvik {

struct WindowOptions {
    std::string folder;               // empty: $GORVIK_HOME, else the per-user data folder
    bool noreload = false;            // end at once when another instance runs
    bool start = false;               // press "start" once the window is up
    std::vector<std::string> robots;  // loaded as "Load into new match" would, team -1
    int32_t port = defaultAudiencePort;  // the audience's port; 0: no audience
    web::WebOptions web;              // spectators in a browser (port 0: none)
    // For this run only: gorvik.ini keeps its own values unless the player
    // changes them in the settings dialog.
    std::optional<int32_t> games;
    std::optional<int32_t> arena;      // width and height
    std::optional<int32_t> animDelay;  // -1 none, 0 fast, n > 0 slow
    bool help = false;
    bool version = false;
    std::string lockFolder;           // where instances meet; empty: the user's runtime folder
};

// False with a one-line message in `error` on a bad command line.
bool parseWindowOptions(const std::vector<std::string>& args, WindowOptions& out, std::string& error);
std::string windowUsage();

// Parses and answers what needs no window: prints the help, the version or
// the error. Returns the exit status, or -1 when the window is to open.
int readWindowCommandLine(const std::vector<std::string>& args, WindowOptions& out, std::ostream& stdOut,
                          std::ostream& stdErr);

// "none", "fast", "slow" or "slow=SPEED" (SPEED 1..3999, the settings
// dialog's slider; slow alone is its default, 2000) as an animation delay.
std::optional<int32_t> animationDelay(const std::string& text);

}  // namespace gorvik
