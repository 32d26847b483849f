// `gorvik --headless`: one match without a window, as fast as the machine
// allows, with the log on standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "jail/jail.h"
#include "options/defaults.h"
#include "scripting/programs/slot_host.h"
#include "web/web_options.h"

namespace gorvik {

struct HeadlessOptions {
    struct RobotFile {
        std::string path;
        int32_t team = -1;
    };
    std::string folder;                 // empty: $GORVIK_HOME, else the per-user data folder
    std::optional<int32_t> games;
    std::optional<int32_t> arenaWidth, arenaHeight;
    std::optional<uint64_t> seed;
    std::optional<int32_t> scoring;
    std::vector<std::string> rules;
    std::optional<std::string> record;
    bool log = false;
    bool listen = false;                // serve the audience (log broadcast on)
    int32_t port = defaultAudiencePort;  // the audience's TCP port; 0: none
    web::WebOptions web;                 // spectators in a browser (port 0: none)
    std::optional<std::string> json;
    int32_t scriptTimeoutMs = ScriptHost::defaultTimeoutMs;
    int32_t cpuPerGameS = SlotHost::defaultCpuAllowanceMs / 1000;  // per robot program and game; 0: no limit
    bool quiet = false;
    bool check = false;
    bool jail = false;  // play shut in (jail/jail.h)
    bool help = false;
    bool version = false;
    std::vector<RobotFile> robots;
};

// Parses the arguments after "--headless". On a bad option returns false with
// a one-line message in `error` that names the problem.
bool parseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& out, std::string& error);

std::string headlessUsage();

// What a jailed match (--jail) may reach: its robot files to read; its
// program's folder (made when missing) and the folders of its outputs to
// write.
jail::Paths jailPaths(const HeadlessOptions& o);

// Parses and answers what needs no match: prints the help, the version or
// the error. Returns the exit status, or -1 when the match is to run.
int readHeadlessCommandLine(const std::vector<std::string>& args, HeadlessOptions& out, std::ostream& stdOut,
                            std::ostream& stdErr);

// Runs the match (or the check) and returns the exit status. Needs a
// QCoreApplication.
int runHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err, bool progress);

}  // namespace gorvik
