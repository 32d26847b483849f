// The plan's matches, and the files of the league folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/json_text.h"
#include "tournament/league.h"

namespace fs = std::filesystem;

namespace gorvik::tournament {

namespace {

// Joins f's text for each element into a JSON array with ", " between them: {1, 2} with
// std::to_string gives "[1, 2]", and an empty vector gives "[]".
template <typename T, typename F>
std::string list(const std::vector<T>& v, F f) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + f(v[i]);
    return out + "]";
}

// SHA-256 of the bytes as lowercase hex, the form the manifest stores and compares.
std::string hashText(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

std::string hashFile(const std::string& path) {
    std::string text;
    // A file that cannot be read, or is over readWhole's default limit, hashes to the word
    // "unreadable", so it still compares equal or unequal like any other hash.
    if (!readWhole(path, text)) return "unreadable";
    return hashText(QByteArray::fromStdString(text));
}

// Text that is no JSON object, or no JSON at all, gives an empty object, which the parsers then
// refuse for lacking their required keys.
QJsonObject parseObject(const std::string& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    return doc.isObject() ? doc.object() : QJsonObject();
}

}  // namespace

// The SplitMix64 finalizer. The meleeGroups shuffle feeds its output back in, so one seed always
// yields the same chain of values.
uint64_t mix64(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::string jsonQuote(const std::string& s) { return jsonString(s, TextFrom::utf8); }

// Jobs are numbered in push order, rounds outermost and then pairings or groups in order. The same
// plan therefore expands to the same numbered jobs, and result files can be matched to jobs by
// index alone.
std::vector<Job> expandPlan(const Plan& plan) {
    std::vector<Job> jobs;
    const int e = static_cast<int>(plan.entrants.size());
    // Flattens the chosen entrants' robots into the job's slots in entrant order, so each
    // entrant's robots stay adjacent.
    auto add = [&](int round, const std::vector<int>& entrants) {
        Job j;
        j.index = static_cast<int>(jobs.size());
        j.round = round;
        j.seed = plan.seeds[static_cast<size_t>(round)];
        for (int en : entrants)
            for (int r : plan.entrants[static_cast<size_t>(en)].robots) j.robots.push_back(r);
        jobs.push_back(std::move(j));
    };
    // Each seed of the plan is one round.
    for (int round = 0; round < static_cast<int>(plan.seeds.size()); ++round) {
        switch (plan.format) {
            // Every unordered pair of entrants meets once per round, giving e(e-1)/2 jobs. With
            // e=3, round 0 yields {0,1},{0,2},{1,2} and round 1 yields {1,0},{2,0},{2,1}.
            case Format::roundRobin:
            case Format::teams:
                // Who takes the first slots alternates from seed to seed.
                for (int a = 0; a < e; ++a)
                    for (int b = a + 1; b < e; ++b) add(round, round % 2 ? std::vector{b, a} : std::vector{a, b});
                break;
            // One job per round holding every entrant.
            case Format::melee:
            case Format::teamMelee: {
                std::vector<int> all;
                for (int a = 0; a < e; ++a) all.push_back(a);
                add(round, all);
                break;
            }
            // A Fisher–Yates shuffle of the entrants, driven by mix64 chained from the round's
            // seed, then cut into groups of plan.group in shuffled order.
            case Format::meleeGroups: {
                std::vector<int> order;
                for (int a = 0; a < e; ++a) order.push_back(a);
                uint64_t state = plan.seeds[static_cast<size_t>(round)];
                for (int i = e - 1; i > 0; --i) {
                    state = mix64(state);
                    // Swaps slot i with a slot in 0..i chosen from the mixed state.
                    std::swap(order[static_cast<size_t>(i)], order[state % static_cast<uint64_t>(i + 1)]);
                }
                std::vector<std::vector<int>> groups;
                // e=10 with group 4 gives groups of 4, 4 and 2. e=9 gives 4, 4 and 1, and the lone
                // robot then merges, leaving 4 and 5.
                for (int i = 0; i < e; i += plan.group)
                    groups.emplace_back(order.begin() + i, order.begin() + std::min(e, i + plan.group));
                // A robot left alone joins the group before it.
                if (groups.size() > 1 && groups.back().size() == 1) {
                    groups[groups.size() - 2].push_back(groups.back()[0]);
                    groups.pop_back();
                }
                for (const auto& g : groups) add(round, g);
                break;
            }
        }
    }
    return jobs;
}

// Builds one JSON line by hand. Strings go through jsonQuote and numbers as printed, so the seed
// appears as the full unsigned 64-bit integer. "teams" runs parallel to "robots", slot by slot.
std::string jobJson(const Plan& plan, const Job& job) {
    std::ostringstream o;
    o << "{\"index\": " << job.index << ", \"round\": " << job.round << ", \"robots\": "
      << list(job.robots, [&](int r) { return jsonQuote(plan.robots[static_cast<size_t>(r)].path); })
      << ", \"teams\": "
      << list(job.robots, [&](int r) { return std::to_string(plan.robots[static_cast<size_t>(r)].team); })
      << ", \"seed\": " << job.seed << ", \"games\": " << plan.games << ", \"arena\": [" << plan.arenaWidth << ", "
      << plan.arenaHeight << "], \"scoring\": " << plan.scoring
      << ", \"rules\": " << list(plan.rules, jsonQuote) << ", \"script_timeout_ms\": " << plan.scriptTimeoutMs
      << ", \"match_timeout_s\": " << plan.matchTimeoutS << ", \"record\": " << (plan.record ? "true" : "false") << ", \"jail\": " << (plan.jail ? "true" : "false")
      << "}";
    return o.str();
}

// Builds the headless argv from the plan's settings and the job's robots. The robot files come
// last, each preceded by --team when its team differs from the robot before.
std::vector<std::string> headlessArgs(const Plan& plan, const Job& job, const std::string& folder,
                                      const std::string& json, const std::string& record) {
    std::vector<std::string> a = {"--headless",
                                  "--quiet",
                                  "--folder",
                                  folder,
                                  "--seed",
                                  std::to_string(job.seed),
                                  "--games",
                                  std::to_string(plan.games),
                                  "--arena",
                                  std::to_string(plan.arenaWidth) + "x" + std::to_string(plan.arenaHeight),
                                  "--scoring",
                                  std::to_string(plan.scoring),
                                  "--script-timeout",
                                  std::to_string(plan.scriptTimeoutMs),
                                  "--port",
                                  "0",
                                  "--json",
                                  json};
    // Each rule becomes its own "--rule R" pair, in plan order.
    for (const std::string& r : plan.rules) a.insert(a.end(), {"--rule", r});
    if (!record.empty()) a.insert(a.end(), {"--record", record});
    if (plan.jail) a.push_back("--jail");
    // Robot paths are absolute, so none is taken for an option; "--team"
    // goes before the files it applies to.
    int32_t team = -1;
    // team starts at -1, so leading robots with no team get no flag, while every later change of
    // team, even back to -1, inserts one. Teams 2, 2, 3 give "--team 2 A B --team 3 C".
    for (int r : job.robots) {
        const PlanRobot& robot = plan.robots[static_cast<size_t>(r)];
        if (robot.team != team) {
            a.insert(a.end(), {"--team", std::to_string(robot.team)});
            team = robot.team;
        }
        a.push_back(robot.path);
    }
    return a;
}

// ---- results ----

std::string resultJson(const MatchResult& r) {
    // One JSON line ending in a newline. "reason" appears for a failed match or a forfeit.
    // Optional fields are left out when empty or -1, and parseResult reads them back as empty or
    // -1.
    std::ostringstream o;
    o << "{\"index\": " << r.index << ", \"round\": " << r.round << ", \"seed\": " << r.seed
      << ", \"status\": " << (r.done ? "\"done\"" : "\"failed\"");
    if (!r.done) o << ", \"reason\": " << jsonQuote(r.reason);
    o << ", \"robots\": " << list(r.robots, [](int v) { return std::to_string(v); })
      << ", \"scores\": " << list(r.scores, [](int64_t v) { return std::to_string(v); });
    if (!r.recording.empty()) o << ", \"recording\": " << jsonQuote(r.recording);
    if (r.forfeit >= 0) o << ", \"forfeit\": " << r.forfeit << ", \"reason\": " << jsonQuote(r.reason);
    if (!r.notes.empty()) o << ", \"notes\": " << list(r.notes, jsonQuote);
    o << "}\n";
    return o.str();
}

// Needs "index" and "status"; any other missing field takes its default. Refuses a done result
// whose robots and scores differ in count, a forfeit slot outside the robots or on a failed match,
// and a negative index.
bool parseResult(const std::string& text, MatchResult& r) {
    const QJsonObject o = parseObject(text);
    if (!o.contains("index") || !o.contains("status")) return false;
    // Reset first, so no field of an earlier result survives into this one.
    r = MatchResult{};
    r.index = o["index"].toInt(-1);
    r.round = o["round"].toInt();
    r.seed = static_cast<uint64_t>(o["seed"].toDouble());
    r.done = o["status"].toString() == "done";
    r.reason = o["reason"].toString().toStdString();
    for (const auto& v : o["robots"].toArray()) r.robots.push_back(v.toInt());
    for (const auto& v : o["scores"].toArray()) r.scores.push_back(static_cast<int64_t>(v.toDouble()));
    r.recording = o["recording"].toString().toStdString();
    // A present "forfeit" that is not an integer becomes -2, which the range check below refuses.
    // An absent one means -1.
    r.forfeit = o.contains("forfeit") ? o["forfeit"].toInt(-2) : -1;
    for (const auto& v : o["notes"].toArray()) r.notes.push_back(v.toString().toStdString());
    if (r.done && r.robots.size() != r.scores.size()) return false;
    if (r.forfeit < -1 || r.forfeit >= static_cast<int>(r.robots.size()) || (r.forfeit >= 0 && !r.done)) return false;
    return r.index >= 0;
}

// ---- the manifest ----

Manifest makeManifest(const Plan& plan, const std::string& planText) {
    // Hashes the plan text and every robot file as they are now, and counts the jobs by expanding
    // the plan, so a later run can compare the folder's record against the present plan.
    Manifest m;
    m.planHash = hashText(QByteArray::fromStdString(planText));
    for (const PlanRobot& r : plan.robots) m.robotHashes.emplace_back(r.path, hashFile(r.path));
    m.name = plan.name;
    m.format = plan.format;
    m.games = plan.games;
    m.scoring = plan.scoring;
    m.jobs = static_cast<int>(expandPlan(plan).size());
    m.entrants = plan.entrants;
    m.group = plan.group;
    m.seeds = plan.seeds;
    // A robot that no entrant lists keeps -1.
    m.robotEntrant.assign(plan.robots.size(), -1);
    for (size_t e = 0; e < plan.entrants.size(); ++e)
        for (int r : plan.entrants[e].robots) m.robotEntrant[static_cast<size_t>(r)] = static_cast<int>(e);
    return m;
}

// robotHashes and robotEntrant are read by the same index i. makeManifest and parseManifest both
// fill them once per plan robot, in order.
std::string manifestJson(const Manifest& m) {
    std::ostringstream o;
    o << "{\n  \"plan_sha256\": " << jsonQuote(m.planHash) << ",\n  \"robots\": [";
    for (size_t i = 0; i < m.robotHashes.size(); ++i)
        o << (i ? "," : "") << "\n    {\"file\": " << jsonQuote(m.robotHashes[i].first)
          << ", \"sha256\": " << jsonQuote(m.robotHashes[i].second) << ", \"entrant\": " << m.robotEntrant[i] << "}";
    o << "\n  ],\n  \"name\": " << jsonQuote(m.name) << ",\n  \"format\": " << jsonQuote(formatName(m.format))
      << ",\n  \"games\": " << m.games << ",\n  \"scoring\": " << m.scoring << ",\n  \"group\": " << m.group
      << ",\n  \"seeds\": " << list(m.seeds, [](uint64_t v) { return std::to_string(v); }) << ",\n  \"jobs\": " << m.jobs
      << ",\n  \"entrants\": "
      << list(m.entrants, [](const Entrant& e) { return jsonQuote(e.name); }) << "\n}\n";
    return o.str();
}

bool parseManifest(const std::string& text, Manifest& m) {
    const QJsonObject o = parseObject(text);
    // Each entrant's robot list is rebuilt from the entrant number stored on each robot, since
    // manifestJson writes entrants as names only.
    if (!o.contains("plan_sha256") || !o.contains("entrants")) return false;
    m = Manifest{};
    m.planHash = o["plan_sha256"].toString().toStdString();
    // A league holds at most so many robots, each an entrant or in one:
    // a record naming more is none of ours.
    const QJsonArray entrants = o["entrants"].toArray(), robots = o["robots"].toArray();
    // Needs at least 2 entrants, no more entrants than robots, and at most maxLeagueRobots robots.
    if (robots.size() > maxLeagueRobots || entrants.size() > robots.size() || entrants.size() < 2) return false;
    for (const auto& v : entrants) m.entrants.push_back({v.toString().toStdString(), {}});
    int i = 0;
    for (const auto& v : robots) {
        const QJsonObject r = v.toObject();
        m.robotHashes.emplace_back(r["file"].toString().toStdString(), r["sha256"].toString().toStdString());
        // A missing or non-integer entrant reads as -1 and is refused like any out-of-range one.
        const int e = r["entrant"].toInt(-1);
        if (e < 0 || e >= static_cast<int>(m.entrants.size())) return false;
        m.robotEntrant.push_back(e);
        // A robot's index is its position in the "robots" array.
        m.entrants[static_cast<size_t>(e)].robots.push_back(i++);
    }
    m.name = o["name"].toString().toStdString();
    const std::string f = o["format"].toString().toStdString();
    // An unknown format name leaves the default, round robin.
    for (Format candidate : {Format::roundRobin, Format::melee, Format::meleeGroups, Format::teams, Format::teamMelee})
        if (f == formatName(candidate)) m.format = candidate;
    // An entrant that no robot names leaves the record refused.
    for (const Entrant& e : m.entrants)
        if (e.robots.empty()) return false;
    // Absent fields default to 1 game, scoring 0 and groups of 4.
    m.games = o["games"].toInt(1);
    m.scoring = o["scoring"].toInt();
    m.group = o["group"].toInt(4);
    for (const auto& v : o["seeds"].toArray()) m.seeds.push_back(static_cast<uint64_t>(v.toDouble()));
    m.jobs = o["jobs"].toInt();
    if (m.group < 2 || m.group > maxLeagueRobots || m.seeds.size() > 10000) return false;
    // Kept seeds must give the matches the record counts (counted before
    // any is made).
    if (!m.seeds.empty()) {
        // perRound repeats expandPlan's arithmetic. Round robin with e=5 gives 10. meleeGroups
        // with e=9 and g=4 gives 3 - 1 = 2, because the lone ninth robot merges. Melee formats
        // give 1.
        const uint64_t e = m.entrants.size(), g = static_cast<uint64_t>(m.group);
        uint64_t perRound = 1;
        if (m.format == Format::roundRobin || m.format == Format::teams) perRound = e * (e - 1) / 2;
        if (m.format == Format::meleeGroups) perRound = (e + g - 1) / g - (e > g && e % g == 1 ? 1 : 0);
        if (perRound * m.seeds.size() != static_cast<uint64_t>(m.jobs)) return false;
    }
    return m.jobs >= 0 && m.jobs <= 1000000;
}

// Checks the robot list's length and paths, then each robot file's hash, then the plan text's
// hash. The first difference found is the reason given.
std::string manifestMismatch(const Manifest& kept, const Manifest& now) {
    if (kept.robotHashes.size() != now.robotHashes.size()) return "the plan's robots changed";
    for (size_t i = 0; i < kept.robotHashes.size(); ++i) {
        if (kept.robotHashes[i].first != now.robotHashes[i].first) return "the plan's robots changed";
        if (kept.robotHashes[i].second != now.robotHashes[i].second)
            return "the robot file " + now.robotHashes[i].first + " changed";
    }
    if (kept.planHash != now.planHash) return "the plan changed";
    return {};
}

// ---- the folder ----

std::string resultPath(const std::string& dir, int index) {
    // The index is padded to six digits: 42 becomes DIR/results/000042.json, the 11-character name
    // readResults looks for.
    char name[32];
    std::snprintf(name, sizeof name, "%06d.json", index);
    return (fs::path(dir) / "results" / name).string();
}

bool readWhole(const std::string& path, std::string& text, size_t limit) {
    // A FIFO or a device in place of a file would block or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // Only a regular file is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    text.clear();
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        // Going over the limit fails, leaving text partly filled.
        if (text.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            return false;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // n is 0 only at end of file. A read error, including EAGAIN, makes the call false.
    return n == 0;
}

bool writeWhole(const std::string& path, const std::string& text) {
    // The process id in the temporary name keeps two processes writing the same path from sharing
    // one temporary file.
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t off = 0;
    while (off < text.size()) {
        const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        // A failed or zero-length write stops the loop, and the short count then fails the check
        // below.
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    // fsync before rename, so the renamed file holds the whole text. On any failure the temporary
    // file is removed and path is left as it was.
    const bool ok = off == text.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::string recordingName(int index) {
    char name[32];
    // Uses the same six-digit numbering as resultPath: 42 becomes "000042.rec".
    std::snprintf(name, sizeof name, "%06d.rec", index);
    return name;
}

// Only format, group, seeds and entrants shape expandPlan's jobs, so a plan built from the record
// alone reproduces the league's job list.
std::vector<Job> plannedJobs(const Manifest& m) {
    if (m.seeds.empty()) return {};
    Plan plan;
    plan.format = m.format;
    plan.group = m.group;
    plan.seeds = m.seeds;
    plan.entrants = m.entrants;
    return expandPlan(plan);
}

// Checks the index against the record's job count, a done result's score count, and that the
// robots are distinct and in range. A recording must be named after the result's own index. With
// no planned jobs, any two or more robots pass; otherwise robots, round and seed must equal the
// planned job's.
bool resultFits(const MatchResult& r, const Manifest& m, const std::vector<Job>& planned) {
    if (r.index < 0 || r.index >= m.jobs) return false;
    if (r.done && r.scores.size() != r.robots.size()) return false;
    std::vector<bool> seen(m.robotEntrant.size());
    for (int robot : r.robots) {
        if (robot < 0 || robot >= static_cast<int>(seen.size()) || seen[static_cast<size_t>(robot)]) return false;
        seen[static_cast<size_t>(robot)] = true;
    }
    if (!r.recording.empty() && r.recording != "recordings/" + recordingName(r.index)) return false;
    if (planned.empty()) return r.robots.size() >= 2;
    if (static_cast<size_t>(r.index) >= planned.size()) return false;
    const Job& j = planned[static_cast<size_t>(r.index)];
    return r.robots == j.robots && r.round == j.round && r.seed == j.seed;
}

// A result that does not fit becomes empty and is counted in rejected.
std::vector<std::optional<MatchResult>> readResults(const std::string& dir, const Manifest& m, int& rejected) {
    auto results = readResults(dir, m.jobs);
    const std::vector<Job> planned = plannedJobs(m);
    rejected = 0;
    for (auto& r : results)
        if (r && !resultFits(*r, m, planned)) r.reset(), ++rejected;
    return results;
}

// One slot per job, all empty to start. A missing results folder leaves them all empty, because
// the error code stops the iteration without throwing.
std::vector<std::optional<MatchResult>> readResults(const std::string& dir, int jobs) {
    std::vector<std::optional<MatchResult>> out(static_cast<size_t>(std::max(0, jobs)));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / "results", ec)) {
        const std::string name = entry.path().filename().string();
        // Accepts only names of six characters followed by ".json".
        if (name.size() != 11 || name.compare(6, 5, ".json") != 0) continue;
        int index = 0;
        bool digits = true;
        for (int i = 0; i < 6; ++i) {
            if (name[static_cast<size_t>(i)] < '0' || name[static_cast<size_t>(i)] > '9') digits = false;
            index = index * 10 + (name[static_cast<size_t>(i)] - '0');
        }
        // Names with non-digits, and indexes at or past the job count, are skipped.
        if (!digits || index >= jobs) continue;
        std::string text;
        MatchResult r;
        // A file over 1 MiB, unparsable, or whose stored index differs from its name's is left as
        // a match not played.
        if (readWhole(entry.path().string(), text, 1 << 20) && parseResult(text, r) && r.index == index)
            out[static_cast<size_t>(index)] = std::move(r);
    }
    return out;
}

bool openLeague(const std::string& dir, const Plan& plan, const std::string& planText, bool fresh,
                std::string& error) {
    std::error_code ec;
    // The results folder is made before anything is checked, so its error also covers a folder
    // that cannot be created at all.
    fs::create_directories(fs::path(dir) / "results", ec);
    if (ec) {
        error = "cannot make the league folder " + dir + ": " + ec.message();
        return false;
    }
    const std::string manifestPath = (fs::path(dir) / "league.json").string();
    const Manifest now = makeManifest(plan, planText);
    std::string text;
    Manifest kept;
    // An absent or unreadable manifest falls through to writing a new one.
    if (readWhole(manifestPath, text, 16 << 20)) {
        if (!parseManifest(text, kept)) {
            error = manifestPath + " is not a league record; choose another folder";
            return false;
        }
        const std::string why = manifestMismatch(kept, now);
        // A matching record is kept as it is, and nothing is written.
        if (why.empty()) return true;
        if (!fresh) {
            error = dir + " holds a league of another plan: " + why +
                    " (--new-league starts it anew, keeping the old results in " + dir + "/previous)";
            return false;
        }
        // Every earlier league is kept aside, each in a folder of its own,
        // never deleted.
        fs::path previous;
        // symlink_status counts a dangling link as taken, so the first N with nothing at all is
        // used.
        for (int n = 1;; ++n) {
            previous = fs::path(dir) / "previous" / std::to_string(n);
            if (!fs::exists(fs::symlink_status(previous, ec))) break;
        }
        fs::create_directories(previous, ec);
        if (ec) {
            error = "cannot keep the old league in " + previous.string() + ": " + ec.message();
            return false;
        }
        // Parts that do not exist are skipped. Any failed move stops with an error, and earlier
        // moves stay done.
        for (const char* part : {"results", "recordings", "league.json"}) {
            const fs::path from = fs::path(dir) / part;
            if (!fs::exists(fs::symlink_status(from, ec))) continue;
            fs::rename(from, previous / part, ec);
            if (ec) {
                error = "cannot move " + from.string() + " to " + previous.string() + ": " + ec.message();
                return false;
            }
        }
        // The results folder moved away, so it is made again for the new league.
        fs::create_directories(fs::path(dir) / "results", ec);
    }
    // Writes the present plan's manifest, for a new folder or over the one just moved aside.
    if (!writeWhole(manifestPath, manifestJson(now))) {
        error = "cannot write " + manifestPath;
        return false;
    }
    return true;
}

}  // namespace gorvik::tournament
