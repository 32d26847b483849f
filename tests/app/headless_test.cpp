// The headless runner end to end: options, output, files, determinism.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "app/headless.h"
#include "engine/settings.h"
#include "engine/world.h"
#include "recording/side_file.h"
#include "support/temp_folder.h"
#include "support/slurp.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

// Fixture robot files live in the source tree, so a test can reach them by absolute path from any
// working folder.
const std::string fixtures = std::string(GORVIK_SOURCE_DIR) + "/tests/app/fixtures/";

using gorvik::test::slurp;

// Outcome holds the same fields as a finished process, but it is filled by calling the headless
// runner in this process.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Each test gets a fresh temporary folder, and folder points at it.
struct Headless : ::testing::Test {
    gorvik::test::TempFolder dir;
    fs::path folder = dir.path;

    // Mimics the command line in process. A parse failure becomes status 2 with the parser's
    // message and no output, matching the programs' exit code; otherwise it returns runHeadless's
    // status and its captured streams.
    Outcome run(std::vector<std::string> args, bool withFolder = true) {
        if (withFolder) {
            // Both inserts go to the front, so the folder is pushed in first and then "--folder"
            // lands ahead of it, giving "--folder", folder, followed by the test's own arguments.
            args.insert(args.begin(), folder.string());
            args.insert(args.begin(), "--folder");
        }
        Outcome r;
        HeadlessOptions o;
        std::string error;
        if (!parseHeadlessOptions(args, o, error)) {
            r.status = 2;
            r.err = error;
            return r;
        }
        std::ostringstream out, err;
        r.status = runHeadless(o, out, err, false);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
};

}  // namespace

// One line exercises every kind of value: counts, WxH sizes, seeds, teams that change between
// robots, repeated rules, flags and a timeout.
TEST(HeadlessOptions, GoodCommandLines) {
    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(parseHeadlessOptions({"--games", "4", "--arena", "1200x600", "--seed", "7", "a.vbr", "--team", "2",
                                      "b.jsr", "c.jsr", "--team", "-1", "d.vbr", "--rule", "no-comm", "--rule",
                                      "front-armor", "--scoring", "2", "--quiet", "--log", "--script-timeout", "50"},
                                     o, error))
        << error;
    // The parsed numbers are held as optionals, so an option that was not given stays unset rather
    // than zero.
    EXPECT_EQ(*o.games, 4);
    EXPECT_EQ(*o.arenaWidth, 1200);
    EXPECT_EQ(*o.arenaHeight, 600);
    EXPECT_EQ(*o.seed, 7u);
    ASSERT_EQ(o.robots.size(), 4u);
    // --team applies to the robot files that follow it: a.vbr comes before any --team and keeps
    // -1, b.jsr and c.jsr get 2, and "--team -1" gives d.vbr -1 again.
    EXPECT_EQ(o.robots[0].team, -1);
    EXPECT_EQ(o.robots[1].team, 2);
    EXPECT_EQ(o.robots[2].team, 2);
    EXPECT_EQ(o.robots[3].team, -1);
    EXPECT_EQ(o.rules, (std::vector<std::string>{"no-comm", "front-armor"}));
    EXPECT_EQ(*o.scoring, 2);
    EXPECT_TRUE(o.quiet && o.log);
    EXPECT_EQ(o.scriptTimeoutMs, 50);

    // An arena given as one number, with no "x", is square: 900 gives 900 by 900.
    HeadlessOptions square;
    ASSERT_TRUE(parseHeadlessOptions({"--arena", "900", "x.vbr"}, square, error));
    EXPECT_EQ(*square.arenaWidth, 900);
    EXPECT_EQ(*square.arenaHeight, 900);
}

