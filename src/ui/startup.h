// The window mode of gorvik: its command line, the single-instance test,
// start-up and the settings file's safe saving.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/window_options.h"

class QLockFile;

namespace gorvik {

struct World;
class MidiOut;

// Every robot file named exists; names the first missing one on `err`.
bool robotFilesExist(const WindowOptions& options, std::ostream& err);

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

// The settings given on the command line for this run only (--games,
// --arena, --animation), over those read from gorvik.ini.
// Returns the values they replace, as read from the file.
struct RunOnlySettings {
    int32_t gameCount = 0, arenaWidth = 0, arenaHeight = 0, animDelay = 0;
};
RunOnlySettings applyRunOptions(World& w, const WindowOptions& options);

// After the window has saved its settings at the end: a run-only value the
// player did not change in the settings dialog goes back to the value the
// file had. Changes nothing when the file was not saved (a remote EXIT).
void restoreRunOptions(const RunOnlySettings& fromFile, const WindowOptions& options, const std::string& path);

// Runs the window until it closes; returns the exit status. Needs a
// QApplication. `midiOut` null: no sound device (the sound box says so).
int runWindow(const WindowOptions& options, MidiOut* midiOut);

}  // namespace gorvik
