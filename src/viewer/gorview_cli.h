// gorview's command line: the window, --info and --export.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace gorvik::view {

struct ViewerOptions {
    enum class Mode { window, info, exportPictures, exportHtml, help, version };
    Mode mode = Mode::window;
    std::string file;   // the recording; empty in window mode: ask with the open dialog
    bool json = false;  // --info as JSON
    std::string out;    // --export / --export-html target
    int scale = 1;
    bool play = false;  // window: start playing at once
};

bool parseViewerOptions(const std::vector<std::string>& args, ViewerOptions& out, std::string& error);
std::string viewerUsage();

// Parses and answers what needs no recording: prints the help, the version
// or the error. Returns the exit status, or -1 when `out.mode` is to run.
int readViewerCommandLine(const std::vector<std::string>& args, ViewerOptions& out, std::ostream& stdOut,
                          std::ostream& stdErr);

// True when `path` names a regular file that can be read; else a message.
bool checkRecording(const std::string& path, std::string& error);

// `gorview --info`: exit status 0, or 2 for an unreadable file.
int runInfo(const ViewerOptions& o, std::ostream& out, std::ostream& err);
// `gorview --export`: 0 done, 2 unreadable recording or bad target, 1 writing failed.
// `progress`: a progress line on `err` (for a terminal).
int runExport(const ViewerOptions& o, std::ostream& err, bool progress);
// `gorview --export-html`: one HTML file that plays the recording in a
// browser. 0 done, 2 unreadable recording or bad target, 1 writing failed.
int runExportHtml(const ViewerOptions& o, std::ostream& err);

}  // namespace gorvik::view
