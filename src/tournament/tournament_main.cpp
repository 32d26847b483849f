// `gorvik tournament ...`: the league's command line. Nothing here opens a
// window or needs a display.
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "tournament/league.h"

namespace fs = std::filesystem;

namespace gorvik::tournament {

namespace {

const char* usage() {
    return "Usage: gorvik tournament COMMAND ...\n"
           "Leagues of headless matches planned in a TOML file; each match is played by its own\n"
           "`gorvik --headless` process and its result kept in the league folder DIR.\n"
           "\n"
           "  run PLAN --out DIR [--jobs N] [--new-league] [--retry-failed]\n"
           "      play every match not yet played, N at once (default: the number of cores);\n"
           "      run it again to resume. --new-league starts DIR anew when the plan or a\n"
           "      robot changed (the old results are kept in DIR/previous); --retry-failed\n"
           "      plays the failed matches again\n"
           "  jobs PLAN [--indexes] [--out DIR]\n"
           "      print the matches, one JSON line each (--indexes: only their numbers;\n"
           "      with --out: only those DIR has no result for)\n"
           "  play PLAN --index I [--count C] --out DIR\n"
           "      play match I (and the C-1 after it) into DIR, unless played already\n"
           "  slurm PLAN --out DIR [--partition P] [--max-running K] [--batch B] [--wait]\n"
           "        [--no-submit] [--new-league]\n"
           "      write DIR/slurm/league.sbatch, an array job of B matches per task (default 1),\n"
           "      and submit it with sbatch (--wait: until it ends); DIR must be on a file\n"
           "      system every node sees\n"
           "  status DIR\n"
           "      matches done, failed (with the reason) and missing\n"
           "  standings DIR [--json FILE] [--html FILE]\n"
           "      the table, ratings (Glicko-2, with a 95% interval) and the pairwise table;\n"
           "      works on a league still under way\n"
           "\n"
           "Exit status: 0 done, 1 matches left unplayed or a command failed, 2 bad command\n"
           "line, plan or league folder, 130 interrupted (run again to resume).\n";
}

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
};

bool parseArgs(const std::vector<std::string>& in, const std::set<std::string>& valued,
               const std::set<std::string>& flagged, Args& out, std::string& error) {
    for (size_t i = 0; i < in.size(); ++i) {
        std::string a = in[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::optional<std::string> given;
            if (const size_t eq = a.find('='); eq != std::string::npos) given = a.substr(eq + 1), a.resize(eq);
            if (valued.count(a)) {
                if (!given && i + 1 >= in.size()) return error = "option " + a + " needs a value", false;
                out.values[a] = given ? *given : in[++i];
            } else if (flagged.count(a) && !given) {
                out.flags.insert(a);
            } else {
                return error = "unknown option " + a, false;
            }
        } else {
            out.positional.push_back(a);
        }
    }
    return true;
}

bool number(const std::string& s, int lo, int hi, int& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty() && out >= lo && out <= hi;
}

std::string selfExe() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// Single quotes for sh: nothing inside is interpreted.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Loaded {
    Plan plan;
    std::string text;
    std::vector<Job> jobs;
};

bool loadPlan(const std::string& path, Loaded& l) {
    std::string error;
    if (!readWhole(path, l.text, size_t(1) << 20)) {
        std::cerr << "gorvik: cannot read the plan " << path << "\n";
        return false;
    }
    if (!readPlan(path, l.plan, error)) {
        std::cerr << "gorvik: " << error << "\n";
        return false;
    }
    l.jobs = expandPlan(l.plan);
    return true;
}

bool needs(const Args& a, size_t positional, const std::vector<std::string>& options, const char* command) {
    if (a.positional.size() != positional) {
        std::cerr << "gorvik: tournament " << command << " takes " << positional << " file or folder name"
                  << (positional == 1 ? "" : "s") << " (see gorvik tournament --help)\n";
        return false;
    }
    for (const std::string& o : options)
        if (!a.values.count(o)) {
            std::cerr << "gorvik: tournament " << command << " needs " << o << " (see gorvik tournament --help)\n";
            return false;
        }
    return true;
}

bool readManifest(const std::string& dir, Manifest& m) {
    std::string text;
    const std::string path = (fs::path(dir) / "league.json").string();
    if (!readWhole(path, text, 16 << 20)) {
        std::cerr << "gorvik: " << dir << " holds no league (no league.json)\n";
        return false;
    }
    if (!parseManifest(text, m)) {
        std::cerr << "gorvik: " << path << " is not a league record\n";
        return false;
    }
    return true;
}

