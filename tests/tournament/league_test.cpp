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
#include "support/slurp.h"

using namespace gorvik::tournament;
namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::string robots = std::string(GORVIK_SOURCE_DIR) + "/robots/";

std::string gorvikExe() {
    if (const char* e = std::getenv("GORVIK_EXE"); e && *e) return e;
    return (fs::read_symlink("/proc/self/exe").parent_path() / "src" / "app" / "gorvik").string();
}

using gorvik::test::slurp;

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
            // The progress goes to standard output as lines, the last with the count.
            EXPECT_NE(r.out.find("6 of 6 matches done, "), std::string::npos) << r.out;
            const Ran again = runGorvik({"tournament", "run", p.string(), "--out", (work.path / "ref").string()});
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(again.out, "nothing to play: 6 of 6 done\n");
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
    // Every file beside a recording under the recording's own name, and
    // the page that plays it.
    for (const auto& e : fs::directory_iterator(work.path / "one" / "recordings")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.rfind("000000.rec", 0) == 0 || name.rfind("000001.rec", 0) == 0) << name;
        EXPECT_EQ(name.find("part"), std::string::npos) << name;
    }
    const std::string player = slurp(work.path / "one" / "recordings" / "000001.rec.html");
    EXPECT_NE(player.find("<html"), std::string::npos);
    const fs::path page = work.path / "report.html";
    const Ran html = runGorvik({"tournament", "standings", (work.path / "one").string(), "--html", page.string()});
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_NE(slurp(page).find("href=\"one/recordings/00000"), std::string::npos);
    EXPECT_NE(slurp(page).find(".rec.html\""), std::string::npos);
    EXPECT_EQ(slurp(page).find(".rec\""), std::string::npos);  // no raw recording for a browser to download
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
    EXPECT_TRUE(fs::is_regular_file(resultPath((fs::path(dir) / "previous" / "1").string(), 0)));
    EXPECT_NE(standings(dir).find("\"games\": 2"), std::string::npos);
    // A second new league keeps the first one's results too.
    const std::string first = slurp(resultPath((fs::path(dir) / "previous" / "1").string(), 0));
    std::ofstream(p, std::ios::app) << "seeds = 2\n";
    ASSERT_EQ(runGorvik({"tournament", "run", p.string(), "--out", dir, "--new-league"}).status, 0);
    EXPECT_EQ(slurp(resultPath((fs::path(dir) / "previous" / "1").string(), 0)), first);
    EXPECT_TRUE(fs::is_regular_file(resultPath((fs::path(dir) / "previous" / "2").string(), 0)));
    EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / "previous" / "2" / "league.json"));
    EXPECT_NE(standings(dir).find("\"planned\": 2"), std::string::npos);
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
        {{"tournament", "run", p.string()}, "gorvik tournament run: needs --out DIR"},
        {{"tournament", "play", p.string(), "--out", work.file("d")}, "gorvik tournament play: needs --index I"},
        {{"tournament", "run", "--out", work.file("d")}, "takes one plan file, none given"},
        {{"tournament", "status", "a", "b"}, "takes one league folder, not 2"},
        {{"tournament", "slurm", p.string(), "--out", work.file("d"), "--partition=a;b"}, "--partition wants"},
        {{"tournament"}, "gorvik: tournament needs a command"},
        {{"tournament", "run", p.string(), "--out", "x", "--jobs", "0"}, "--jobs wants a number"},
        {{"tournament", "run", p.string(), "--out"}, "option --out needs a value"},
        {{"tournament", "play", p.string(), "--index", "6", "--out", work.file("d")}, "the plan has 6 matches"},
        {{"tournament", "standings", work.file("nowhere")}, "holds no league"},
        {{"tournament", "jobs", work.file("none.toml")}, "cannot read the plan"},
        {{"tournament", "jobs", p.string(), "--colour"}, "unknown option --colour"},
    };
    for (const Case& c : cases) {
        const Ran r = runGorvik(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(League, HelpAndVersionOnRequestGoToStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"tournament", "--help"}, "run PLAN --out DIR"},
        {{"tournament", "help"}, "standings DIR"},
        {{"tournament", "--version"}, "gorvik "},
        {{"tournament", "run", "--help"}, "Usage: gorvik tournament run PLAN --out DIR"},
        {{"tournament", "standings", "x", "--help"}, "--html FILE"},
        {{"tournament", "play", "--version"}, "gorvik "},
        {{"--help"}, "gorvik tournament COMMAND"},
    };
    for (const Case& c : cases) {
        const Ran r = runGorvik(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back() << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    // Every option of every command is in the help.
    const std::string help = runGorvik({"tournament", "--help"}).out;
    for (const char* o : {"--out", "--jobs", "--new-league", "--retry-failed", "--indexes", "--index", "--count",
                          "--partition", "--max-running", "--batch", "--wait", "--no-submit", "--json", "--html"})
        EXPECT_NE(help.find(o), std::string::npos) << o;
}

TEST_F(League, ASecondRunnerIsToldWhoHoldsTheFolder) {
    const fs::path p = plan("robots = [\"" + robots + "spinner.jsr\", \"" + robots + "turtle.vbr\"]\narena = 300\n");
    const std::string dir = (work.path / "held").string();
    fs::create_directories(dir);
    {
        FolderLock mine;
        std::string error;
        ASSERT_TRUE(mine.take(dir, true, "tournament run", error)) << error;
        const std::string who = "is in use by tournament run, pid " + std::to_string(getpid());
        for (const char* command : {"run", "play"}) {
            std::vector<std::string> args = {"tournament", command, p.string(), "--out", dir};
            if (std::string(command) == "play") args.insert(args.end(), {"--index", "0"});
            const Ran r = runGorvik(args);
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_NE(r.err.find(who), std::string::npos) << r.err;
        }
        EXPECT_FALSE(fs::exists(resultPath(dir, 0)));
        FolderLock second;
        EXPECT_FALSE(second.take(dir, false, "tournament play", error));
    }
    {
        // Players share the folder; a runner does not join them.
        FolderLock a, b, c;
        std::string error;
        ASSERT_TRUE(a.take(dir, false, "tournament play", error)) << error;
        ASSERT_TRUE(b.take(dir, false, "tournament play", error)) << error;
        EXPECT_FALSE(c.take(dir, true, "tournament run", error));
        EXPECT_NE(error.find("is in use by tournament play processes"), std::string::npos) << error;
        // A match is claimed by one player at a time.
        const int claim = claimMatch(dir, 3);
        ASSERT_GE(claim, 0);
        EXPECT_LT(claimMatch(dir, 3), 0);
        const int other = claimMatch(dir, 4);
        EXPECT_GE(other, 0);
        releaseClaim(dir, 3, claim);
        releaseClaim(dir, 4, other);
        const int again = claimMatch(dir, 3);
        EXPECT_GE(again, 0);
        releaseClaim(dir, 3, again);
    }
    const Ran r = runGorvik({"tournament", "run", p.string(), "--out", dir});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(League, StatusShowsTamperedReasonsAsText) {
    fs::copy_file(robots + "spinner.jsr", work.path / "a.jsr");
    fs::copy_file(robots + "turtle.vbr", work.path / "b.vbr");
    const fs::path p = plan("name = \"Spring\"\nrobots = [\"a.jsr\", \"b.vbr\"]\nseeds = 2\narena = 300\n");
    const std::string dir = (work.path / "l").string();
    Plan parsed;
    std::string error;
    ASSERT_TRUE(readPlan(p.string(), parsed, error)) << error;
    ASSERT_TRUE(openLeague(dir, parsed, slurp(p), false, error)) << error;
    const std::vector<Job> jobs = expandPlan(parsed);
    MatchResult bad;
    bad.index = 0, bad.round = jobs[0].round, bad.seed = jobs[0].seed, bad.robots = jobs[0].robots;
    bad.reason = "\x1b]0;owned\a\x1b[2J\nSpring: 2 matches, 2 done, 0 failed, 0 missing\r\xc2\x9b" "31m";
    ASSERT_TRUE(writeWhole(resultPath(dir, 0), resultJson(bad)));
    // A result of robots the match never had is no result.
    MatchResult stranger = bad;
    stranger.index = 1, stranger.robots = {1, 0}, stranger.round = 0, stranger.done = true, stranger.scores = {1, 0};
    ASSERT_TRUE(writeWhole(resultPath(dir, 1), resultJson(stranger)));
    const Ran r = runGorvik({"tournament", "status", dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;
    std::istringstream in(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Spring: 2 matches, 0 done, 1 failed, 1 missing");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Spring", 0) == 0; }), 1)
        << r.out;
    EXPECT_NE(r.out.find("1 results do not fit the league"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("match 0 failed: \\x1b]0;owned\\x07\\x1b[2J\\x0aSpring"), std::string::npos) << r.out;
}

namespace {

// A stand-in for `gorvik --headless`: sh runs `body` with $rec (the
// recording it is to write, if any) and $json (its results) taken from the
// arguments the runner gives a match.
struct FakeMatch : ::testing::Test {
    gorvik::test::TempFolder work;
    Plan plan;
    std::vector<Job> jobs;
    PlayOptions options;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(parsePlan("robots = [\"robots/spinner.jsr\", \"robots/turtle.vbr\", \"robots/rammer.jsr\"]\n"
                              "seeds = 2\nrecord = true\nmatch-timeout = 1\n",
                              "plan.toml", GORVIK_SOURCE_DIR, plan, error))
            << error;
        jobs = expandPlan(plan);
        options.dir = (work.path / "league").string();
        ASSERT_TRUE(openLeague(options.dir, plan, "plan", false, error)) << error;
    }
    void program(const std::string& body) {
        const fs::path path = work.path / ("match" + std::to_string(++programs) + ".sh");
        std::ofstream(path) << "#!/bin/sh\nrec=; json=\n"
                               "while [ $# -gt 0 ]; do\n"
                               "  case $1 in --record) rec=$2; shift ;; --json) json=$2; shift ;; esac\n"
                               "  shift\n"
                               "done\n"
                               "results() { printf '{\"robots\": [{\"score\": 3}, {\"score\": 1}]}' >\"$json\"; }\n"
                            << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        options.gorvik = path.string();
    }
    // Plays match `index` with the program; its result.
    MatchResult play(int index) {
        EXPECT_EQ(playJobs(plan, {jobs[static_cast<size_t>(index)]}, options) >= 0, true);
        std::string text;
        MatchResult r;
        EXPECT_TRUE(readWhole(resultPath(options.dir, index), text) && parseResult(text, r)) << index;
        return r;
    }
    std::vector<std::string> recordings() {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(fs::path(options.dir) / "recordings"))
            if (!e.is_directory()) names.push_back(fs::relative(e.path(), fs::path(options.dir) / "recordings").string());
        std::sort(names.begin(), names.end());
        return names;
    }
    int programs = 0;
};

}  // namespace

