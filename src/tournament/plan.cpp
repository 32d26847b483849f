// The plan file: TOML, every mistake reported with its line.
#include <glob.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "engine/rule_table.h"
#include "tournament/league.h"

namespace fs = std::filesystem;

namespace gorvik::tournament {

// Gives the spelling a plan uses for each format. parsePlan matches the "format" value against
// these strings and also uses them in its messages, so renaming one here changes what plans must
// say.
const char* formatName(Format f) {
    switch (f) {
        case Format::roundRobin: return "round-robin";
        case Format::melee: return "melee";
        case Format::meleeGroups: return "melee-groups";
        case Format::teams: return "teams";
        case Format::teamMelee: return "team-melee";
    }
    return "?";
}

namespace {

// These are the only top-level keys parsePlan accepts; any other key fails at its line. A new
// setting therefore needs an entry here as well as the code below that reads it.
const char* const keys[] = {"name",  "robots", "format", "group",   "games",          "seeds", "seed",
                            "arena", "rules",  "scoring", "script-timeout", "match-timeout", "record",
                            "jail"};

// maxSeeds limits both a seeds list and a seeds count. maxJobs limits matches per round times
// seeds, checked at the end of parsePlan.
constexpr int maxSeeds = 10000;
constexpr int maxRobots = maxLeagueRobots;
constexpr int maxJobs = 1000000;

// Holds the plan's name and a reference to the caller's error string. Each at() writes
// "where:line: what" into that string and returns false, so a check can simply `return p.at(...)`.
struct Problem {
    std::string where;
    std::string& error;
    bool at(const toml::node& n, const std::string& what) {
        error = where + ":" + std::to_string(n.source().begin.line) + ": " + what;
        return false;
    }
    // A line of 0 or less leaves out the line number. planTextBounded reports 0 for a plan that is
    // too large as a whole.
    bool at(int line, const std::string& what) {
        error = where + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what;
        return false;
    }
};

// The range is inclusive. For example, games = 0 against 1..1000 gives "games must be between 1
// and 1000, not 0", and out is left unchanged.
bool intIn(Problem& p, const toml::node& n, const std::string& key, int64_t lo, int64_t hi, int64_t& out) {
    // Asked of a float, the reader converts it whatever its size: only integers are asked.
    if (!n.is_integer()) return p.at(n, key + " must be a whole number");
    const auto v = n.value<int64_t>();
    if (!v) return p.at(n, key + " must be a whole number");
    if (*v < lo || *v > hi)
        return p.at(n, key + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", not " +
                           std::to_string(*v));
    out = *v;
    return true;
}

// This is the file name without its last extension, so "robots/a.vbr" gives "a".
std::string stem(const std::string& path) { return fs::path(path).stem().string(); }

// Robot files named by one entry: a path or a glob, relative to `base`.
bool expandRobot(Problem& p, const toml::node& n, const std::string& pattern, const std::string& base,
                 std::vector<std::string>& out) {
    if (pattern.empty()) return p.at(n, "a robot entry is empty");
    // A relative entry is taken from base, the plan's folder, and not from the current directory.
    const std::string full = fs::path(pattern).is_absolute() ? pattern : (fs::path(base) / pattern).string();
    // Without any of *, ? or [, the entry must name one existing regular file. It is stored weakly
    // canonical, so readRobots sees the same file named two ways as a duplicate.
    if (pattern.find_first_of("*?[") == std::string::npos) {
        std::error_code ec;
        if (!fs::is_regular_file(full, ec)) return p.at(n, "no such robot file: " + pattern);
        out.push_back(fs::weakly_canonical(full, ec).string());
        return true;
    }
    glob_t g{};
    // Any nonzero result, no match included, leaves found empty. Matches that are not regular
    // files are dropped, and the rest are sorted by canonical path so their order is fixed.
    const int rc = glob(full.c_str(), 0, nullptr, &g);
    std::vector<std::string> found;
    if (rc == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            std::error_code ec;
            if (fs::is_regular_file(g.gl_pathv[i], ec)) found.push_back(fs::weakly_canonical(g.gl_pathv[i], ec).string());
        }
    globfree(&g);
    if (found.empty()) return p.at(n, "no robot file matches " + pattern);
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

// An entry is either a string or a table with file and an optional team in -1..99. A missing team
// stays -1, which means the robot has none. seen catches a file given twice, even when two globs
// reach it.
bool readRobots(Problem& p, const toml::node& node, const std::string& base, Plan& plan) {
    const toml::array* list = node.as_array();
    if (!list) return p.at(node, "robots must be a list of robot files");
    std::set<std::string> seen;
    for (const toml::node& entry : *list) {
        std::string pattern;
        int64_t team = -1;
        const toml::node* at = &entry;
        // The optional string is only dereferenced once is_string has confirmed it holds one.
        if (const auto s = entry.value<std::string>(); entry.is_string()) {
            pattern = *s;
        } else if (const toml::table* t = entry.as_table()) {
            for (const auto& [k, v] : *t)
                if (k.str() != "file" && k.str() != "team")
                    return p.at(v, "unknown key '" + std::string(k.str()) + "' in a robot entry (file, team)");
            const toml::node* file = t->get("file");
            if (!file || !file->is_string()) return p.at(entry, "a robot entry needs file = \"PATH\"");
            pattern = *file->value<std::string>();
            // From here on, errors point at the file key's line rather than the whole entry.
            at = file;
            if (const toml::node* tn = t->get("team"); tn && !intIn(p, *tn, "team", -1, 99, team)) return false;
        } else {
            return p.at(entry, "a robot entry is a file name or { file = \"PATH\", team = N }");
        }
        std::vector<std::string> files;
        if (!expandRobot(p, *at, pattern, base, files)) return false;
        for (const std::string& f : files) {
            if (!seen.insert(f).second) return p.at(*at, "robot file listed twice: " + f);
            plan.robots.push_back({f, static_cast<int32_t>(team)});
        }
    }
    // The count is checked after globs expand, so one pattern alone can go over the limit.
    if (static_cast<int>(plan.robots.size()) > maxRobots)
        return p.at(node, "at most " + std::to_string(maxRobots) + " robots in a league");
    return true;
}

bool teamFormat(Format f) { return f == Format::teams || f == Format::teamMelee; }

// Entrants: every robot, or every team; names from the file names, made
// unique with the folder when two files share a name.
bool makeEntrants(Problem& p, int line, Plan& plan) {
    if (teamFormat(plan.format)) {
        std::map<int32_t, std::vector<int>> teams;
        for (size_t i = 0; i < plan.robots.size(); ++i) {
            if (plan.robots[i].team < 0)
                return p.at(line, "format " + std::string(formatName(plan.format)) +
                                      " needs a team for every robot; " + plan.robots[i].path + " has none");
            teams[plan.robots[i].team].push_back(static_cast<int>(i));
        }
        for (const auto& [team, members] : teams) plan.entrants.push_back({"team " + std::to_string(team), members});
    } else {
        std::map<std::string, int> count;
        for (const PlanRobot& r : plan.robots) ++count[stem(r.path)];
        for (size_t i = 0; i < plan.robots.size(); ++i) {
            const std::string& path = plan.robots[i].path;
            std::string name = stem(path);
            if (count[name] > 1) name = fs::path(path).parent_path().filename().string() + "/" + name;
            plan.entrants.push_back({name, {static_cast<int>(i)}});
        }
    }
    // In team formats this counts teams, so four robots all on team 1 still fail.
    if (plan.entrants.size() < 2) return p.at(line, "a league needs at least two " +
                                                        std::string(teamFormat(plan.format) ? "teams" : "robots"));
    return true;
}

}  // namespace

// plan is reset first, and on failure it is left partly filled. Keys are read in a fixed order,
// because entrants, the group check and the match count need format, group and seeds already set.
bool parsePlan(const std::string& text, const std::string& where, const std::string& base, Plan& plan,
               std::string& error) {
    plan = Plan{};
    Problem p{where, error};
    int line = 0;
    std::string what;
    // The text check runs before toml::parse, so keys or nesting too deep for the reader never
    // reach it.
    if (!planTextBounded(text, line, what)) return p.at(line, what);
    toml::table root;
    try {
        root = toml::parse(text, where);
    } catch (const toml::parse_error& e) {
        return p.at(static_cast<int>(e.source().begin.line), std::string(e.description()));
    }
    for (const auto& [k, v] : root) {
        if (std::find(std::begin(keys), std::end(keys), k.str()) == std::end(keys))
            return p.at(v, "unknown key '" + std::string(k.str()) + "'");
    }
    // n is scratch space shared by the intIn calls below.
    int64_t n = 0;
    if (const toml::node* v = root.get("name")) {
        if (!v->is_string()) return p.at(*v, "name must be text");
        plan.name = *v->value<std::string>();
        // It is shown in terminals and pages: one line of printable text.
        for (unsigned char c : plan.name)
            if (c < 0x20 || c == 0x7f) return p.at(*v, "name must be one line of printable text");
        if (plan.name.size() > 200) return p.at(*v, "name must be at most 200 characters");
    }
    const toml::node* robots = root.get("robots");
    if (!robots) return p.at(1, "the plan names no robots (robots = [\"robots/a.vbr\", ...])");
    if (!readRobots(p, *robots, base, plan)) return false;
    // Errors about entrants and match counts point here. Without a format key, this is the robots
    // line and the format stays at Plan's default.
    int formatLine = robots->source().begin.line;
    if (const toml::node* v = root.get("format")) {
        formatLine = v->source().begin.line;
        // A value that is not a string reads as "" and fails as an unknown format.
        const std::string f = v->value<std::string>().value_or("");
        bool known = false;
        for (Format candidate : {Format::roundRobin, Format::melee, Format::meleeGroups, Format::teams, Format::teamMelee})
            if (f == formatName(candidate)) plan.format = candidate, known = true;
        if (!known)
            return p.at(*v, "format must be round-robin, melee, melee-groups, teams or team-melee, not '" + f + "'");
    }
    if (const toml::node* v = root.get("group")) {
        if (!intIn(p, *v, "group", 2, maxRobots, n)) return false;
        plan.group = static_cast<int>(n);
    }
    if (const toml::node* v = root.get("games")) {
        if (!intIn(p, *v, "games", 1, 1000, n)) return false;
        plan.games = static_cast<int>(n);
    }
    // base64 is the base seed, 1 when no seed is given. An explicit seeds list does not use it.
    uint64_t base64 = 1;
    if (const toml::node* v = root.get("seed")) {
        if (!intIn(p, *v, "seed", 0, INT64_MAX, n)) return false;
        base64 = static_cast<uint64_t>(n);
    }
    // A list gives the seeds themselves, each distinct and used as written. A whole number N
    // derives N seeds from the base seed. For example, seeds = 3 with seed = 1 mixes 1000003,
    // 1000004 and 1000005.
    if (const toml::node* v = root.get("seeds")) {
        if (const toml::array* list = v->as_array()) {
            if (list->empty()) return p.at(*v, "seeds must not be empty");
            if (list->size() > maxSeeds) return p.at(*v, "at most " + std::to_string(maxSeeds) + " seeds");
            std::set<uint64_t> seen;
            for (const toml::node& s : *list) {
                if (!intIn(p, s, "a seed", 0, INT64_MAX, n)) return false;
                if (!seen.insert(static_cast<uint64_t>(n)).second) return p.at(s, "seed " + std::to_string(n) + " given twice");
                plan.seeds.push_back(static_cast<uint64_t>(n));
            }
        } else {
            if (!intIn(p, *v, "seeds", 1, maxSeeds, n)) return false;
            // 52 bits, so a seed is exact in any JSON reader.
            for (int64_t i = 0; i < n; ++i) plan.seeds.push_back(mix64(base64 * 1000003 + static_cast<uint64_t>(i)) >> 12);
        }
    } else {
        // With no seeds key there is one seed, equal to the first that seeds = N would derive from
        // the same base seed (i = 0).
        plan.seeds.push_back(mix64(base64 * 1000003) >> 12);
    }
    // A single number makes a square arena. A list of two numbers gives width and height. Both
    // sides must lie within minArenaSide..maxArenaSide.
    if (const toml::node* v = root.get("arena")) {
        int64_t w = 0, h = 0;
        if (v->is_integer()) {
            if (!intIn(p, *v, "arena", minArenaSide, maxArenaSide, w)) return false;
            h = w;
        } else if (const toml::array* a = v->as_array(); a && a->size() == 2) {
            if (!intIn(p, *a->get(0), "arena width", minArenaSide, maxArenaSide, w) ||
                !intIn(p, *a->get(1), "arena height", minArenaSide, maxArenaSide, h))
                return false;
        } else {
            return p.at(*v, "arena must be a size (800) or [width, height]");
        }
        plan.arenaWidth = static_cast<int32_t>(w);
        plan.arenaHeight = static_cast<int32_t>(h);
    }
    // Each rule must be known to findRule. A repeated rule is kept once, at its first place.
    if (const toml::node* v = root.get("rules")) {
        const toml::array* a = v->as_array();
        if (!a) return p.at(*v, "rules must be a list of rule names");
        for (const toml::node& r : *a) {
            const std::string name = r.value<std::string>().value_or("");
            if (!findRule(name)) return p.at(r, "unknown rule '" + name + "' (" + ruleNames() + ")");
            if (std::find(plan.rules.begin(), plan.rules.end(), name) == plan.rules.end()) plan.rules.push_back(name);
        }
    }
    // Scoring is either a number 0..2 or its name, and each name maps to the same number:
    // kills-and-survival 0, survival 1, kills 2.
    if (const toml::node* v = root.get("scoring")) {
        const std::string s = v->value<std::string>().value_or("");
        if (v->is_integer()) {
            if (!intIn(p, *v, "scoring", 0, 2, n)) return false;
            plan.scoring = static_cast<int>(n);
        } else if (s == "kills-and-survival") {
            plan.scoring = 0;
        } else if (s == "survival") {
            plan.scoring = 1;
        } else if (s == "kills") {
            plan.scoring = 2;
        } else {
            return p.at(*v, "scoring must be kills-and-survival, survival or kills");
        }
    }
    // script-timeout is in milliseconds, up to 600000. match-timeout, read next, is in seconds, up
    // to 86400.
    if (const toml::node* v = root.get("script-timeout")) {
        if (!intIn(p, *v, "script-timeout (ms)", 1, 600000, n)) return false;
        plan.scriptTimeoutMs = static_cast<int>(n);
    }
    if (const toml::node* v = root.get("match-timeout")) {
        if (!intIn(p, *v, "match-timeout (s)", 1, 86400, n)) return false;
        plan.matchTimeoutS = static_cast<int>(n);
    }
    if (const toml::node* v = root.get("record")) {
        if (!v->is_boolean()) return p.at(*v, "record must be true or false");
        plan.record = *v->value<bool>();
    }
    if (const toml::node* v = root.get("jail")) {
        if (!v->is_boolean()) return p.at(*v, "jail must be true or false");
        plan.jail = *v->value<bool>();
    }
    // Entrants are built only after every key is read, since they depend on the format.
    if (!makeEntrants(p, formatLine, plan)) return false;
    // The group is checked against entrants, not robots. The error names the group line, or the
    // format line when group was left at its default.
    if (plan.format == Format::meleeGroups && plan.group > static_cast<int>(plan.entrants.size()))
        return p.at(root.get("group") ? root.get("group")->source().begin.line : formatLine,
                    "group of " + std::to_string(plan.group) + " is larger than the league's " +
                        std::to_string(plan.entrants.size()) + " robots");
    // Matches per round: round-robin and teams have e(e-1)/2 pairings, so 10 entrants give 45.
    // Melee groups have ceil(e/group), so 10 entrants in groups of 3 give 4. The other formats
    // have 1. For example, 45 pairings times 10000 seeds is 450000, which passes.
    const size_t e = plan.entrants.size();
    size_t perRound = 1;
    if (plan.format == Format::roundRobin || plan.format == Format::teams) perRound = e * (e - 1) / 2;
    if (plan.format == Format::meleeGroups) perRound = (e + plan.group - 1) / plan.group;
    if (perRound * plan.seeds.size() > maxJobs)
        return p.at(formatLine, "the plan makes more than " + std::to_string(maxJobs) + " matches");
    return true;
}

// The plan is read whole, up to 1 MB. A read failure gives one message without its cause.
bool readPlan(const std::string& path, Plan& plan, std::string& error) {
    std::string text;
    if (!readWhole(path, text, size_t(1) << 20)) {
        error = "cannot read the plan " + path;
        return false;
    }
    std::error_code ec;
    // The plan's absolute folder becomes the base against which relative robot entries are
    // resolved.
    const std::string base = fs::absolute(path, ec).parent_path().string();
    return parsePlan(text, path, base, plan, error);
}

}  // namespace gorvik::tournament