int run(const Args& a) {
    if (!needs(a, 1, {"--out"}, "run")) return 2;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (a.values.count("--jobs") && !number(a.values.at("--jobs"), 1, 1024, jobs)) {
        std::cerr << "gorvik: --jobs wants a number 1..1024\n";
        return 2;
    }
    Loaded l;
    if (!loadPlan(a.positional[0], l)) return 2;
    std::string error;
    const std::string dir = a.values.at("--out");
    if (!openLeague(dir, l.plan, l.text, a.flags.count("--new-league"), error)) {
        std::cerr << "gorvik: " << error << "\n";
        return 2;
    }
    PlayOptions o;
    o.gorvik = selfExe();
    o.dir = dir;
    o.jobs = jobs;
    o.progress = isatty(STDERR_FILENO);
    o.retryFailed = a.flags.count("--retry-failed");
    const int failed = playJobs(l.plan, l.jobs, o);
    if (failed < 0) {
        std::cerr << "gorvik: stopped; run the same command again to resume\n";
        return 130;
    }
    if (failed) std::cerr << "gorvik: " << failed << " matches failed (see gorvik tournament status " << dir << ")\n";
    return 0;
}

int jobsCommand(const Args& a) {
    if (!needs(a, 1, {}, "jobs")) return 2;
    Loaded l;
    if (!loadPlan(a.positional[0], l)) return 2;
    std::vector<std::optional<MatchResult>> have;
    if (a.values.count("--out")) have = readResults(a.values.at("--out"), static_cast<int>(l.jobs.size()));
    std::string out;
    for (const Job& j : l.jobs) {
        if (!have.empty() && have[static_cast<size_t>(j.index)]) continue;
        out += a.flags.count("--indexes") ? std::to_string(j.index) : jobJson(l.plan, j);
        out += '\n';
    }
    std::cout << out << std::flush;
    return 0;
}

int play(const Args& a) {
    if (!needs(a, 1, {"--out", "--index"}, "play")) return 2;
    Loaded l;
    if (!loadPlan(a.positional[0], l)) return 2;
    int index = 0, count = 1;
    const int n = static_cast<int>(l.jobs.size());
    if (!number(a.values.at("--index"), 0, 1000000, index)) {
        std::cerr << "gorvik: --index wants a match number 0.." << n - 1 << "\n";
        return 2;
    }
    if (a.values.count("--count") && !number(a.values.at("--count"), 1, 1000000, count)) {
        std::cerr << "gorvik: --count wants a number of matches\n";
        return 2;
    }
    if (index >= n) {
        // An array task past the end of the league has nothing to do.
        if (a.values.count("--count")) return 0;
        std::cerr << "gorvik: the plan has " << n << " matches (0.." << n - 1 << "), no match " << index << "\n";
        return 2;
    }
    std::string error;
    const std::string dir = a.values.at("--out");
    if (!openLeague(dir, l.plan, l.text, false, error)) {
        std::cerr << "gorvik: " << error << "\n";
        return 2;
    }
    std::vector<Job> some(l.jobs.begin() + index, l.jobs.begin() + std::min(n, index + count));
    PlayOptions o;
    o.gorvik = selfExe();
    o.dir = dir;
    const int failed = playJobs(l.plan, some, o);
    return failed < 0 ? 130 : 0;
}

int slurm(const Args& a) {
    if (!needs(a, 1, {"--out"}, "slurm")) return 2;
    Loaded l;
    if (!loadPlan(a.positional[0], l)) return 2;
    int maxRunning = 0, batch = 1;
    if (a.values.count("--max-running") && !number(a.values.at("--max-running"), 1, 100000, maxRunning)) {
        std::cerr << "gorvik: --max-running wants a number of tasks\n";
        return 2;
    }
    if (a.values.count("--batch") && !number(a.values.at("--batch"), 1, 100000, batch)) {
        std::cerr << "gorvik: --batch wants a number of matches per task\n";
        return 2;
    }
    std::string partition;
    if (a.values.count("--partition")) {
        partition = a.values.at("--partition");
        const bool plain = !partition.empty() && partition.find_first_not_of(
                                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.-") ==
                                                     std::string::npos;
        if (!plain) {
            std::cerr << "gorvik: --partition wants a partition name (letters, digits, _ . -)\n";
            return 2;
        }
    }
    std::error_code ec;
    const std::string dir = fs::absolute(a.values.at("--out"), ec).string();
    const std::string plan = fs::absolute(a.positional[0], ec).string();
    std::string error;
    if (!openLeague(dir, l.plan, l.text, a.flags.count("--new-league"), error)) {
        std::cerr << "gorvik: " << error << "\n";
        return 2;
    }
    const int n = static_cast<int>(l.jobs.size());
    const int tasks = (n + batch - 1) / batch;
    fs::create_directories(fs::path(dir) / "slurm", ec);
    const std::string script = (fs::path(dir) / "slurm" / "league.sbatch").string();
    std::string text = "#!/bin/sh\n";
    text += "#SBATCH --job-name=gorvik-league\n";
    text += "#SBATCH --array=0-" + std::to_string(tasks - 1) + (maxRunning ? "%" + std::to_string(maxRunning) : "") + "\n";
    text += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
    if (!partition.empty()) text += "#SBATCH --partition=" + partition + "\n";
    text += "# Task T plays matches T*" + std::to_string(batch) + " .. T*" + std::to_string(batch) + "+" +
            std::to_string(batch - 1) + "; a match already played is not played again.\n";
    text += "exec " + shellQuote(selfExe()) + " tournament play " + shellQuote(plan) + " --out " + shellQuote(dir) +
            " --index $((SLURM_ARRAY_TASK_ID * " + std::to_string(batch) + ")) --count " + std::to_string(batch) + "\n";
    if (!writeWhole(script, text)) {
        std::cerr << "gorvik: cannot write " << script << "\n";
        return 1;
    }
    std::cout << "wrote " << script << " (" << n << " matches in " << tasks << " tasks)\n" << std::flush;
    if (a.flags.count("--no-submit")) return 0;
    std::vector<std::string> args = {"sbatch", "--parsable", "--output=" + (fs::path(dir) / "slurm" / "task-%A_%a.out").string()};
    if (a.flags.count("--wait")) args.push_back("--wait");
    args.push_back(script);
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("sbatch", argv.data());
        std::cerr << "gorvik: cannot run sbatch (is Slurm installed?)\n";
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "gorvik: sbatch failed; the script is " << script << "\n";
        return 1;
    }
    return 0;
}

