// The window mode of gorvik: its command line, the single-instance test,
// start-up and the settings file's safe saving.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "web/web_options.h"

class QLockFile;

namespace gorvik {

struct World;
class MidiOut;

struct WindowOptions {
    std::string folder;               // empty: $GORVIK_HOME, else the per-user data folder
    bool noreload = false;            // end at once when another instance runs
    bool start = false;               // press "start" once the window is up
    std::vector<std::string> robots;  // loaded as "Load into new match" would, team -1
    int port = 12232;                 // the audience's port; 0: no audience
    web::WebOptions web;              // spectators in a browser (port 0: none)
    bool help = false;
    std::string lockFolder;           // where instances meet; empty: the user's runtime folder
};

bool parseWindowOptions(const std::vector<std::string>& args, WindowOptions& out, std::string& error);
const char* windowUsage();

// Every robot file named exists; names the first missing one on `err`.
bool robotFilesExist(const WindowOptions& options, std::ostream& err);

// The program's folder as chosen on the command line or by default; created.
std::string resolveProgramFolder(const std::string& folder);

// Instances find each other through a lock file in the user's runtime folder
// ($XDG_RUNTIME_DIR): the first instance holds it while it runs. A lock left
// by an instance that died is taken over.
class InstanceLock {
public:
    // `folder` empty: the user's runtime folder.
    explicit InstanceLock(const std::string& folder = {});
    ~InstanceLock();
    // True when this is the only instance (it now holds the lock).
    bool acquire();
    bool held() const;
    std::string path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<QLockFile> lock_;
};

// Writes the settings file whole or not at all: into a new file beside it
// (bytes past the settings, of a longer older file, are kept), then renamed
// over it.
bool saveSettingsFile(const World& w, const std::string& path);

// Runs the window until it closes; returns the exit status. Needs a
// QApplication. `midiOut` null: no sound device (the sound box says so).
int runWindow(const WindowOptions& options, MidiOut* midiOut);

}  // namespace gorvik