TEST_F(FakeMatch, ARobotSittingInOneCallForfeitsTheMatchItEnded) {
    const std::string line0 = "echo 'Not answering: robot 0 \"Spinner\" has been in one call for 900 ms' >&2; ";
    const std::string line1 = "echo 'Not answering: robot 1 \"Turtle\" has been in one call for 1500 ms' >&2; ";
    struct Case {
        std::string body;
        int forfeit;  // -2: the match failed
        std::string reason;
    };
    const Case cases[] = {
        {line1 + "exec sleep 30", 1, "robot 1 \"Turtle\" forfeits: in one call for 1500 ms (took longer than the 1 s"},
        {line1 + "sleep 30", 1, "robot 1 \"Turtle\" forfeits"},  // its sleep left behind goes too
        {line1 + line0 + "echo 'gorvik: out of memory' >&2; exit 3", 0,
         "robot 0 \"Spinner\" forfeits: in one call for 900 ms (exit status 3: gorvik: out of memory)"},
        {line1 + "kill -SEGV $$", 1, "signal 11"},
        {"echo 'some trouble' >&2; exit 3", -2, "exit status 3: some trouble"},
        {"exec sleep 30", -2, "took longer than the 1 s limit"},
        // Robot 5 is in no match of two; a line not the whole line is not the word.
        {"echo 'Not answering: robot 5 \"X\" has been in one call for 9 ms' >&2; exit 3", -2, "exit status 3"},
        {"echo ' Not answering: robot 1 \"Turtle\" has been in one call for 9 ms' >&2; exit 3", -2, "exit status 3"},
        {"echo 'Robot #0: Not answering: robot 1 \"Turtle\" has been in one call for 9 ms' >&2; exit 3", -2,
         "exit status 3"},
        // A match that ends well is its result, whatever was said on the way.
        {line1 + "results; : >\"$rec\"", -1, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        program(c.body);
        const auto began = std::chrono::steady_clock::now();
        const MatchResult r = play(index % static_cast<int>(jobs.size()));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10)) << c.body;
        EXPECT_EQ(r.done, c.forfeit > -2) << c.body << ": " << r.reason;
        EXPECT_EQ(r.forfeit, c.forfeit < 0 ? -1 : c.forfeit) << c.body;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.body << ": " << r.reason;
        if (c.forfeit >= 0) {
            EXPECT_EQ(r.scores, (std::vector<int64_t>{0, 0}));
            EXPECT_EQ(r.recording, "");
        }
        fs::remove(resultPath(options.dir, index % static_cast<int>(jobs.size())));
        ++index;
    }
    // The standings count it as the others' win.
    program(line1 + "exec sleep 30");
    ASSERT_EQ(playJobs(plan, jobs, options), 0);
    Manifest m = makeManifest(plan, "plan");
    int rejected = 0;
    const Standings s = computeStandings(m, readResults(options.dir, m, rejected));
    EXPECT_EQ(rejected, 0);
    EXPECT_EQ(s.done, 6);
    EXPECT_EQ(s.failed, 0);
}