std::string ranges(const std::vector<int>& v) {
    std::string out;
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
        out += (out.empty() ? "" : ",") + std::to_string(v[i]) + (j > i ? "-" + std::to_string(v[j]) : "");
        i = j + 1;
    }
    return out;
}

int status(const Args& a) {
    if (!needs(a, 1, {}, "status")) return 2;
    Manifest m;
    if (!readManifest(a.positional[0], m)) return 2;
    const auto results = readResults(a.positional[0], m.jobs);
    std::vector<int> missing;
    std::vector<const MatchResult*> failed;
    int done = 0;
    for (int i = 0; i < m.jobs; ++i) {
        const auto& r = results[static_cast<size_t>(i)];
        if (!r) missing.push_back(i);
        else if (r->done) ++done;
        else failed.push_back(&*r);
    }
    std::cout << (m.name.empty() ? std::string("League") : m.name) << ": " << m.jobs << " matches, " << done << " done, "
              << failed.size() << " failed, " << missing.size() << " missing\n";
    for (size_t i = 0; i < failed.size() && i < 50; ++i)
        std::cout << "  match " << failed[i]->index << " failed: " << failed[i]->reason << "\n";
    if (failed.size() > 50) std::cout << "  ... and " << failed.size() - 50 << " more failed\n";
    if (!missing.empty()) std::cout << "  missing: " << ranges(missing) << "\n";
    return missing.empty() ? 0 : 1;
}

int standings(const Args& a) {
    if (!needs(a, 1, {}, "standings")) return 2;
    const std::string dir = a.positional[0];
    Manifest m;
    if (!readManifest(dir, m)) return 2;
    const Standings s = computeStandings(m, readResults(dir, m.jobs));
    std::cout << standingsText(s) << std::flush;
    int rc = 0;
    if (a.values.count("--json")) {
        const std::string path = a.values.at("--json");
        if (!writeWhole(path, standingsJson(s))) std::cerr << "gorvik: cannot write " << path << "\n", rc = 1;
    }
    if (a.values.count("--html")) {
        const std::string path = a.values.at("--html");
        std::error_code ec;
        const fs::path from = fs::absolute(path, ec).parent_path();
        std::string link = fs::relative(fs::absolute(dir, ec), from, ec).generic_string();
        link = link.empty() || link == "." ? "" : link + "/";
        if (!writeWhole(path, standingsHtml(s, link))) std::cerr << "gorvik: cannot write " << path << "\n", rc = 1;
    }
    return rc;
}

}  // namespace

int tournamentMain(int argc, char** argv) {
    std::vector<std::string> in(argv + 1, argv + argc);
    if (in.empty() || in[0] == "--help" || in[0] == "-h" || in[0] == "help") {
        std::cout << usage();
        return in.empty() ? 2 : 0;
    }
    const std::string command = in[0];
    in.erase(in.begin());
    for (const std::string& s : in)
        if (s == "--help" || s == "-h") {
            std::cout << usage();
            return 0;
        }
    static const std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> options = {
        {"run", {{"--out", "--jobs"}, {"--new-league", "--retry-failed"}}},
        {"jobs", {{"--out"}, {"--indexes"}}},
        {"play", {{"--out", "--index", "--count"}, {}}},
        {"slurm", {{"--out", "--partition", "--max-running", "--batch"}, {"--wait", "--no-submit", "--new-league"}}},
        {"status", {{}, {}}},
        {"standings", {{"--json", "--html"}, {}}},
    };
    const auto it = options.find(command);
    if (it == options.end()) {
        std::cerr << "gorvik: unknown tournament command '" << command << "' (see gorvik tournament --help)\n";
        return 2;
    }
    Args a;
    std::string error;
    if (!parseArgs(in, it->second.first, it->second.second, a, error)) {
        std::cerr << "gorvik: " << error << " (see gorvik tournament --help)\n";
        return 2;
    }
    if (command == "run") return run(a);
    if (command == "jobs") return jobsCommand(a);
    if (command == "play") return play(a);
    if (command == "slurm") return slurm(a);
    if (command == "status") return status(a);
    return standings(a);
}

}  // namespace gorvik::tournament
