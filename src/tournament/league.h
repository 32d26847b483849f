// Leagues: a plan file expanded into independent matches, each played by
// its own `gorvik --headless` process, the results kept one file per match
// in a league folder, and standings worked out from whatever results exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gorvik::tournament {

enum class Format { roundRobin, melee, meleeGroups, teams, teamMelee };

const char* formatName(Format f);

// One robot file of the plan, with its team (-1: none).
struct PlanRobot {
    std::string path;  // absolute
    int32_t team = -1;
};

// Who is ranked: a robot (plain formats) or a team (team formats).
struct Entrant {
    std::string name;
    std::vector<int> robots;  // indexes into Plan::robots
};

struct Plan {
    std::string name;
    std::vector<PlanRobot> robots;
    std::vector<Entrant> entrants;
    Format format = Format::roundRobin;
    int group = 4;                       // melee-groups: robots per match
    int games = 1;                       // games per match
    std::vector<uint64_t> seeds;         // one match per seed for every pairing, group or melee
    int32_t arenaWidth = 800, arenaHeight = 800;
    int scoring = 0;                     // 0 kills+survival, 1 survival, 2 kills
    std::vector<std::string> rules;
    int scriptTimeoutMs = 10000;
    int matchTimeoutS = 300;             // wall-clock limit of one match
    bool record = false;
};

// Reads a plan; robot paths and globs are relative to the plan's folder. On
// a mistake returns false with "FILE:LINE: what is wrong" in `error`.
bool readPlan(const std::string& path, Plan& plan, std::string& error);
// The same from text (`where` names the file in messages, `base` is the
// folder relative paths start from).
bool parsePlan(const std::string& text, const std::string& where, const std::string& base, Plan& plan,
               std::string& error);

// One match of the league.
struct Job {
    int index = 0;
    int round = 0;                       // which seed of the plan (the rating period)
    uint64_t seed = 0;
    std::vector<int> robots;             // indexes into Plan::robots, in slot order
};

std::vector<Job> expandPlan(const Plan& plan);
// The job as one line of JSON: index, robots, teams, seed, settings.
std::string jobJson(const Plan& plan, const Job& job);

// The arguments after the program's name that play the job headless.
std::vector<std::string> headlessArgs(const Plan& plan, const Job& job, const std::string& folder,
                                      const std::string& json, const std::string& record);

// ---- the league folder ----

// What one match came to.
struct MatchResult {
    int index = -1;
    int round = 0;
    uint64_t seed = 0;
    bool done = false;                   // false: failed, see reason
    std::string reason;
    std::vector<int> robots;             // plan robot indexes, slot order
    std::vector<int64_t> scores;         // per slot
    std::string recording;               // relative to the league folder; empty when none
};

std::string resultJson(const MatchResult& r);
bool parseResult(const std::string& text, MatchResult& r);

// The league folder's record of what it plays: the plan's entrants and
// settings and hashes of the plan and robot files.
struct Manifest {
    std::string planHash;
    std::vector<std::pair<std::string, std::string>> robotHashes;  // path, hash
    std::string name;
    Format format = Format::roundRobin;
    int games = 1;
    int scoring = 0;
    int jobs = 0;
    std::vector<Entrant> entrants;
    std::vector<int> robotEntrant;      // plan robot index -> entrant
};

Manifest makeManifest(const Plan& plan, const std::string& planText);
std::string manifestJson(const Manifest& m);
bool parseManifest(const std::string& text, Manifest& m);
// Why a league folder's manifest does not fit the plan; empty when it does.
std::string manifestMismatch(const Manifest& kept, const Manifest& now);

// Prepares `dir` for the plan: creates it with its manifest, or checks that
// the manifest kept there is this plan's. With `fresh`, a folder of another
// plan is started anew (its old results moved aside). Returns false with a
// message in `error`.
bool openLeague(const std::string& dir, const Plan& plan, const std::string& planText, bool fresh,
                std::string& error);

std::string resultPath(const std::string& dir, int index);
// Reads the results in the folder (by index; a missing or unreadable file is
// a match not played).
std::vector<std::optional<MatchResult>> readResults(const std::string& dir, int jobs);

// A JSON string of 8-bit text (control characters escaped).
std::string jsonQuote(const std::string& s);
// A well-mixed 64-bit value of x (seeds are drawn from it).
uint64_t mix64(uint64_t x);

// Writes `text` into `path` whole: a temporary file beside it, then rename.
bool writeWhole(const std::string& path, const std::string& text);
bool readWhole(const std::string& path, std::string& text, size_t limit = size_t(64) << 20);

// ---- playing ----

struct PlayOptions {
    std::string gorvik;                 // the gorvik executable
    std::string dir;                    // the league folder
    int jobs = 1;                       // matches at once
    bool progress = false;              // progress bar on standard error
    bool retryFailed = false;
};

// Plays the given jobs not yet finished in the folder; returns how many
// failed (their results say why).
int playJobs(const Plan& plan, const std::vector<Job>& jobs, const PlayOptions& options);

// ---- standings ----

struct Glicko {
    double rating = 1500, rd = 350, volatility = 0.06;
};

struct GlickoGame {
    double rating, rd, score;  // the opponent and the result (1 win, 0.5 draw, 0 loss)
};

// One rating period of Glicko-2 for one player; tau is the system constant.
Glicko glickoUpdate(const Glicko& player, const std::vector<GlickoGame>& games, double tau = 0.5);

struct Standing {
    int entrant = 0;
    int matches = 0, games = 0, wins = 0, failed = 0;
    int64_t score = 0;
    Glicko rating;
};

struct Standings {
    std::string name;
    Format format = Format::roundRobin;
    int planned = 0, done = 0, failed = 0;
    std::vector<std::string> names;          // by entrant
    std::vector<Standing> table;             // ranked
    std::vector<std::vector<double>> points; // [a][b]: a's points against b (win 1, draw 1/2)
    std::vector<std::vector<int>> meetings;  // [a][b]: pairwise meetings
    // recordings of each pairing: [a][b] -> relative paths
    std::vector<std::vector<std::vector<std::string>>> recordings;
};

Standings computeStandings(const Manifest& m, const std::vector<std::optional<MatchResult>>& results);
std::string standingsJson(const Standings& s);
std::string standingsText(const Standings& s);
// `toLeague`: the league folder relative to the HTML file, for links.
std::string standingsHtml(const Standings& s, const std::string& toLeague);

// `gorvik tournament ...`: argv[0] is "tournament".
int tournamentMain(int argc, char** argv);

}  // namespace gorvik::tournament