TEST_F(FakeMatch, WhatAMatchWritesIsCappedAndTheResultSaysSo) {
    options.fileLimit = 1 << 20;
    options.errorLimit = 256 << 10;
    struct Case {
        std::string body;
        bool done;
        std::string reason, note;
    };
    const Case cases[] = {
        // Standard error: read as it comes and dropped; the match goes on.
        {"head -c 3000000 /dev/zero | tr '\\0' x >&2; echo >&2; echo 'last words' >&2; results; : >\"$rec\"", true, "",
         "wrote 2.9 MB to standard error; read, not kept"},
        {"head -c 3000000 /dev/zero | tr '\\0' x >&2; echo >&2; echo 'last words' >&2; exit 4", false,
         "exit status 4: last words", "wrote 2.9 MB"},
        // One file past the bound: the match process itself is stopped.
        {"i=0; while [ $i -lt 3000 ]; do printf '%01000d' 0 >>\"$rec\"; i=$((i+1)); done; results", false,
         "stopped: a file of the match grew past the 1.0 MB a match may write", ""},
        // Many files, each within the bound, together past it.
        {"for n in 1 2 3 4; do head -c 400000 /dev/zero >\"$rec.side$n\"; done; exec sleep 30", false,
         "stopped: the match wrote more than the 1.0 MB of files a match may write", ""},
        {"mkdir -p \"${json%/*}/home/robot\"; for n in 1 2 3; do head -c 400000 /dev/zero >\"${json%/*}/home/robot/$n\"; "
         "done; exec sleep 30",
         false, "stopped: the match wrote more than the 1.0 MB", ""},
    };
    for (const Case& c : cases) {
        program(c.body);
        const MatchResult r = play(0);
        EXPECT_EQ(r.done, c.done) << c.body << ": " << r.reason;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        if (c.note.empty()) {
            EXPECT_EQ(r.notes, std::vector<std::string>{});
        } else {
            ASSERT_EQ(r.notes.size(), 1u) << c.body;
            EXPECT_NE(r.notes[0].find(c.note), std::string::npos) << r.notes[0];
        }
        // A failed match leaves nothing of what it wrote.
        if (!c.done) {
            EXPECT_EQ(recordings(), std::vector<std::string>{}) << c.body;
        }
        fs::remove_all(fs::path(options.dir) / "recordings");
        fs::remove(resultPath(options.dir, 0));
    }
}

