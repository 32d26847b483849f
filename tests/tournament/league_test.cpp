// Leagues end to end: the real gorvik executable plays the sample robots.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "support/temp_folder.h"
#include "tournament/league.h"

using namespace gorvik::tournament;
namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::string robots = std::string(GORVIK_SOURCE_DIR) + "/robots/";

std::string gorvikExe() {
    if (const char* e = std::getenv("GORVIK_EXE"); e && *e) return e;
    return (fs::read_symlink("/proc/self/exe").parent_path() / "src" / "app" / "gorvik").string();
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Ran {
    int status = -1;
    std::string out, err;
};

// Starts `gorvik ARGS...` with its output in files of `scratch`.
pid_t spawn(const std::vector<std::string>& args, const fs::path& scratch) {
    std::vector<std::string> all = {gorvikExe()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

Ran runGorvik(const std::vector<std::string>& args) {
    gorvik::test::TempFolder scratch;
    Ran r;
    const pid_t pid = spawn(args, scratch.path);
    if (pid <= 0) {
        ADD_FAILURE() << "cannot start " << gorvikExe();
        return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(scratch.path / "out");
    r.err = slurp(scratch.path / "err");
    return r;
}

std::string standings(const fs::path& dir) {
    const fs::path json = dir / "standings.json";
    const Ran r = runGorvik({"tournament", "standings", dir.string(), "--json", json.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return slurp(json);
}

// Three robots, two seeds: six short matches.
const std::string roundRobin =
    "robots = [\"" + robots + "spinner.jsr\", \"" + robots + "turtle.vbr\", \"" + robots + "rammer.jsr\"]\n"
    "format = \"round-robin\"\ngames = 1\nseeds = 2\narena = 300\n";

struct League : ::testing::Test {
    gorvik::test::TempFolder work;
    fs::path plan(const std::string& text, const std::string& name = "plan.toml") {
        std::ofstream(work.path / name) << text;
        return work.path / name;
    }
    static std::string& reference() {
        static std::string json;
        return json;
    }
    // The round robin played once with --jobs 1, shared by the tests that compare.
    std::string referenceStandings() {
        if (reference().empty()) {
            const fs::path p = plan(roundRobin, "reference.toml");
            const Ran r = runGorvik({"tournament", "run", p.string(), "--out", (work.path / "ref").string(), "--jobs", "1"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");  // quiet without a terminal
            reference() = standings(work.path / "ref");
        }
        return reference();
    }
};

}  // namespace

TEST_F(League, RoundRobinGivesTheSameStandingsWhateverPlaysIt) {
    const std::string ref = referenceStandings();
    EXPECT_NE(ref.find("\"done\": 6, \"failed\": 0, \"missing\": 0"), std::string::npos) << ref;
    const fs::path p = plan(roundRobin);
    const Ran two = runGorvik({"tournament", "run", p.string(), "--out", (work.path / "two").string(), "--jobs", "2"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(standings(work.path / "two"), ref);
    // The job list played by hand, last match first.
    const Ran jobs = runGorvik({"tournament", "jobs", p.string()});
    ASSERT_EQ(jobs.status, 0) << jobs.err;
    std::vector<std::string> lines;
    std::istringstream in(jobs.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5].rfind("{\"index\": 5,", 0), 0u) << lines[5];
    for (int i = 5; i >= 0; --i) {
        const Ran one = runGorvik({"tournament", "play", p.string(), "--index", std::to_string(i), "--out",
                                (work.path / "hand").string()});
        ASSERT_EQ(one.status, 0) << one.err;
    }
    EXPECT_EQ(standings(work.path / "hand"), ref);
    const Ran status = runGorvik({"tournament", "status", (work.path / "hand").string()});
    EXPECT_EQ(status.status, 0);
    EXPECT_NE(status.out.find("6 matches, 6 done, 0 failed, 0 missing"), std::string::npos) << status.out;
}

TEST_F(League, AnInterruptedRunResumesToTheSameStandingsWithoutReplaying) {
    const std::string ref = referenceStandings();
    const fs::path p = plan(roundRobin);
    const fs::path dir = work.path / "cut";
    gorvik::test::TempFolder scratch;
    // The matches' scratch folders go to a temporary folder of this test's own.
    gorvik::test::TempFolder tmp;
    const std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp.path.c_str(), 1);
    struct Restore {
        std::string old;
        ~Restore() { old.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", old.c_str(), 1); }
    } restore{oldTmp};
    const pid_t runner = spawn({"tournament", "run", p.string(), "--out", dir.string(), "--jobs", "1"}, scratch.path);
    ASSERT_GT(runner, 0);
    // Killed outright once two matches are in.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto count = [&] {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / "results", ec)) n += e.path().extension() == ".json";
        return n;
    };
    while (count() < 2 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(runner, SIGKILL);
    waitpid(runner, nullptr, 0);
    const int before = count();
    ASSERT_GE(before, 2);
    ASSERT_LT(before, 6) << "the league ended before it could be interrupted";
    std::map<std::string, fs::file_time_type> kept;
    for (const auto& e : fs::directory_iterator(dir / "results")) kept[e.path().string()] = fs::last_write_time(e.path());
    const Ran status = runGorvik({"tournament", "status", dir.string()});
    EXPECT_EQ(status.status, 1);
    EXPECT_NE(status.out.find("missing: "), std::string::npos) << status.out;
    // The standings of the partial league work too.
    EXPECT_NE(standings(dir).find("\"done\": " + std::to_string(before)), std::string::npos);

    // What the killed runner left in the temporary folder, and the folders of
    // a runner that is still alive (this test) and of a stranger, which stay.
    const pid_t dead = runner;
    fs::create_directories(tmp.path / ("gorvik-match-" + std::to_string(dead) + "-AbC123") / "home");
    const fs::path alive = tmp.path / ("gorvik-match-" + std::to_string(getpid()) + "-XyZ789");
    const fs::path stranger = tmp.path / "gorvik-match-notapid";
    fs::create_directories(alive);
    fs::create_directories(stranger);

    const Ran resumed = runGorvik({"tournament", "run", p.string(), "--out", dir.string(), "--jobs", "2"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{alive.filename().string(), stranger.filename().string()}));
    for (const auto& [path, time] : kept) EXPECT_EQ(fs::last_write_time(path), time) << path << " was played again";
    EXPECT_EQ(standings(dir), ref);
    for (const auto& e : fs::directory_iterator(dir / "results"))
        EXPECT_EQ(e.path().extension(), ".json") << "left behind: " << e.path();
}

TEST_F(League, MeleeOfFourWithTheSameStandingsFromOneAndTwoJobs) {
    const fs::path p = plan("robots = [\"" + robots + "spinner.jsr\", \"" + robots + "turtle.vbr\", \"" + robots +
                            "rammer.jsr\", \"" + robots + "wallrunner.vbr\"]\n"
                            "format = \"melee\"\nseeds = 2\narena = 400\nrecord = true\n");
    const Ran one = runGorvik({"tournament", "run", p.string(), "--out", (work.path / "one").string(), "--jobs", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    const Ran two = runGorvik({"tournament", "run", p.string(), "--out", (work.path / "two").string(), "--jobs", "2"});
    ASSERT_EQ(two.status, 0) << two.err;
    const std::string json = standings(work.path / "one");
    EXPECT_EQ(standings(work.path / "two"), json);
    EXPECT_NE(json.find("\"done\": 2"), std::string::npos) << json;
    // Each of the four met each other once per seed.
    EXPECT_NE(json.find("[0, 2, 2, 2]"), std::string::npos) << json;
    EXPECT_TRUE(fs::is_regular_file(work.path / "one" / "recordings" / "000001.rec"));
    EXPECT_GT(fs::file_size(work.path / "one" / "recordings" / "000001.rec"), 0u);
    const fs::path page = work.path / "report.html";
    const Ran html = runGorvik({"tournament", "standings", (work.path / "one").string(), "--html", page.string()});
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_NE(slurp(page).find("href=\"one/recordings/00000"), std::string::npos);
    EXPECT_NE(html.out.find("rank"), std::string::npos) << html.out;
}

TEST_F(League, ARobotThatCrashesOrHangsItsMatchCostsOnlyThatMatch) {
    // Hangs: its Core never returns within the match's wall-clock limit.
    std::ofstream(work.path / "hang.vbr") << "Sub Init()\n  name = \"Hang\"\nEnd Sub\nSub Core()\n  Do\n  Loop\nEnd Sub\n";
    // Ends its match: a program file larger than any robot may be.
    std::ofstream(work.path / "huge.vbr") << "' " << std::string(size_t(2) << 20, 'x') << "\n";
    const fs::path p = plan("robots = [\"" + robots + "spinner.jsr\", \"" + robots + "turtle.vbr\", \"" +
                            (work.path / "hang.vbr").string() + "\", \"" + (work.path / "huge.vbr").string() +
                            "\"]\nseeds = [1]\narena = 300\nscript-timeout = 60000\nmatch-timeout = 6\n");
    const fs::path dir = work.path / "bad";
    const Ran run = runGorvik({"tournament", "run", p.string(), "--out", dir.string(), "--jobs", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("5 matches failed"), std::string::npos) << run.err;
    const Ran status = runGorvik({"tournament", "status", dir.string()});
    EXPECT_NE(status.out.find("6 matches, 1 done, 5 failed, 0 missing"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("took longer than the 6 s limit of a match"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("exit status 2: gorvik: the robot file"), std::string::npos) << status.out;
    const std::string json = standings(dir);
    EXPECT_NE(json.find("\"done\": 1, \"failed\": 5"), std::string::npos) << json;
    // Failed matches stay failed on resume unless asked for.
    const auto mtime = fs::last_write_time(resultPath(dir.string(), 0));
    EXPECT_EQ(runGorvik({"tournament", "run", p.string(), "--out", dir.string()}).status, 0);
    EXPECT_EQ(fs::last_write_time(resultPath(dir.string(), 0)), mtime);
}

TEST_F(League, AChangedRobotIsRefusedUnlessANewLeagueIsAskedFor) {
    fs::copy_file(robots + "spinner.jsr", work.path / "a.jsr");
    fs::copy_file(robots + "turtle.vbr", work.path / "b.vbr");
    const fs::path p = plan("robots = [\"a.jsr\", \"b.vbr\"]\narena = 300\n");
    const std::string dir = (work.path / "l").string();
    ASSERT_EQ(runGorvik({"tournament", "run", p.string(), "--out", dir}).status, 0);
    std::ofstream(work.path / "b.vbr", std::ios::app) << "' a new line\n";
    const Ran refused = runGorvik({"tournament", "run", p.string(), "--out", dir});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the robot file " + fs::weakly_canonical(work.path / "b.vbr").string() + " changed"),
              std::string::npos)
        << refused.err;
    const Ran play = runGorvik({"tournament", "play", p.string(), "--index", "0", "--out", dir});
    EXPECT_EQ(play.status, 2);
    std::ofstream(p, std::ios::app) << "games = 2\n";
    EXPECT_NE(runGorvik({"tournament", "run", p.string(), "--out", dir}).err.find("changed"), std::string::npos);
    const Ran fresh = runGorvik({"tournament", "run", p.string(), "--out", dir, "--new-league"});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_TRUE(fs::is_regular_file(resultPath((fs::path(dir) / "previous").string(), 0)));
    EXPECT_NE(standings(dir).find("\"games\": 2"), std::string::npos);
}

TEST_F(League, TheJobListNamesWhatIsLeftAndTheSlurmScriptQuotesItsPaths) {
    const fs::path p = plan(roundRobin);
    const fs::path dir = work.path / "it's here";
    ASSERT_EQ(runGorvik({"tournament", "play", p.string(), "--index", "1", "--out", dir.string()}).status, 0);
    const Ran left = runGorvik({"tournament", "jobs", p.string(), "--indexes", "--out", dir.string()});
    EXPECT_EQ(left.out, "0\n2\n3\n4\n5\n");
    const Ran slurm = runGorvik({"tournament", "slurm", p.string(), "--out", dir.string(), "--batch", "4",
                              "--max-running", "3", "--partition", "debug", "--no-submit"});
    ASSERT_EQ(slurm.status, 0) << slurm.err;
    const std::string script = slurp(dir / "slurm" / "league.sbatch");
    EXPECT_NE(script.find("#SBATCH --array=0-1%3\n"), std::string::npos) << script;
    EXPECT_NE(script.find("#SBATCH --partition=debug\n"), std::string::npos) << script;
    EXPECT_NE(script.find("--out '" + work.str() + "/it'\\''s here'"), std::string::npos) << script;
    EXPECT_NE(script.find("--index $((SLURM_ARRAY_TASK_ID * 4)) --count 4"), std::string::npos) << script;
    EXPECT_EQ(runGorvik({"tournament", "slurm", p.string(), "--out", dir.string(), "--partition", "a;rm -rf /",
                      "--no-submit"})
                  .status,
              2);
}

TEST_F(League, CommandLineMistakesAreRefused) {
    const fs::path p = plan(roundRobin);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"tournament", "frobnicate"}, "unknown tournament command 'frobnicate'"},
        {{"tournament", "run", p.string()}, "tournament run needs --out"},
        {{"tournament", "run", p.string(), "--out", "x", "--jobs", "0"}, "--jobs wants a number"},
        {{"tournament", "run", p.string(), "--out"}, "option --out needs a value"},
        {{"tournament", "play", p.string(), "--index", "6", "--out", work.file("d")}, "the plan has 6 matches"},
        {{"tournament", "standings", work.file("nowhere")}, "holds no league"},
        {{"tournament", "jobs", work.file("none.toml")}, "cannot read the plan"},
        {{"tournament", "jobs", p.string(), "--colour"}, "unknown option --colour"},
    };
    for (const Case& c : cases) {
        const Ran r = runGorvik(c.args);
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
