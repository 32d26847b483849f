/*
 * Builds the option table of `gorvik --headless` and turns a command line into HeadlessOptions.
 * headlessSpec binds each option to a field of the options it is given; a second reference,
 * `team`, is state shared between the `--team` option and the robot-file operands. Every result
 * the table's parse calls "run" then goes through checkRun for the checks that concern the whole
 * line. jailPaths reads the parsed options afterwards to name what a jailed run may read and
 * write.
 */
#include <filesystem>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/headless.h"
#include "engine/rule_table.h"
#include "options/defaults.h"
#include "options/options.h"
#include "scripting/languages.h"

namespace gorvik {

namespace {

using options::Option;
using options::wholeNumber;
using options::wants;

// A value given to an output option that names a robot program (or another
// option) is almost always a forgotten value: the next argument was taken in
// its place, and writing there would overwrite an input.
bool looksLikeInput(const std::string& v) {
    // A lone "-" is not counted as an option; "--log" or "-x" is.
    if (v.size() > 1 && v[0] == '-') return true;
    const size_t dot = v.find_last_of('.');
    const size_t slash = v.find_last_of('/');
    // Only a dot in the last path component counts: "runs.d/out" has its dot before the slash and
    // is taken as a plain output name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = v.substr(dot + 1);
    // The extension is lowercased before the check, so the letter case of a program's extension
    // does not hide it.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return isProgramExtension(ext);
}

Option outputFile(std::string name, std::string help, std::optional<std::string>& target) {
    // The lambda keeps a reference to `target`, so the options object must outlive the spec; it
    // returns an empty string on success and the message otherwise, and a repeated option
    // overwrites the earlier value.
    options::Take take = [name, &target](const std::string& v) {
        if (v.empty()) return name + " wants a file name";
        if (looksLikeInput(v)) return name + " wants a file to write, not '" + v + "'";
        target = v;
        return std::string();
    };
    return {std::move(name), "FILE", std::move(help), std::move(take)};
}

// The headless runner's table. `team` is the team of the robot files that follow.
options::Spec headlessSpec(HeadlessOptions& o, int32_t& team) {
    options::Spec spec;
    spec.program = "gorvik";
    spec.usage =
        "Usage: gorvik --headless [options] [--] ROBOT...\n"
        "Plays one match of the robot program files, in order, without a window and as fast\n"
        "as the machine allows. Every log line is printed as it happens; the results follow.\n"
        "Settings come from gorvik.ini in the program's folder; options override them for\n"
        "this run only (gorvik.ini is never written).\n";
    spec.options = {
        options::text("--folder", "DIR",
                      "the program's folder (gorvik.ini, gorvik.log, results.txt,\n"
                      "robot files); default $GORVIK_HOME, else the user's data folder",
                      o.folder, "a folder name"),
        options::number("--games", "N", "games in the match", o.games, 0, INT32_MAX, "a number of 0 or more"),
        {"--arena", "N | WxH", "arena size in arena units, " + arenaSides() + " each",
         [&o](const std::string& v) {
             // With no 'x' the single number fills both sides: "300" gives 300x300, while
             // "200x150" is split at the 'x' into width 200 and height 150.
             int32_t wd = 0, ht = 0;
             const size_t x = v.find_first_of("xX");
             const bool ok = x == std::string::npos
                                 ? wholeNumber(v, wd) && wholeNumber(v, ht)
                                 : wholeNumber(v.substr(0, x), wd) && wholeNumber(v.substr(x + 1), ht);
             // Both sides must pass the bounds; nothing is stored unless the whole value is good.
             if (!ok || wd < minArenaSide || wd > maxArenaSide || ht < minArenaSide || ht > maxArenaSide)
                 return wants("--arena", "N or WxH with sizes " + arenaSides(), v);
             o.arenaWidth = wd;
             o.arenaHeight = ht;
             return std::string();
         }},
        {"--seed", "N", "fixed seed: the same command prints the same output",
         [&o](const std::string& v) {
             // The seed is kept as a full 64-bit value; the runner later uses it modulo 86400 for
             // its clock.
             uint64_t n = 0;
             if (!wholeNumber(v, n)) return wants("--seed", "a whole number of 0 or more", v);
             o.seed = n;
             return std::string();
         }},
        options::number("--team", "T", "team of the robot files that follow (default -1, no team)", INT32_MIN,
                        INT32_MAX, "a whole number", [&team](int32_t n) { team = n; }),
        options::number("--scoring", "0|1|2", "0 kills+survival, 1 survival only, 2 kills only", o.scoring, 0, 2,
                        "0, 1 or 2"),
        {"--rule", "NAME", options::wrap("switch a rule on (repeatable): " + ruleNames(), 60),
         [&o](const std::string& v) {
             // Only known names are stored; the runner looks each one up again to switch its rule
             // on.
             if (!findRule(v)) return "unknown rule '" + v + "'";
             o.rules.push_back(v);
             return std::string();
         }},
        outputFile("--record", "record the match into FILE (.rec)", o.record),
        options::flag("--log", "write gorvik.log in the program's folder", o.log),
        outputFile("--json", "also write the results as JSON", o.json),
        options::flag("--listen",
                      "serve the audience during the match (TCP, all interfaces):\n"
                      "clients get the log, chat, fetch files and may send the\n"
                      "remote commands unless \"Block telnet cmds\" is on",
                      o.listen),
        options::number("--port", "N",
                        "the audience's port (default " + std::to_string(defaultAudiencePort) + "; 0: no audience)",
                        o.port, 0, 65535, "a port 0..65535"),
        options::number("--script-timeout", "MS",
                        "longest run of one robot routine call (default " + std::to_string(ScriptHost::defaultTimeoutMs) +
                            ")",
                        o.scriptTimeoutMs, 1, INT32_MAX, "milliseconds above 0"),
        options::number("--cpu-per-game", "S",
                        "processor seconds a robot program may use in one game before\n"
                        "it sits out the rest of it (default " +
                            std::to_string(SlotHost::defaultCpuAllowanceMs / 1000) + "; 0: no limit)",
                        o.cpuPerGameS, 0, 86400, "seconds 0..86400"),
        options::flag("--quiet", "do not print log lines", o.quiet),
        options::flag("--check", "only compile the robot files and report their errors", o.check),
        options::flag("--jail",
                      "play shut in, for strangers' robots: no network, files\n"
                      "read-only but the program's folder and the outputs, no new\n"
                      "processes or programs (needs --folder; Linux 5.13 or later)",
                      o.jail),
    };
    // The browser spectators' options are appended after the table's own options.
    web::addWebOptions(spec, o.web);
    // Each robot file takes the team in force where it stands, so "a --team 2 b" puts a in team -1
    // and b in team 2.
    spec.operand = [&o, &team](const std::string& file) {
        o.robots.push_back({file, team});
        return std::string();
    };
    spec.notes =
        "While the match runs, gorvik-link (same user) reaches its remote command channel.\n"
        "\n"
        "Exit status: 0 done, 1 --check found errors, 2 bad command line, robot file or output\n"
        "file, 3 the match could not be played (a robot did not fit into the arena, or a remote\n"
        "EXIT ended it), 4 the match was played but the recording, results.txt or the JSON file\n"
        "could not be written.\n";
    return spec;
}

}  // namespace

std::string headlessUsage() {
    HeadlessOptions o;
    // A throwaway options object and team give the help text the defaults it shows.
    int32_t team = -1;
    return options::helpText(headlessSpec(o, team));
}

namespace {

// The checks of a whole command line that is to run a match.
std::string checkRun(const HeadlessOptions& o) {
    // Runs only after a parse whose outcome is "run", so help and version need no robot files.
    if (o.robots.empty()) return "no robot files given";
    // The paths are compared as strings only; the runner later compares the files themselves
    // before the match.
    for (const auto& r : o.robots)
        if ((o.json && *o.json == r.path) || (o.record && *o.record == r.path))
            return "the robot file " + r.path + " is also given as an output file";
    if (o.jail && o.folder.empty()) return "--jail needs --folder: the one folder the match may write in";
    // The audience counts as network only when --listen is given with a port other than 0.
    if (o.jail && ((o.listen && o.port != 0) || o.web.port != 0))
        return "--jail plays without a network: leave out --listen and --web";
    return {};
}

}  // namespace

jail::Paths jailPaths(const HeadlessOptions& o) {
    namespace fs = std::filesystem;
    jail::Paths p;
    std::error_code ec;
    for (const auto& r : o.robots) p.readable.push_back(fs::absolute(r.path, ec).string());
    if (!o.folder.empty()) {
        // The folder is made now, before the jail is entered, so that it exists when named as
        // writable; failures are caught by the error code and ignored.
        fs::create_directories(o.folder, ec);
        p.writable.push_back(fs::absolute(o.folder, ec).string());
    }
    for (const std::optional<std::string>& out : {o.json, o.record})
        if (out) {
            // The output file may not exist yet, so its parent folder is named instead, and only
            // when that folder exists.
            const fs::path dir = fs::absolute(*out, ec).parent_path();
            if (fs::is_directory(dir, ec)) p.writable.push_back(dir.string());
        }
    return p;
}

int readHeadlessCommandLine(const std::vector<std::string>& args, HeadlessOptions& o, std::ostream& out,
                            std::ostream& err) {
    // The team starts at -1 for every parse, so files given before any --team have no team.
    int32_t team = -1;
    const options::Spec spec = headlessSpec(o, team);
    options::Result r = options::parse(spec, args);
    // A line that parsed cleanly can still be refused by checkRun, which turns the outcome into an
    // error before it is answered.
    if (r.outcome == options::Outcome::run) {
        r.error = checkRun(o);
        if (!r.error.empty()) r.outcome = options::Outcome::error;
    }
    return options::answer(spec, r, out, err);
}

bool parseHeadlessOptions(const std::vector<std::string>& args, HeadlessOptions& o, std::string& error) {
    int32_t team = -1;
    const options::Result r = options::parse(headlessSpec(o, team), args);
    switch (r.outcome) {
    case options::Outcome::error:
        error = r.error;
        return false;
    case options::Outcome::help:
        o.help = true;
        return true;
    case options::Outcome::version:
        o.version = true;
        return true;
    case options::Outcome::run:
        break;
    }
    // Unlike readHeadlessCommandLine, help and version here are only flagged in the options for
    // the caller to act on, and checkRun decides the result only for a run.
    error = checkRun(o);
    return error.empty();
}

}  // namespace gorvik