TEST_F(FakeMatch, SideFilesEndUnderTheRecordingsNameAndAFailedMatchLeavesNone) {
    const std::string write =
        "printf 'REC' >\"$rec\"; printf '{}\\n' >\"$rec.charts.jsonl\"; printf '{}\\n' >\"$rec.draw.jsonl\"; "
        "printf 'x\\n' >\"$rec.console.txt\"; ";
    program(write + "results");
    const MatchResult good = play(2);
    EXPECT_TRUE(good.done) << good.reason;
    EXPECT_EQ(good.recording, "recordings/000002.rec");
    EXPECT_EQ(recordings(), (std::vector<std::string>{"000002.rec", "000002.rec.charts.jsonl", "000002.rec.console.txt",
                                                      "000002.rec.draw.jsonl", "000002.rec.html"}));
    EXPECT_EQ(slurp(fs::path(options.dir) / "recordings" / "000002.rec"), "REC");
    for (const char* body : {"exit 1", "exec sleep 30", "kill -KILL $$"}) {
        program(write + body);
        const MatchResult bad = play(3);
        EXPECT_FALSE(bad.done) << body;
        EXPECT_EQ(bad.recording, "");
        EXPECT_EQ(recordings().size(), 5u) << body << ": " << recordings().back();
        fs::remove(resultPath(options.dir, 3));
    }
    // A runner killed in the middle left a match's files half made: the
    // next one that plays the match starts it clean.
    const fs::path stale = fs::path(options.dir) / "recordings" / ".partial" / "000004";
    fs::create_directories(stale);
    std::ofstream(stale / "000004.rec.charts.jsonl") << "stale\n";
    program("printf 'REC' >\"$rec\"; results");
    EXPECT_TRUE(play(4).done);
    EXPECT_FALSE(fs::exists(fs::path(options.dir) / "recordings" / "000004.rec.charts.jsonl"));
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(FakeMatch, PlayersSharingAFolderPlayEachMatchOnce) {
    const fs::path log = work.path / "played";
    program("basename \"$rec\" >>'" + log.string() + "'; sleep 0.2; printf 'REC' >\"$rec\"; results");
    std::vector<pid_t> players;
    for (int i = 0; i < 3; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            PlayOptions o = options;
            o.jobs = 2;
            _exit(playJobs(plan, jobs, o) == 0 ? 0 : 1);
        }
        players.push_back(pid);
    }
    for (pid_t pid : players) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream in(slurp(log));
    std::vector<std::string> played;
    for (std::string line; std::getline(in, line);) played.push_back(line);
    std::sort(played.begin(), played.end());
    EXPECT_EQ(played, (std::vector<std::string>{"000000.rec", "000001.rec", "000002.rec", "000003.rec", "000004.rec",
                                                "000005.rec"}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(slurp(fs::path(options.dir) / "recordings" / recordingName(i)), "REC") << i;
        EXPECT_TRUE(fs::is_regular_file(resultPath(options.dir, i))) << i;
    }
    EXPECT_FALSE(fs::exists(fs::path(options.dir) / "claims" / "000000.lock"));
}