// --name=value works as --name value does; after -- every argument is a robot
// file, also one that looks like an option.
TEST(HeadlessOptions, ValuesAfterEqualsAndFilesAfterDoubleDash) {
    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(parseHeadlessOptions({"--games=4", "--arena=300x200", "--team=2", "--rule=no-comm",
                                      "a.vbr", "--seed=0", "--", "-odd.jsr", "--quiet", "--games=9"},
                                     o, error))
        << error;
    // --seed=0 comes after a.vbr but before --, so it is still read as an option; robot files and
    // options may be mixed.
    EXPECT_EQ(*o.games, 4);
    EXPECT_EQ(*o.arenaWidth, 300);
    EXPECT_EQ(*o.arenaHeight, 200);
    EXPECT_EQ(*o.seed, 0u);
    EXPECT_EQ(o.rules, std::vector<std::string>{"no-comm"});
    // --quiet after -- is a robot path, so the quiet flag stays off.
    EXPECT_FALSE(o.quiet);
    ASSERT_EQ(o.robots.size(), 4u);
    EXPECT_EQ(o.robots[0].path, "a.vbr");
    EXPECT_EQ(o.robots[1].path, "-odd.jsr");
    EXPECT_EQ(o.robots[2].path, "--quiet");
    EXPECT_EQ(o.robots[3].path, "--games=9");
    // The team set by --team=2 before -- still applies to the files after it.
    EXPECT_EQ(o.robots[3].team, 2);

    HeadlessOptions v;
    // --version parses without any robot file.
    ASSERT_TRUE(parseHeadlessOptions({"--version"}, v, error)) << error;
    EXPECT_TRUE(v.version);
}

