// Leagues: matches per second of `gorvik tournament run` with one and two
// matches at once; the same matches played by bare `gorvik --headless`
// processes one or two at a time (the difference per match is the runner's
// own cost); standings of 10,000 match results.
//   build/bench/bench_tournament --benchmark_filter='League|Bare'
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tournament/league.h"

using namespace gorvik::tournament;
namespace fs = std::filesystem;

// spawn passes this process's environment to each child.
extern char** environ;

namespace {

// Ends in a slash because planText appends bare file names to it.
const std::string robots = std::string(GORVIK_SOURCE_DIR) + "/robots/";

// A non-empty GORVIK_EXE wins; otherwise the path comes from this binary's location via
// /proc/self/exe, for example build/bench/bench_tournament becomes build/src/app/gorvik.
std::string gorvikExe() {
    if (const char* e = std::getenv("GORVIK_EXE"); e && *e) return e;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "app" / "gorvik").string();
}

// Four robots, every pairing twice: twelve short matches.
const std::string planText =
    "robots = [\"" + robots + "spinner.jsr\", \"" + robots + "turtle.vbr\", \"" + robots + "rammer.jsr\", \"" + robots +
    "wallrunner.vbr\"]\nformat = \"round-robin\"\ngames = 1\nseeds = 2\narena = 300\n";

// A unique temporary folder from mkdtemp, deleted with its contents on destruction; removal errors
// are swallowed through the error_code.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "gorvik-bench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// posix_spawn does not search PATH, so the full executable path goes first as both program and
// argv[0]. The child's stdout and stderr go to /dev/null to keep its output out of the benchmark
// table. Returns -1 when the spawn fails. argv points into args, which outlives the call.
pid_t spawn(std::vector<std::string> args) {
    args.insert(args.begin(), gorvikExe());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Gives -1 for a failed spawn, a failed wait or a child that did not exit normally (for example
// one killed by a signal); otherwise gives its exit code.
int finish(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(std::vector<std::string> args) { return finish(spawn(std::move(args))); }

void BM_League(benchmark::State& state) {
    Scratch scratch;
    const fs::path plan = scratch.path / "plan.toml";
    // The temporary stream is flushed and closed at the end of this statement, before any child
    // reads the plan.
    std::ofstream(plan) << planText;
    int n = 0, matches = 0;
    for (auto _ : state) {
        // Each iteration writes to a fresh folder (run0, run1, ...), so no run sees an earlier
        // run's results.
        const fs::path out = scratch.path / ("run" + std::to_string(n++));
        if (run({"tournament", "run", plan.string(), "--out", out.string(), "--jobs", std::to_string(state.range(0))}) != 0) {
            state.SkipWithError("the league did not run");
            return;
        }
        matches += 12;
    }
    state.counters["matches/s"] = benchmark::Counter(matches, benchmark::Counter::kIsRate);
    // Both counters divide by real elapsed time; kInvert turns the rate into seconds per match.
    // For example, 12 matches in 6 s give 2 matches/s and 0.5 s/match.
    state.counters["s/match"] = benchmark::Counter(matches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_League)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same twelve matches, each a bare headless process, one or two at a
// time: with two, the figure is what the machine itself gives two processes,
// the ceiling for the league's --jobs 2.
void BM_BareHeadless(benchmark::State& state) {
    Scratch scratch;
    Plan plan;
    std::string error;
    // The same plan text is parsed in-process, and headlessArgs turns each expanded job into the
    // command line for one bare process.
    if (!parsePlan(planText, "bench", scratch.path.string(), plan, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto jobs = expandPlan(plan);
    const size_t atOnce = static_cast<size_t>(state.range(0));
    int matches = 0;
    for (auto _ : state) {
        // The matches run in waves of atOnce, and each wave waits for all its processes. For
        // example, 12 jobs with 2 at once give six waves, and a slow match leaves its partner's
        // slot idle.
        for (size_t first = 0; first < jobs.size(); first += atOnce) {
            std::vector<pid_t> running;
            for (size_t k = first; k < std::min(jobs.size(), first + atOnce); ++k) {
                // matches keeps counting across iterations, so every match gets its own home
                // folder.
                const fs::path home = scratch.path / ("home" + std::to_string(matches++));
                fs::create_directories(home);
                running.push_back(spawn(headlessArgs(plan, jobs[k], home.string(), (home / "r.json").string(), "")));
            }
            bool ok = true;
            // finish is called before testing ok so that every child is reaped even after one
            // fails.
            for (pid_t pid : running) ok = finish(pid) == 0 && ok;
            if (!ok) {
                state.SkipWithError("a match did not run");
                return;
            }
        }
    }
    state.counters["matches/s"] = benchmark::Counter(matches, benchmark::Counter::kIsRate);
    state.counters["s/match"] = benchmark::Counter(matches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareHeadless)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Standings of a league folder of 10,000 results: 20 robots in melee groups
// of four, read from their files, ranked, written as JSON and HTML.
void BM_Standings10000(benchmark::State& state) {
    // The 10,000 result files are written once before timing; only reading, ranking and rendering
    // are timed.
    Scratch scratch;
    Manifest m;
    m.format = Format::meleeGroups;
    m.games = 3;
    m.jobs = 10000;
    for (int i = 0; i < 20; ++i) {
        m.entrants.push_back({"robot" + std::to_string(i), {i}});
        m.robotEntrant.push_back(i);
        m.robotHashes.emplace_back("/r" + std::to_string(i), "h");
    }
    fs::create_directories(scratch.path / "results");
    std::mt19937 rng(1);
    for (int i = 0; i < m.jobs; ++i) {
        MatchResult r;
        r.index = i;
        // Five consecutive indexes share a round; for example, index 12 is in round 2.
        r.round = i / 5;
        r.seed = static_cast<uint64_t>(i);
        r.done = true;
        std::vector<int> all(20);
        for (int k = 0; k < 20; ++k) all[static_cast<size_t>(k)] = k;
        // The shuffle picks four distinct robots. Seeding with 1 makes the files the same on every
        // run.
        std::shuffle(all.begin(), all.end(), rng);
        r.robots.assign(all.begin(), all.begin() + 4);
        // A score is 0 to 29 plus the robot's number, so robot 19 scores 19 to 48 and the
        // standings are not flat.
        for (int k = 0; k < 4; ++k) r.scores.push_back(static_cast<int64_t>(rng() % 30 + r.robots[static_cast<size_t>(k)]));
        writeWhole(resultPath(scratch.path.string(), i), resultJson(r));
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const Standings s = computeStandings(m, readResults(scratch.path.string(), m.jobs));
        // The output sizes are summed and passed to DoNotOptimize so the rendering cannot be
        // discarded.
        bytes += standingsJson(s).size() + standingsHtml(s, "").size();
        if (s.done != m.jobs) state.SkipWithError("results went missing");
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Standings10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
