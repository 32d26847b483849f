// `gorvik tournament ...`: the league's command line. Nothing here opens a
// window or needs a display.
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "options/options.h"
#include "options/version.h"
#include "tournament/league.h"

namespace fs = std::filesystem;

namespace gorvik::tournament {

namespace {

// ---- the command line: one options table per command ----

struct Command {
    // The word after "gorvik tournament" that picks the command; commandSpec and usage() both find
    // a command's text by matching this name.
    const char* name;
    const char* synopsis;  // after "gorvik tournament NAME"
    const char* what;      // what it does, a few lines
};

// The order here is the order usage() lists the commands in. commandSpec takes each command's
// usage line from this table by name, so a command missing from it gets no usage text.
const Command commands[] = {
    {"run", "PLAN --out DIR [--jobs N] [--new-league] [--retry-failed]",
     "play every match not yet played, N at once; run it again to resume. One run at a\n"
     "time holds DIR; off a terminal it prints a line per tenth of the league or 10 s."},
    {"jobs", "PLAN [--indexes] [--out DIR]",
     "print the matches, one JSON line each (with --out: only those DIR has no result for)"},
    {"play", "PLAN --index I [--count C] --out DIR",
     "play match I (and the C-1 after it) into DIR, unless played already; players of\n"
     "one folder share it, each match played by one of them (GNU parallel, Slurm)"},
    {"slurm", "PLAN --out DIR [--partition P] [--max-running K] [--batch B] [--wait] [--no-submit] [--new-league]",
     "write DIR/slurm/league.sbatch, an array job of B matches per task, and submit it\n"
     "with sbatch; DIR must be on a file system every node sees"},
    {"status", "DIR", "matches done, failed (with the reason) and missing"},
    {"standings", "DIR [--json FILE] [--html FILE]",
     "the table ranked by rating (Glicko-2, with a 95% interval) and the pairwise table;\n"
     "works on a league still under way"},
};

// What every command's options go into.
struct Args {
    // Every word that is not an option, in the order given; parseCommand then checks how many
    // there are.
    std::vector<std::string> operands;
    std::string out, json, html, partition;
    // hardware_concurrency() may return 0 when the core count is unknown, so the max with 1 keeps
    // the default at least 1 match at once.
    int32_t jobs = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    // Optional so that play can tell "not given" from 0. A missing count means 1, and a given
    // count also makes an index past the end a quiet success (see play).
    std::optional<int32_t> index, count;
    // A maxRunning of 0 leaves the %K limit off the array line in the Slurm script; batch starts
    // at 1 match per task.
    int32_t maxRunning = 0, batch = 1;
    bool newLeague = false, retryFailed = false, indexes = false, wait = false, noSubmit = false;
};

// The --out option every command but status shares: it writes into a.out, and only the help text
// differs.
options::Option outRow(Args& a, const char* help) {
    return options::text("--out", "DIR", help, a.out, "a folder name");
}

// The options table of one command.
options::Spec commandSpec(const std::string& name, Args& a) {
    options::Spec spec;
    spec.program = "gorvik tournament " + name;
    for (const Command& c : commands)
        if (name == c.name) spec.usage = "Usage: gorvik tournament " + name + " " + c.synopsis + "\n\n" + c.what + "\n";
    // Captures the Args by reference, so the spec must not outlive it. An empty string returned
    // means the word was taken, as in the --partition check below.
    spec.operand = [&a](const std::string& word) {
        a.operands.push_back(word);
        return std::string();
    };
    using options::flag;
    using options::number;
    // Each branch fills in only its own command's options; status gets no options table, just its
    // folder operand.
    if (name == "run") {
        spec.options = {
            outRow(a, "the league folder (made when missing)"),
            number("--jobs", "N", "matches at once (default: the number of cores)", a.jobs, 1, 1024, "a number 1..1024"),
            flag("--new-league",
                 "start DIR anew when the plan or a robot changed; the old league is\nkept in DIR/previous/N, never deleted",
                 a.newLeague),
            flag("--retry-failed", "play the failed matches again", a.retryFailed),
        };
    } else if (name == "jobs") {
        spec.options = {
            flag("--indexes", "only the matches' numbers", a.indexes),
            outRow(a, "only the matches DIR has no result for"),
        };
    } else if (name == "play") {
        spec.options = {
            number("--index", "I", "the first match to play", a.index, 0, 1000000, "a match number"),
            number("--count", "C", "how many matches from I on (default 1)", a.count, 1, 1000000, "a number of matches"),
            outRow(a, "the league folder"),
        };
    } else if (name == "slurm") {
        spec.options = {
            outRow(a, "the league folder, on a file system every node sees"),
            {"--partition", "P", "the Slurm partition",
             [&a](const std::string& v) {
                 // The partition must be non-empty and use only letters, digits, '_', '.' and '-',
                 // because slurm() writes it unquoted into an #SBATCH line of the script.
                 const bool plain = !v.empty() && v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                      "0123456789_.-") == std::string::npos;
                 if (!plain) return options::wants("--partition", "a partition name (letters, digits, _ . -)", v);
                 a.partition = v;
                 return std::string();
             }},
            number("--max-running", "K", "at most K tasks at once", a.maxRunning, 1, 100000, "a number of tasks"),
            number("--batch", "B", "matches per task (default 1)", a.batch, 1, 100000, "a number of matches per task"),
            flag("--wait", "wait until the array job ends", a.wait),
            flag("--no-submit", "write the script only", a.noSubmit),
            flag("--new-league", "as for run", a.newLeague),
        };
    } else if (name == "standings") {
        spec.options = {
            options::text("--json", "FILE", "the standings as JSON too", a.json, "a file name"),
            options::text("--html", "FILE", "a page too: table, rating chart, pairwise table, recordings", a.html,
                          "a file name"),
        };
    }
    return spec;
}

std::string usage() {
    std::string text =
        "Usage: gorvik tournament COMMAND ...\n"
        "Leagues of headless matches planned in a TOML file; each match is played by its own\n"
        "`gorvik --headless` process and its result kept in the league folder DIR.\n";
    for (const Command& c : commands) {
        text += std::string("\n  ") + c.name + " " + c.synopsis + "\n";
        // A throwaway Args, used only to build each command's spec so its option rows can be
        // listed; the values written into it are never read.
        Args a;
        const options::Spec spec = commandSpec(c.name, a);
        std::string what = c.what;
        // Splits the command's description at each '\n' and indents every piece by six spaces;
        // when no '\n' is left, the rest is the last line.
        for (size_t at = 0;;) {
            const size_t nl = what.find('\n', at);
            text += "      " + what.substr(at, nl == std::string::npos ? std::string::npos : nl - at) + "\n";
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
        for (const options::Option& o : spec.options) {
            std::string left = "      " + o.name + (o.value.empty() ? "" : " " + o.value);
            std::string help = o.help;
            // Line breaks in an option's help become spaces, so each option stays on one line of
            // the overview.
            for (size_t nl; (nl = help.find('\n')) != std::string::npos;) help.replace(nl, 1, " ");
            // Pads the left column to 30 characters, with at least one space after it. "
            // --out DIR" (15 chars) gets 15 spaces; a left side of 35 chars gets just one.
            left.resize(std::max<size_t>(left.size() + 1, 30), ' ');
            text += left + help + "\n";
        }
    }
    text +=
        "\n"
        "gorvik tournament COMMAND --help tells of one command.\n"
        "A match may write at most 512 MB of files (recording, side files, robot files); one\n"
        "that writes more is stopped and fails. Its standard error is read, not kept.\n"
        "A match ended while a robot sat in one call past its time-out is that robot's\n"
        "forfeit: the others win it.\n"
        "\n"
        "Exit status: 0 done, 1 matches left unplayed or a command failed, 2 bad command\n"
        "line, plan or league folder (or the folder in use), 130 interrupted (run again to\n"
        "resume).\n";
    return text;
}

// Parses one command's arguments; -1 to go on, else the exit status.
int parseCommand(const std::string& name, const std::vector<std::string>& in, Args& a, size_t operands) {
    // answered >= 0 means parse/answer already dealt with the words (help text or a bad option)
    // and this is the exit status; -1 lets the command go on.
    const options::Spec spec = commandSpec(name, a);
    const int answered = options::answer(spec, options::parse(spec, in), std::cout, std::cerr);
    if (answered >= 0) return answered;
    // Every caller asks for exactly one operand. Two plan files, for example, print "takes one
    // plan file, not 2"; none print "takes one plan file, none given".
    if (a.operands.size() != operands)
        return options::badCommandLine(
            spec, std::string("takes ") + (operands == 1 ? "one " : "") + (name == "status" || name == "standings" ? "league folder" : "plan file") +
                      (a.operands.empty() ? ", none given" : ", not " + std::to_string(a.operands.size())),
            std::cerr);
    return -1;
}

// Reports a missing required option as a bad command line against that command's own spec, with a
// fresh Args since nothing is parsed.
int required(const std::string& name, const std::string& option) {
    Args a;
    return options::badCommandLine(commandSpec(name, a), "needs " + option, std::cerr);
}

// Linux only: /proc/self/exe links to the running binary. The result is empty when it cannot be
// read; run, play and the Slurm script all start matches through it.
std::string selfExe() {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// Single quotes for sh: nothing inside is interpreted.
std::string shellQuote(const std::string& s) {
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen): it's turns into 'it'\''s'.
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Loaded {
    Plan plan;
    std::string text;
    std::vector<Job> jobs;
};

// The plan is read whole (capped at 1 MiB) into l.text, which openLeague gets later; readPlan then
// parses it from the path, and expandPlan turns it into the numbered jobs.
bool loadPlan(const std::string& path, Loaded& l) {
    std::string error;
    if (!readWhole(path, l.text, size_t(1) << 20)) {
        std::cerr << "gorvik: cannot read the plan " << path << "\n";
        return false;
    }
    if (!readPlan(path, l.plan, error)) {
        // The parse error may quote the plan's own text, so it goes through terminalSafe before
        // printing.
        std::cerr << "gorvik: " << terminalSafe(error) << "\n";
        return false;
    }
    l.jobs = expandPlan(l.plan);
    return true;
}

bool readManifest(const std::string& dir, Manifest& m) {
    std::string text;
    const std::string path = (fs::path(dir) / "league.json").string();
    // league.json may be up to 16 MiB; larger or unreadable files are reported as no league at
    // all.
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

// Holds the league folder for this process (alone or shared), made first
// when missing; prints why not.
bool lockFolder(FolderLock& lock, const std::string& dir, bool alone, const std::string& what) {
    // The folder is made before the lock is taken, since take() is given the folder itself.
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::string error;
    // alone is true for run and slurm and false for play, so many play processes can hold one
    // folder at once.
    if (ec || !lock.take(dir, alone, what, error)) {
        std::cerr << "gorvik: " << (ec ? "cannot make the league folder " + dir + ": " + ec.message() : error) << "\n";
        return false;
    }
    return true;
}

int run(const std::vector<std::string>& in) {
    Args a;
    if (const int rc = parseCommand("run", in, a, 1); rc >= 0) return rc;
    if (a.out.empty()) return required("run", "--out DIR");
    Loaded l;
    if (!loadPlan(a.operands[0], l)) return 2;
    std::string error;
    const std::string dir = a.out;
    FolderLock lock;
    if (!lockFolder(lock, dir, true, "tournament run")) return 2;
    // With --new-league, openLeague may start the folder anew; otherwise the plan must fit the
    // league already there, or the run stops with status 2.
    if (!openLeague(dir, l.plan, l.text, a.newLeague, error)) {
        std::cerr << "gorvik: " << error << "\n";
        return 2;
    }
    // Alone in the folder: what killed runners left half made goes.
    std::error_code ec;
    // This is done only under the exclusive hold that run takes; play runs with a shared hold and
    // leaves .partial alone, since other players may be writing there.
    fs::remove_all(fs::path(dir) / "recordings" / ".partial", ec);
    PlayOptions o;
    o.gorvik = selfExe();
    o.dir = dir;
    o.jobs = a.jobs;
    // Progress only when stderr is a terminal; the results are reported on stdout either way.
    o.progress = isatty(STDERR_FILENO);
    o.report = &std::cout;
    o.retryFailed = a.retryFailed;
    // playJobs returns a negative number when stopped, otherwise the count of matches that failed.
    const int failed = playJobs(l.plan, l.jobs, o);
    fs::remove(fs::path(dir) / "recordings" / ".partial", ec);  // when empty
    if (failed < 0) {
        std::cerr << "gorvik: stopped; run the same command again to resume\n";
        return 130;
    }
    // Failed matches still give exit status 0; status and standings show them.
    if (failed) std::cerr << "gorvik: " << failed << " matches failed (see gorvik tournament status " << dir << ")\n";
    return 0;
}

int jobsCommand(const std::vector<std::string>& in) {
    Args a;
    if (const int rc = parseCommand("jobs", in, a, 1); rc >= 0) return rc;
    Loaded l;
    if (!loadPlan(a.operands[0], l)) return 2;
    std::vector<std::optional<MatchResult>> have;
    // With --out, have gets one slot per match, read without any lock. Without --out it stays
    // empty, which turns off the skip test below.
    if (!a.out.empty()) have = readResults(a.out, static_cast<int>(l.jobs.size()));
    std::string out;
    for (const Job& j : l.jobs) {
        if (!have.empty() && have[static_cast<size_t>(j.index)]) continue;
        // --indexes prints bare match numbers, one per line, for driving play from other tools.
        out += a.indexes ? std::to_string(j.index) : jobJson(l.plan, j);
        out += '\n';
    }
    std::cout << out << std::flush;
    return 0;
}

int play(const std::vector<std::string>& in) {
    Args a;
    if (const int rc = parseCommand("play", in, a, 1); rc >= 0) return rc;
    if (a.out.empty()) return required("play", "--out DIR");
    if (!a.index) return required("play", "--index I");
    Loaded l;
    if (!loadPlan(a.operands[0], l)) return 2;
    const int n = static_cast<int>(l.jobs.size());
    const int index = *a.index, count = a.count.value_or(1);
    // Slurm tasks always pass --count, so a task past the end exits 0. A bare --index past the end
    // is an error with status 2.
    if (index >= n) {
        // An array task past the end of the league has nothing to do.
        if (a.count) return 0;
        std::cerr << "gorvik: the plan has " << n << " matches (0.." << n - 1 << "), no match " << index << "\n";
        return 2;
    }
    std::string error;
    const std::string dir = a.out;
    FolderLock lock;
    if (!lockFolder(lock, dir, false, "tournament play")) return 2;
    // play never starts a league anew: the plan must fit the folder already there.
    if (!openLeague(dir, l.plan, l.text, false, error)) {
        std::cerr << "gorvik: " << error << "\n";
        return 2;
    }
    // Plays [index, min(n, index+count)). For example, n=10, index=8 and count=4 play matches 8
    // and 9.
    std::vector<Job> some(l.jobs.begin() + index, l.jobs.begin() + std::min(n, index + count));
    PlayOptions o;
    o.gorvik = selfExe();
    o.dir = dir;
    const int failed = playJobs(l.plan, some, o);
    // Failed matches do not change the exit status; only an interruption gives 130.
    return failed < 0 ? 130 : 0;
}

int slurm(const std::vector<std::string>& in) {
    Args a;
    if (const int rc = parseCommand("slurm", in, a, 1); rc >= 0) return rc;
    if (a.out.empty()) return required("slurm", "--out DIR");
    Loaded l;
    if (!loadPlan(a.operands[0], l)) return 2;
    std::error_code ec;
    // Made absolute so the script works from whatever directory a node starts it in; a failed
    // conversion is ignored here.
    const std::string dir = fs::absolute(a.out, ec).string();
    const std::string plan = fs::absolute(a.operands[0], ec).string();
    std::string error;
    {
        FolderLock lock;
        if (!lockFolder(lock, dir, true, "tournament slurm")) return 2;
        if (!openLeague(dir, l.plan, l.text, a.newLeague, error)) {
            std::cerr << "gorvik: " << error << "\n";
            return 2;
        }
    }
    const int n = static_cast<int>(l.jobs.size());
    const int batch = a.batch, maxRunning = a.maxRunning;
    // Rounds up: n=10 and batch=4 give 3 tasks (array 0-2), and the last plays only matches 8 and
    // 9.
    const int tasks = (n + batch - 1) / batch;
    fs::create_directories(fs::path(dir) / "slurm", ec);
    const std::string script = (fs::path(dir) / "slurm" / "league.sbatch").string();
    std::string text = "#!/bin/sh\n";
    text += "#SBATCH --job-name=gorvik-league\n";
    // The %K suffix limits how many array tasks Slurm runs at once.
    text += "#SBATCH --array=0-" + std::to_string(tasks - 1) + (maxRunning ? "%" + std::to_string(maxRunning) : "") + "\n";
    text += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
    if (!a.partition.empty()) text += "#SBATCH --partition=" + a.partition + "\n";
    text += "# Task T plays matches T*" + std::to_string(batch) + " .. T*" + std::to_string(batch) + "+" +
            std::to_string(batch - 1) + "; a match already played is not played again.\n";
    // exec replaces the shell with gorvik. sh computes the first index, so task 2 with batch 4
    // runs --index 8 --count 4; --count is always passed, so the past-end rule in play applies.
    text += "exec " + shellQuote(selfExe()) + " tournament play " + shellQuote(plan) + " --out " + shellQuote(dir) +
            " --index $((SLURM_ARRAY_TASK_ID * " + std::to_string(batch) + ")) --count " + std::to_string(batch) + "\n";
    if (!writeWhole(script, text)) {
        std::cerr << "gorvik: cannot write " << script << "\n";
        return 1;
    }
    std::cout << "wrote " << script << " (" << n << " matches in " << tasks << " tasks)\n" << std::flush;
    if (a.noSubmit) return 0;
    // In --output, Slurm replaces %A with the array job id and %a with the task index, giving one
    // log file per task.
    std::vector<std::string> args = {"sbatch", "--parsable", "--output=" + (fs::path(dir) / "slurm" / "task-%A_%a.out").string()};
    if (a.wait) args.push_back("--wait");
    args.push_back(script);
    std::vector<char*> argv;
    // execvp needs non-const char*, so these point into args, which lives until the function
    // returns.
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // execvp returns only on failure. _exit then leaves the child without running the parent's
    // exit handlers; stdout was flushed above, so nothing buffered is printed twice.
    if (pid == 0) {
        execvp("sbatch", argv.data());
        std::cerr << "gorvik: cannot run sbatch (is Slurm installed?)\n";
        _exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait, sbatch killed by a signal or a nonzero exit all give status 1;
    // the script is kept either way.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "gorvik: sbatch failed; the script is " << script << "\n";
        return 1;
    }
    return 0;
}

// Expects ascending numbers and folds runs into "a-b": [1,2,3,5,7,8] gives "1-3,5,7-8".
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

int status(const std::vector<std::string>& in) {
    Args a;
    if (const int rc = parseCommand("status", in, a, 1); rc >= 0) return rc;
    const std::string dir = a.operands[0];
    Manifest m;
    if (!readManifest(dir, m)) return 2;
    int rejected = 0;
    // One slot per match. Results that do not fit the manifest are left out and counted in
    // rejected, so they show as missing.
    const auto results = readResults(dir, m, rejected);
    std::vector<int> missing;
    std::vector<const MatchResult*> failed, forfeits, noted;
    int done = 0;
    // A match is either missing, done or failed. Forfeits and notes are listed on top of that, so
    // a done match may appear in those lists too.
    for (int i = 0; i < m.jobs; ++i) {
        const auto& r = results[static_cast<size_t>(i)];
        if (!r) missing.push_back(i);
        else if (r->done) ++done;
        else failed.push_back(&*r);
        if (r && r->forfeit >= 0) forfeits.push_back(&*r);
        if (r && !r->notes.empty()) noted.push_back(&*r);
    }
    // Everything from the folder is shown as text, never as terminal controls.
    std::cout << terminalSafe(m.name.empty() ? std::string("League") : m.name) << ": " << m.jobs << " matches, " << done
              << " done, " << failed.size() << " failed, " << missing.size() << " missing\n";
    if (rejected)
        std::cout << "  " << rejected << " results do not fit the league and are left out (counted missing)\n";
    // Prints at most 50 entries per list, each cut to 500 bytes before terminalSafe, then a count
    // of the rest.
    auto list = [](const std::vector<const MatchResult*>& v, const char* what, auto text) {
        for (size_t i = 0; i < v.size() && i < 50; ++i)
            std::cout << "  match " << v[i]->index << " " << what << ": " << terminalSafe(text(*v[i]).substr(0, 500)) << "\n";
        if (v.size() > 50) std::cout << "  ... and " << v.size() - 50 << " more\n";
    };
    list(failed, "failed", [](const MatchResult& r) { return r.reason; });
    list(forfeits, "forfeit", [](const MatchResult& r) { return r.reason; });
    list(noted, "note", [](const MatchResult& r) {
        std::string all;
        // All of a match's notes on one line, separated by "; ".
        for (const std::string& n : r.notes) all += (all.empty() ? "" : "; ") + n;
        return all;
    });
    if (!missing.empty()) std::cout << "  missing: " << ranges(missing) << "\n";
    // Exit 1 only when results are missing; failed matches alone still give 0.
    return missing.empty() ? 0 : 1;
}

int standings(const std::vector<std::string>& in) {
    Args a;
    if (const int rc = parseCommand("standings", in, a, 1); rc >= 0) return rc;
    const std::string dir = a.operands[0];
    Manifest m;
    if (!readManifest(dir, m)) return 2;
    int rejected = 0;
    const auto results = readResults(dir, m, rejected);
    Standings s = computeStandings(m, results);
    s.rejected = rejected;
    std::cout << standingsText(s) << std::flush;
    int rc = 0;
    // A failed JSON write sets status 1 but still lets the HTML page be written.
    if (!a.json.empty() && !writeWhole(a.json, standingsJson(s))) {
        std::cerr << "gorvik: cannot write " << a.json << "\n";
        rc = 1;
    }
    if (!a.html.empty()) {
        // A recording is linked to the page that plays it, when the runner made one.
        for (auto& [ab, p] : s.pairs)
            for (std::string& r : p.recordings) {
                std::error_code ec;
                // A recording name is relative to the league folder; it is switched to its ".html"
                // page only when that file exists beside it.
                if (fs::is_regular_file(fs::path(dir) / (r + ".html"), ec)) r += ".html";
            }
        std::error_code ec;
        const fs::path from = fs::absolute(a.html, ec).parent_path();
        // The page's links go from the page's own folder to the league folder. With /x/page.html
        // and league /x/league the prefix is "league/"; when both are in the same folder it is
        // empty.
        std::string link = fs::relative(fs::absolute(dir, ec), from, ec).generic_string();
        link = link.empty() || link == "." ? "" : link + "/";
        if (!writeWhole(a.html, standingsHtml(s, link))) {
            std::cerr << "gorvik: cannot write " << a.html << "\n";
            rc = 1;
        }
    }
    return rc;
}

}  // namespace

int tournamentMain(int argc, char** argv) {
    // Skips argv[0]; the first remaining word is the command, and the words after it go to that
    // command.
    std::vector<std::string> in(argv + 1, argv + argc);
    if (in.empty()) {
        std::cerr << "gorvik: tournament needs a command: run, jobs, play, slurm, status or standings "
                     "(see gorvik tournament --help)\n";
        return 2;
    }
    const std::string command = in[0];
    in.erase(in.begin());
    // Help is recognised here only as the first word; "run --help" is answered by the command's
    // own parsing.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << usage();
        return 0;
    }
    if (command == "--version") {
        std::cout << "gorvik " << version() << "\n";
        return 0;
    }
    if (command == "run") return run(in);
    if (command == "jobs") return jobsCommand(in);
    if (command == "play") return play(in);
    if (command == "slurm") return slurm(in);
    if (command == "status") return status(in);
    if (command == "standings") return standings(in);
    // The unknown word is printed through terminalSafe, so it shows as text and never as terminal
    // controls.
    std::cerr << "gorvik: unknown tournament command '" << terminalSafe(command)
              << "' (see gorvik tournament --help)\n";
    return 2;
}

}  // namespace gorvik::tournament
