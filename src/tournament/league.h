// Leagues: a plan file expanded into independent matches, each played by
// its own `gorvik --headless` process, the results kept one file per match
// in a league folder, and standings worked out from whatever results exist.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scripting/script_host.h"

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
    int scriptTimeoutMs = ScriptHost::defaultTimeoutMs;
    int matchTimeoutS = 300;             // wall-clock limit of one match
    bool record = false;
    // Each match shut in (gorvik --headless --jail): strangers' robots reach
    // no network and nothing outside their match. Off only for a kernel
    // without landlock.
    bool jail = true;
};

// Reads a plan; robot paths and globs are relative to the plan's folder. On
// a mistake returns false with "FILE:LINE: what is wrong" in `error`.
bool readPlan(const std::string& path, Plan& plan, std::string& error);
// The same from text (`where` names the file in messages, `base` is the
// folder relative paths start from).
bool parsePlan(const std::string& text, const std::string& where, const std::string& base, Plan& plan,
               std::string& error);

// Plans are small: a bound on what is handed to the TOML reader at all.
constexpr size_t maxPlanBytes = size_t(1) << 20;
constexpr size_t maxPlanNesting = 8;     // arrays and inline tables inside each other
constexpr size_t maxPlanKeyParts = 8;    // a.b.c: the parts of one key or table header
// Whether `text` is within those bounds; if not, `line` (0: the whole text)
// and `what` say where and why. Strings and comments are skipped as TOML
// reads them, so a dot or a bracket inside them counts for nothing.
bool planTextBounded(const std::string& text, int& line, std::string& what);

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
    int forfeit = -1;                    // the slot whose robot forfeited (done, scores all 0); -1: none
    std::vector<std::string> notes;      // what the runner cut or stopped, for the organiser
};

// "Not answering: robot N \"NAME\" has been in one call for T ms": the match
// process's word that a robot sits in one call past its time-out.
struct NotAnswering {
    int slot = -1;
    std::string name;
    int64_t ms = 0;
};
std::optional<NotAnswering> parseNotAnswering(const std::string& line);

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
    int group = 4;                      // melee-groups: robots per match
    std::vector<uint64_t> seeds;        // empty in a folder of an older runner: results checked less closely
};

// The most robots a league may hold (a plan's and a league record's bound).
constexpr int maxLeagueRobots = 100;

Manifest makeManifest(const Plan& plan, const std::string& planText);
std::string manifestJson(const Manifest& m);
bool parseManifest(const std::string& text, Manifest& m);
// Why a league folder's manifest does not fit the plan; empty when it does.
std::string manifestMismatch(const Manifest& kept, const Manifest& now);

// Prepares `dir` for the plan: creates it with its manifest, or checks that
// the manifest kept there is this plan's. With `fresh`, a folder of another
// plan is started anew: its results, recordings and record move to
// DIR/previous/N (the first free N), never deleted. Returns false with a
// message in `error`.
bool openLeague(const std::string& dir, const Plan& plan, const std::string& planText, bool fresh,
                std::string& error);

std::string resultPath(const std::string& dir, int index);
// Reads the results in the folder (by index; a missing or unreadable file is
// a match not played).
std::vector<std::optional<MatchResult>> readResults(const std::string& dir, int jobs);
// The same, keeping only results that fit the league: the robots, round and
// seed of their match, scores for every robot, the recording's own name.
// `rejected` counts those dropped.
std::vector<std::optional<MatchResult>> readResults(const std::string& dir, const Manifest& m, int& rejected);
// Whether a result fits the match the league planned under its index.
bool resultFits(const MatchResult& r, const Manifest& m, const std::vector<Job>& planned);
// The league's matches as its record knows them (empty when the record
// predates kept seeds).
std::vector<Job> plannedJobs(const Manifest& m);
std::string recordingName(int index);  // "000042.rec"

// ---- the folder lock ----

// `run` holds the league folder alone, `play` processes share it; each
// match a player plays is claimed first, so two players never play the
// same match. Both are released when the process ends, however it ends.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();
    // `what` names the holder ("tournament run"). False with the reason, and
    // who holds the folder when known, in `error`.
    bool take(const std::string& dir, bool alone, const std::string& what, std::string& error);
    void release();

private:
    int fd_ = -1;
    bool alone_ = false;
};

// A claim of match `index` in `dir`: -1 when another player holds it.
int claimMatch(const std::string& dir, int index);
// Gives a claim up (its file goes once the match's result is written).
void releaseClaim(const std::string& dir, int index, int fd);

// A JSON string of a name or path (UTF-8; a stray byte is taken as its
// Latin-1 character): base/json_text.h.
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
    std::ostream* report = nullptr;     // else a line per some matches or 10 s here
    bool retryFailed = false;
    // What one match may write: its files in all (recording, side files,
    // robot files; a match past it is stopped and fails), and its standard
    // error (read as it comes; beyond this much it is dropped, not kept).
    uint64_t fileLimit = uint64_t(512) << 20;
    uint64_t errorLimit = uint64_t(1) << 20;
    bool pages = true;                  // a browser page beside each recording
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
    int rejected = 0;                        // results that did not fit the league
    std::vector<std::string> names;          // by entrant
    std::vector<Standing> table;             // ranked
    // Pairings that met, only those: (a, b) -> a's points against b (win 1,
    // draw 1/2), their meetings and the recordings of them.
    struct Pair {
        double points = 0;
        int meetings = 0;
        std::vector<std::string> recordings;
    };
    std::map<std::pair<int, int>, Pair> pairs;
    const Pair* pair(int a, int b) const;
};

Standings computeStandings(const Manifest& m, const std::vector<std::optional<MatchResult>>& results);
std::string standingsJson(const Standings& s);
std::string standingsText(const Standings& s);
// `toLeague`: the league folder relative to the HTML file, for links; a
// recording is linked to the page that plays it when that page is there.
std::string standingsHtml(const Standings& s, const std::string& toLeague);

// Text from a league folder made safe for a terminal: control characters,
// DEL, C1 controls and bytes that are no UTF-8 shown as \xNN; one line.
std::string terminalSafe(const std::string& s);

// `gorvik tournament ...`: argv[0] is "tournament".
int tournamentMain(int argc, char** argv);

}  // namespace gorvik::tournament