// Each bad line must fail to parse and give an error that holds the listed phrase. Because the
// phrases are only searched for, the text around them may change.
TEST(HeadlessOptions, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--games"}, "--games needs a value"},
        {{"--games", "many", "a.vbr"}, "--games wants"},
        {{"--games", "-1", "a.vbr"}, "--games wants"},
        {{"--arena", "50", "a.vbr"}, "--arena wants"},
        {{"--arena", "800x", "a.vbr"}, "--arena wants"},
        {{"--arena", "40000x800", "a.vbr"}, "--arena wants"},
        {{"--scoring", "3", "a.vbr"}, "--scoring wants"},
        {{"--rule", "no-gravity", "a.vbr"}, "unknown rule 'no-gravity'"},
        {{"--seed", "-5", "a.vbr"}, "--seed wants"},
        {{"--script-timeout", "0", "a.vbr"}, "--script-timeout wants"},
        {{"--frobnicate", "a.vbr"}, "unknown option --frobnicate"},
        {{"--quiet"}, "no robot files given"},
        {{"--quiet=yes", "a.vbr"}, "option --quiet takes no value"},
        {{"--=x", "a.vbr"}, "option -- takes no value"},
        {{"--games=", "a.vbr"}, "--games wants"},
        {{"--frobnicate=1", "a.vbr"}, "unknown option --frobnicate"},
        {{"--"}, "no robot files given"},
    };
    for (const Case& c : cases) {
        HeadlessOptions o;
        std::string error;
        EXPECT_FALSE(parseHeadlessOptions(c.args, o, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // Errors must be single lines, as the programs print them as one line on standard error.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    HeadlessOptions o;
    std::string error;
    // --help parses without any robot file and only sets the flag.
    EXPECT_TRUE(parseHeadlessOptions({"--help"}, o, error));
    EXPECT_TRUE(o.help);
    // The usage text must name every option and explain the --name=value form.
    const std::string usage = headlessUsage();
    for (const char* option : {"--folder", "--games", "--arena", "--seed", "--team", "--scoring", "--rule", "--record",
                               "--log", "--json", "--script-timeout", "--quiet", "--check", "--help", "--version", "--name=value"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// A missing robot file gives status 2, no output and no results.txt, so nothing of the match ran.
TEST_F(Headless, AMissingRobotFileIsRefusedBeforeTheMatch) {
    Outcome r = run({"--games", "1", fixtures + "spinner.jsr", fixtures + "no-such-robot.vbr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no such robot file: " + fixtures + "no-such-robot.vbr"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(folder / "results.txt"));
}

// The same fixture file is given twice to check that each slot gets its own numbered name.
TEST_F(Headless, PrintsTheLogAsItHappensThenTheResults) {
    Outcome r = run({"--games", "2", "--seed", "3", fixtures + "spinner.jsr", fixtures + "rammer.vbr",
                 fixtures + "spinner.jsr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The log begins with the count of games left, with no line before it.
    EXPECT_EQ(r.out.rfind("2 games remaining\n", 0), 0u) << r.out;
    // Standard output uses plain newlines; CR LF appears only in the files.
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    const std::string tail = "That's all. Nothing left to see here.\n";
    // The closing line separates the running log from the result lines that follow it.
    const size_t end = r.out.find(tail);
    ASSERT_NE(end, std::string::npos);
    const std::string results = r.out.substr(end + tail.size());
    // Names carry the slot number, so Spinner.0 and Spinner.2 stay apart although they come from
    // the same file.
    EXPECT_NE(results.find("Spinner.0 -> "), std::string::npos) << results;
    EXPECT_NE(results.find("Rammer.1 -> "), std::string::npos);
    EXPECT_NE(results.find("Spinner.2 -> "), std::string::npos);
    EXPECT_NE(r.out.find("1 games remaining\n"), std::string::npos);
    EXPECT_NE(r.out.find(" won this game.\n"), std::string::npos);
    // results.txt: the same lines with CR LF, and one more CR LF.
    const std::string file = slurp(folder / "results.txt");
    // The file ends with the last result line's CR LF followed by one extra CR LF.
    EXPECT_EQ(file.substr(file.size() - 4), "\r\n\r\n");
    EXPECT_NE(file.find("Rammer.1 -> "), std::string::npos);
    // A headless run reads settings but does not write a gorvik.ini.
    EXPECT_FALSE(fs::exists(folder / "gorvik.ini"));
}

TEST_F(Headless, TheSameSeedGivesTheSameMatchByteForByte) {
    auto once = [&](const std::string& rec) {
        Outcome r = run({"--games", "2", "--seed", "11", "--log", "--record", (folder / rec).string(),
                     fixtures + "spinner.jsr", fixtures + "rammer.vbr", fixtures + "spinner.jsr"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Joins the standard output, results.txt and gorvik.log with '|', so a single comparison
        // covers all three.
        return r.out + "|" + slurp(folder / "results.txt") + "|" + slurp(folder / "gorvik.log");
    };
    const std::string first = once("a.rec");
    const std::string second = once("b.rec");
    EXPECT_EQ(first, second);
    const std::string recA = slurp(folder / "a.rec"), recB = slurp(folder / "b.rec");
    EXPECT_EQ(recA, recB);
    EXPECT_GT(recA.size(), 0u);
    // The recording's size is a whole multiple of 1024 bytes.
    EXPECT_EQ(recA.size() % 1024, 0u);
    // The log file starts with a "Match log" header before the same lines that standard output
    // shows, here with CR LF.
    EXPECT_EQ(slurp(folder / "gorvik.log").rfind("Match log\r\n2 games remaining\r\n", 0), 0u);

    Outcome other = run({"--games", "2", "--seed", "12", fixtures + "spinner.jsr", fixtures + "rammer.vbr",
                     fixtures + "spinner.jsr"});
    // Only the standard output part of first, the text before the first '|', is compared with the
    // run seeded 12.
    EXPECT_NE(other.out, first.substr(0, first.find('|')));
}

// The seeded clock moves on deterministically, so every game of the match is
// placed and ordered afresh, whatever the seed; a seed that is a whole number
// of days once gave the same game over and over.
TEST_F(Headless, EveryGameOfASeededMatchIsADifferentGame) {
    // Seeds 86400 and 172800 are whole numbers of days in seconds; 0 and 1 are their neighbours.
    for (const char* seed : {"0", "86400", "1", "172800"}) {
        Outcome r = run({"--games", "4", "--seed", seed, fixtures + "placement.vbr", fixtures + "placement.vbr"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::set<std::string> places;
        int said = 0;
        std::istringstream lines(r.out);
        // Each game makes Placed.0 say one line; counting them per run checks that every one of
        // the four games was played.
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Placed.0 says, ", 0) == 0) {
                ++said;
                places.insert(line);
            }
        EXPECT_EQ(said, 4) << r.out;
        // Four distinct lines mean that no two games placed the robot the same way.
        EXPECT_EQ(places.size(), 4u) << "seed " << seed << ":\n" << r.out;
        // The same seed must still reproduce the whole output exactly.
        Outcome again = run({"--games", "4", "--seed", seed, fixtures + "placement.vbr", fixtures + "placement.vbr"});
        EXPECT_EQ(again.out, r.out);
    }
}

TEST_F(Headless, SettingsComeFromTheIniAndOptionsOverrideThemForThisRunOnly) {
    World w;
    w.gameCount = 3;
    w.scoringMode = 1;
    // The ini asks for 3 games and scoring mode 1; the test then expects the run to use these
    // values when no option overrides them.
    ASSERT_TRUE(writeSettings(w, (folder / "gorvik.ini").string()));
    const std::string before = slurp(folder / "gorvik.ini");

    Outcome r = run({"--quiet", "--seed", "1", fixtures + "spinner.jsr", fixtures + "rammer.vbr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --quiet, standard output holds only the result lines.
    EXPECT_EQ(r.out.find("games remaining"), std::string::npos);  // quiet: results only
    // Two robots, three games: the winner of each game gets 1 point.
    int total = 0;
    std::istringstream lines(r.out);
    // Every quiet line has the form "name -> score"; the number after "-> " is added up. Three
    // games with one point per win give 3.
    for (std::string line; std::getline(lines, line);) total += std::stoi(line.substr(line.find("-> ") + 3));
    EXPECT_EQ(total, 3);

    // --games 1 overrides the ini's 3 for this run, so the points add up to 1.
    Outcome one = run({"--quiet", "--games", "1", "--seed", "1", fixtures + "spinner.jsr", fixtures + "rammer.vbr"});
    total = 0;
    std::istringstream lines1(one.out);
    for (std::string line; std::getline(lines1, line);) total += std::stoi(line.substr(line.find("-> ") + 3));
    EXPECT_EQ(total, 1);
    // The override is not written back: the ini is byte for byte what it was before.
    EXPECT_EQ(slurp(folder / "gorvik.ini"), before);
}

TEST_F(Headless, JsonResultsListEveryRobot) {
    const fs::path json = folder / "out.json";
    // --team 4 covers the first two robots and --team -1 the third; --json after the robot files
    // is still read as an option.
    Outcome r = run({"--quiet", "--games", "1", "--seed", "5", "--team", "4", fixtures + "spinner.jsr",
                 fixtures + "rammer.vbr", "--team", "-1", fixtures + "spinner.jsr", "--json", json.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = slurp(json);
    EXPECT_NE(text.find("{\"slot\": 0, \"name\": \"Spinner.0\", \"team\": 4, \"score\": "), std::string::npos) << text;
    EXPECT_NE(text.find("{\"slot\": 1, \"name\": \"Rammer.1\", \"team\": 4, \"score\": "), std::string::npos);
    EXPECT_NE(text.find("{\"slot\": 2, \"name\": \"Spinner.2\", \"team\": -1, \"score\": "), std::string::npos);
}

// An output that cannot be written is found before the match, not after it.
TEST_F(Headless, AnOutputThatCannotBeWrittenIsRefusedBeforeTheMatch) {
    // One path lies in a folder that does not exist, the other names an existing folder; each must
    // be refused before any game.
    fs::create_directory(folder / "a-folder");
    const std::string missing = (folder / "no-such-folder" / "out").string();
    const std::string isFolder = (folder / "a-folder").string();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--json", missing + ".json"}, "cannot write " + missing + ".json"},
        {{"--record", missing + ".rec"}, "cannot write " + missing + ".rec"},
        {{"--json", isFolder}, isFolder + " exists and is not a regular file"},
        {{"--record", isFolder}, isFolder + " exists and is not a regular file"},
    };
    // The same robot line is reused, with one bad output appended per case.
    for (Case& c : cases) {
        std::vector<std::string> args = {"--games", "1", "--seed", "1", fixtures + "spinner.jsr"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // An empty standard output shows that the log never started, so no game was played.
        EXPECT_EQ(r.out, "") << "no game was played";
        EXPECT_FALSE(fs::exists(folder / "results.txt"));
    }
    // Checking an output that can be written leaves nothing behind when the
    // match then fails, and keeps what an existing file holds.
    std::ofstream(folder / "old.json") << "kept";
    // Both --json targets are checked before the match. new.json does not exist yet, and old.json
    // holds "kept".
    std::vector<std::string> args = {"--quiet", "--arena", "100", "--games", "1", "--seed", "2",
                                     "--json", (folder / "new.json").string(), "--json", (folder / "old.json").string()};
    // Forty robots in a 100-wide arena cannot be placed, as the placement test below shows, so the
    // match fails with status 3 after the outputs were checked.
    for (int i = 0; i < 40; ++i) args.push_back(fixtures + "rammer.vbr");
    Outcome r = run(args);
    EXPECT_EQ(r.status, 3) << r.err;
    // The check did not leave an empty new.json behind, and old.json was neither truncated nor
    // overwritten.
    EXPECT_FALSE(fs::exists(folder / "new.json"));
    EXPECT_EQ(slurp(folder / "old.json"), "kept");
}

// Program files in UTF-8 (with or without a byte-order mark) or Latin-1 all
// load; the game keeps their text in Latin-1 (log file, JSON escapes) and
// prints it in UTF-8.
TEST_F(Headless, TextIsReadFromUtf8OrLatin1AndPrintedAsUtf8) {
    const fs::path json = folder / "out.json";
    Outcome r = run({"--games", "1", "--seed", "1", "--log", "--json", json.string(), fixtures + "cafe.jsr",
                     fixtures + "maitre.vbr", fixtures + "gruen.vbr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Standard output is expected to contain the UTF-8 byte forms of the names and text.
    EXPECT_NE(r.out.find("Caf\xc3\xa9 ?.0 says, \"\xc3\xa0 bient\xc3\xb4t\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ma\xc3\xaftre.1 -> "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Gr\xc3\xbcn.2 -> "), std::string::npos) << r.out;
    const std::string log = slurp(folder / "gorvik.log");
    // gorvik.log and results.txt are expected to contain the one-byte Latin-1 forms, with CR LF
    // line ends in the log.
    EXPECT_NE(log.find("Caf\xe9 ?.0 says, \"\xe0 bient\xf4t\"\r\n"), std::string::npos) << log;
    EXPECT_NE(slurp(folder / "results.txt").find("Ma\xeftre.1 -> "), std::string::npos);
    const std::string text = slurp(json);
    EXPECT_NE(text.find("\"Caf\\u00e9 ?.0\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Gr\\u00fcn.2\""), std::string::npos) << text;

    // --check accepts the same three files with status 0.
    Outcome check = run({"--check", fixtures + "cafe.jsr", fixtures + "maitre.vbr", fixtures + "gruen.vbr"});
    EXPECT_EQ(check.status, 0) << check.out;
}

// One file that fails to compile makes the status 1, while the other files are still reported as
// OK with their language.
TEST_F(Headless, CheckReportsEachFileWithItsLine) {
    Outcome r = run({"--check", fixtures + "spinner.jsr", fixtures + "broken.vbr", fixtures + "rammer.vbr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(fixtures + "spinner.jsr: OK (JScript)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(fixtures + "rammer.vbr: OK (VBScript)"), std::string::npos);
    EXPECT_NE(r.out.find(fixtures + "broken.vbr: line "), std::string::npos);
    Outcome ok = run({"--check", fixtures + "spinner.jsr"});
    EXPECT_EQ(ok.status, 0);
}

// A robot is only compiled, in either language: its top-level code,
// whatever it would do, never runs. Each program below would fail the check,
// leave a file or print something if it ran.
TEST_F(Headless, CheckNeverRunsARobotInEitherLanguage) {
    const struct {
        const char* file;
        const char* program;
        const char* language;
    } cases[] = {
        {"writer.jsr", "writefile('checked', 'x');\nappendfile('checked', 'y');\nfunction Core() {}\n", "JScript"},
        {"looper.js", "for (;;) {}\n", "JScript"},
        {"printer.txt", "debugprint('printed');\nalert('boxed');\nMsgBox('boxed');\nTellAudience('said');\n", "JScript"},
        {"thrower.rba", "throw new Error('ran');\n", "JScript"},
        {"promiser.jsr", "Promise.resolve().then(function () { writefile('checked', 'p'); for (;;) {} });\n", "JScript"},
        {"writer.vbr", "writefile \"checked\", \"x\"\nappendfile \"checked\", \"y\"\nSub Core()\nEnd Sub\n", "VBScript"},
        {"looper.vbs", "Do\nLoop\n", "VBScript"},
        {"printer.rba", "debugprint \"printed\"\nMsgBox \"boxed\"\nTellAudience \"said\"\nSub Core\nEnd Sub\n", "VBScript"},
        {"thrower.vbr", "Err.Raise 5\nx = 1 / 0\n", "VBScript"},
        {"caller.txt", "Core\nSub Core\n  writefile \"checked\", \"c\"\nEnd Sub\n", "VBScript"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path robot = folder / c.file;
        // The language is not taken from the extension alone: printer.txt is expected as JScript
        // and caller.txt as VBScript, and the two .rba files as different languages.
        std::ofstream(robot) << c.program;
        // The 300 ms script timeout would make a looping program that did run end in a failure
        // instead of hanging, so status 0 and an OK line show that it only compiled.
        Outcome r = run({"--script-timeout", "300", "--check", robot.string()});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, robot.string() + ": OK (" + c.language + ")\n");
        EXPECT_EQ(r.err, "");
        // A writefile that had run would leave "checked" as checked.rbf in the folder, the way
        // memory.jsr leaves memory-count.rbf.
        EXPECT_FALSE(fs::exists(folder / "checked.rbf"));
    }
}

// Every file is checked and reported, whatever the files before it were:
// unreadable ones on the error stream, with status 2 over 1.
TEST_F(Headless, CheckReportsEveryFilePastAMissingOne) {
    // The missing file comes first, so the check must go on past it to the remaining three.
    const std::string missing = (folder / "missing.vbr").string();
    Outcome r = run({"--check", missing, fixtures + "spinner.jsr", fixtures + "broken.vbr", fixtures + "rammer.vbr"});
    // An unreadable file gives status 2, which wins over the 1 that broken.vbr alone would give.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no such robot file: " + missing), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(fixtures + "spinner.jsr: OK (JScript)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(fixtures + "broken.vbr: line "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(fixtures + "rammer.vbr: OK (VBScript)\n"), std::string::npos) << r.out;
    // With compile errors only, the status is 1, and the good file after the broken one is still
    // reported.
    Outcome errorsOnly = run({"--check", fixtures + "broken.vbr", fixtures + "spinner.jsr"});
    EXPECT_EQ(errorsOnly.status, 1);
    EXPECT_NE(errorsOnly.out.find(fixtures + "spinner.jsr: OK (JScript)\n"), std::string::npos) << errorsOnly.out;
}

// A syntax error is reported with its line, and after what is wrong the
// column, counted in characters (the text may be UTF-8).
TEST_F(Headless, CheckReportsTheLineAndColumnOfAJScriptSyntaxError) {
    const struct {
        const char* program;
        const char* report;
    } cases[] = {
        {"var a = 1;\nvar b = (;\n", "line 2: SyntaxError: Expected an expression (column 10)"},
        {"var s = 'caf\xc3\xa9'; x = ;\n", "line 1: SyntaxError: Expected an expression (column 21)"},
        {"function Core() {\n  fire(1, 2);\n",
         "line 2: SyntaxError: Unexpected end of file (a closing }, ) or ] may be missing) (column 14)"},
    };
    const fs::path robot = folder / "broken.jsr";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        std::ofstream(robot) << c.program;
        Outcome r = run({"--check", robot.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, robot.string() + ": " + c.report + "\n");
    }
}

// A robot's debugprint is one line on standard error, as the window's
// console shows it: game, turn, name, kind, text (a robot's control
// characters are shown as '?'), with and without the log.
TEST_F(Headless, DebugprintLinesAreOneLineEachWithGameAndTurn) {
    const fs::path robot = folder / "printer.jsr";
    std::ofstream(robot) << "var n = 0;\nfunction Init() { name = 'Printer'; }\n"
                            "function Core() { n++; if (n <= 2) debugprint('step ' + n + '\\r\\nnext'); }\n";
    // Runs both with and without --quiet: debug lines go to standard error either way.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        std::vector<std::string> args = {"--games", "1", "--seed", "5", robot.string(), fixtures + "rammer.vbr"};
        if (quiet) args.insert(args.begin(), "--quiet");
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard error must begin with both lines, each in the form [game:turn] name debug:
        // text.
        EXPECT_EQ(r.err.rfind("[1:1] Printer.0 debug: step 1??next\n[1:2] Printer.0 debug: step 2??next\n", 0), 0u) << r.err;
        // The debug lines use the robot's name form, not a "Robot #" form.
        EXPECT_EQ(r.err.find("Robot #"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("debug:"), std::string::npos);
    }
}

// Forty copies cannot fit in a 100-wide arena, so placement fails and the run ends with status 3
// and the placement message on standard error.
TEST_F(Headless, ARobotThatCannotBePlacedEndsTheProgram) {
    std::vector<std::string> args = {"--quiet", "--arena", "100", "--games", "1", "--seed", "2"};
    for (int i = 0; i < 40; ++i) args.push_back(fixtures + "rammer.vbr");
    Outcome r = run(args);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Cannot fit robot #"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" into this tiny arena."), std::string::npos);
}

TEST_F(Headless, RobotFilesLiveInTheFolderAcrossRuns) {
    for (int i = 0; i < 2; ++i) {
        Outcome r = run({"--quiet", "--games", "2", "--seed", "9", fixtures + "memory.jsr", fixtures + "spinner.jsr"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // After two runs the robot's file in the folder holds 2, so the file persists in the folder
    // from one run to the next.
    EXPECT_EQ(slurp(folder / "memory-count.rbf"), "2\r\n");
}

TEST_F(Headless, TheSampleRobotsFightWithoutErrors) {
    std::vector<std::string> args = {"--games", "3", "--seed", "1"};
    for (const auto& e : fs::directory_iterator(std::string(GORVIK_SOURCE_DIR) + "/robots")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".vbr" || ext == ".jsr") args.push_back(e.path().string());
    }
    // The first four arguments are the options, so at least twelve in total means at least eight
    // sample robots.
    ASSERT_GE(args.size(), 4u + 8u) << "at least eight sample robots";
    // Sorting the files after the options fixes their slot order, whatever order the directory
    // listing gives.
    std::sort(args.begin() + 4, args.end());
    Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no load or run-time error box
    EXPECT_EQ(r.out.find("Error in robot #"), std::string::npos) << r.out;
    // At least one kill shows that the samples fought rather than idled through the games.
    EXPECT_NE(r.out.find(" killed "), std::string::npos) << "the samples really fight";
}

// A recorded match leaves every file beside the recording under the name it
// was given: the console lines, the charts, the drawing and the roster.
TEST_F(Headless, ARecordedMatchWritesEverySideFileUnderTheRecordingsName) {
    const fs::path robot = folder / "talker.vbr";
    // Talker prints on turn 3 and draws a line on turn 4, so the console and drawing side files
    // each get one known entry.
    std::ofstream(robot) << "Sub Init()\r\n  name = \"Talker\"\r\n  bodycolor = 255\r\nEnd Sub\r\n"
                            "Sub Core()\r\n  If turncount = 3 Then debugprint \"hello \" & turncount\r\n"
                            "  If turncount = 4 Then drawline 0, 0, 100, 100, 255\r\n"
                            "  If turncount > 2000 Then fire 5, 5\r\nEnd Sub\r\n";
    const fs::path rec = folder / "kept.rec";
    Outcome r = run({"--games", "1", "--seed", "3", "--quiet", "--record", rec.string(), robot.string(),
                     fixtures + "rammer.vbr"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(rec));
    // Every suffix that sideFileSuffixes returns must exist as a regular file beside the
    // recording.
    for (const std::string& s : sideFileSuffixes()) EXPECT_TRUE(fs::is_regular_file(rec.string() + s)) << s;
    std::string text;
    ASSERT_TRUE(readSideFile(rec.string() + ".console.jsonl.gz", 1 << 20, text));
    // The console entry holds game 1, turn 3, slot 0, the name, the kind and the text, the same
    // fields as the "[1:3] Talker.0 debug:" line.
    EXPECT_NE(text.find("[1,3,0,\"Talker.0\",\"debug\",\"hello 3\"]"), std::string::npos) << text;
    ASSERT_TRUE(readSideFile(rec.string() + ".roster.jsonl", 1 << 20, text));
    // The roster's first line is for frame 0 and starts with slot 0, the name, team -1 and the
    // body colour 255 that Init set.
    EXPECT_EQ(text.rfind("{\"frame\":0,\"robots\":[[0,\"Talker.0\",-1,255,", 0), 0u) << text;
    ASSERT_TRUE(readSideFile(rec.string() + ".draw.jsonl.gz", 1 << 20, text));
    // The drawing entry is for turn 4 and slot 0, and holds the colour 255 and the line's end
    // points 0, 0, 100, 100.
    EXPECT_NE(text.find("[4,0,\"k\",255,\"l\",0,0,100,100]"), std::string::npos) << text;
}
