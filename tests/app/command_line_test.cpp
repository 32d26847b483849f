// Every program on the command line, end to end: what a person sees when a
// command is wrong, --help and --version. The programs agree: --name=value,
// --name value, --help and --version wherever they stand.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

// Starts the program with the caller's environment plus an offscreen Qt platform, so the window
// programs can run without a display, and with GORVIK_HOME only when a folder is given. It waits
// up to 60 seconds; if the program does not finish in time, the returned Ran keeps status -1 and
// empty streams, so every expectation on it fails.
Ran run(const char* program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!folder.isEmpty()) env.insert("GORVIK_HOME", folder);
    p.setProcessEnvironment(env);
    p.start(program, args);
    Ran r;
    // waitForFinished is false when the program times out or never started, so both cases give the
    // default Ran rather than a partial one.
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// Paths of the four programs under test, taken from build definitions; the version test walks them
// in this order.
const char* const programs[] = {GORVIK_EXE, GORVIK_WINDOW_EXE, GORVIEW_EXE, GORVIK_LINK_EXE};

// Maps an executable to the name it prints. gorvik-window reports itself as gorvik, as the error
// cases for GORVIK_WINDOW_EXE expect ("gorvik: --games wants ..."), so both must print the same
// prefix.
std::string nameOf(const char* program) {
    const std::string name = fs::path(program).filename().string();
    return name == "gorvik-window" ? "gorvik" : name;
}

}  // namespace

// For each case the program must exit with status 2, write exactly the expected line to standard
// error, and write nothing to standard output.
TEST(CommandLine, AnErrorIsOneLineThatNamesTheProblemAndPointsToHelp) {
    gorvik::test::TempFolder dir;
    // Every case runs with GORVIK_HOME set to this temporary folder; the jail cases also pass it
    // as --folder, so the argument checks are reached with a real folder.
    const QString folder = QString::fromStdString(dir.path.string());
    struct Case {
        const char* program;
        QStringList args;
        std::string line;
    } cases[] = {
        {GORVIK_EXE, {"--headless", "--frobnicate", "a.vbr"}, "gorvik: unknown option --frobnicate (see --help)\n"},
        {GORVIK_EXE, {"--headless", "--games"}, "gorvik: option --games needs a value (see --help)\n"},
        {GORVIK_EXE, {"--headless", "--games=many", "a.vbr"},
         "gorvik: --games wants a number of 0 or more, not 'many' (see --help)\n"},
        {GORVIK_EXE, {"--headless", "--folder=" + folder, "--quiet"}, "gorvik: no robot files given (see --help)\n"},
        {GORVIK_EXE, {"--headless", "--jail", "a.vbr"},
         "gorvik: --jail needs --folder: the one folder the match may write in (see --help)\n"},
        {GORVIK_EXE, {"--headless", "--jail", "--folder=" + folder, "--web", "8080", "a.vbr"},
         "gorvik: --jail plays without a network: leave out --listen and --web (see --help)\n"},
        {GORVIK_EXE, {"--frobnicate"}, "gorvik: unknown option --frobnicate (see --help)\n"},
        {GORVIK_EXE, {"--port=70000"}, "gorvik: --port wants a port 0..65535, not '70000' (see --help)\n"},
        {GORVIK_EXE, {"--arena", "50"}, "gorvik: --arena wants a size 100..30000, not '50' (see --help)\n"},
        {GORVIK_EXE, {"--animation=slow=0"},
         "gorvik: --animation wants none, fast, slow or slow=SPEED, not 'slow=0' (see --help)\n"},
        {GORVIK_WINDOW_EXE, {"--games", "x"}, "gorvik: --games wants a number of 0 or more, not 'x' (see --help)\n"},
        {GORVIK_EXE, {"--web=70000"}, "gorvik: --web wants a port 0..65535 (0: off), not '70000' (see --help)\n"},
        {GORVIK_WINDOW_EXE, {"--web-bind", "localhost"},
         "gorvik: --web-bind wants an IP address (127.0.0.1, 0.0.0.0, ::), not 'localhost' (see --help)\n"},
        {GORVIK_EXE, {"--headless", "--web-spectators=0", "a.vbr"},
         "gorvik: --web-spectators wants a number 1..10000, not '0' (see --help)\n"},
        {GORVIK_EXE, {"--headless", "a.vbr", "--web"}, "gorvik: option --web needs a value (see --help)\n"},
        {GORVIEW_EXE, {"--frobnicate"}, "gorview: unknown option --frobnicate (see --help)\n"},
        {GORVIEW_EXE, {"--info"}, "gorview: --info needs a recording file (see --help)\n"},
        {GORVIEW_EXE, {"--export=x.gif", "--scale=9", "a.rec"},
         "gorview: --scale wants a whole number from 1 to 8, not '9' (see --help)\n"},
        {GORVIEW_EXE, {"--export-html", "a.html"}, "gorview: --export-html needs a recording file (see --help)\n"},
        {GORVIEW_EXE, {"--export-html=", "a.rec"},
         "gorview: --export-html needs the name of the HTML file to write (see --help)\n"},
        {GORVIEW_EXE, {"--export-html=a.html", "--info", "a.rec"},
         "gorview: --export-html goes with no other option (see --help)\n"},
        {GORVIK_LINK_EXE, {"--frobnicate", "read"}, "gorvik-link: unknown option --frobnicate (see --help)\n"},
        {GORVIK_LINK_EXE, {}, "gorvik-link: no request given (see --help)\n"},
        {GORVIK_LINK_EXE, {"--folder="}, "gorvik-link: --folder wants a folder name, not an empty one (see --help)\n"},
        {GORVIK_LINK_EXE, {"read", "more"},
         "gorvik-link: unexpected argument 'more' (quote a text with blanks) (see --help)\n"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the program path and its joined arguments, so a broken case
        // among the many can be found.
        SCOPED_TRACE(c.program + (" " + c.args.join(" ").toStdString()));
        const Ran r = run(c.program, c.args, folder);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
}

// All four programs give one version, also after other options; before the
// options module the window refused --port=5 and anything before --version,
// and gorview had no --version at all.
TEST(CommandLine, EveryProgramGivesTheOneVersion) {
    // The first list is --version alone; every other list has more arguments, so --version must
    // win wherever it stands, after --name=value, after --name value or after --headless.
    const QStringList lines[] = {{"--version"}, {"--port=5", "--version"}, {"--port", "5", "--version"},
                                 {"--headless", "--port=5", "--version"}, {"--games", "3", "--headless", "--version"}};
    std::string version;
    for (const char* program : programs) {
        for (const QStringList& args : lines) {
            // Lists longer than one argument carry gorvik options, so they go only to the programs
            // that print as gorvik, that is gorvik and gorvik-window.
            const bool gorvikOnly = args.size() > 1;
            if (gorvikOnly && nameOf(program) != "gorvik") continue;
            // --headless is an option of the gorvik executable only, so gorvik-window is not given
            // the lists that hold it.
            if (args.contains("--headless") && std::string(program) != GORVIK_EXE) continue;
            SCOPED_TRACE(program + (" " + args.join(" ").toStdString()));
            const Ran r = run(program, args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            const std::string prefix = nameOf(program) + " ";
            // rfind at position 0 is a starts-with test: the output must begin with the program's
            // printed name and one blank.
            ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
            // The first newline must be the last character, so the version is exactly one line.
            ASSERT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
            // The version is what lies between the prefix and the final newline. For example, for
            // "gorview V\n" with the 8-character prefix "gorview ", it is the text from index 8 up
            // to size - 1.
            const std::string v = r.out.substr(prefix.size(), r.out.size() - prefix.size() - 1);
            // The first version seen becomes the reference; every later program and argument list
            // must print the same text.
            if (version.empty()) version = v;
            EXPECT_EQ(v, version);
        }
    }
    // Guards against the loops having skipped every run, or every run having printed an empty
    // version.
    EXPECT_FALSE(version.empty());
}

// Each case must exit 0 with an empty error stream. Each listed fragment only has to appear
// somewhere in standard output; the order is not checked.
TEST(CommandLine, EveryProgramExplainsItsOptions) {
    struct Case {
        const char* program;
        QStringList args;
        std::vector<std::string> says;
    } cases[] = {
        {GORVIK_EXE, {"--help"}, {"Usage: gorvik [options]", "--games N", "--arena N", "--animation MODE", "noreload",
                                  "--web PORT", "--web-bind ADDR", "--web-spectators N", "Broadcast recording"}},
        {GORVIK_EXE, {"--start", "-h"}, {"Usage: gorvik [options]"}},
        {GORVIK_EXE, {"--headless", "--help"},
         {"Usage: gorvik --headless", "--team T", "--script-timeout MS", "--web PORT", "--web-bind ADDR",
          "--web-spectators N"}},
        {GORVIEW_EXE, {"--help"},
         {"Usage: gorview", "--export OUT", "--scale N", "--version", "--export-html OUT.html FILE", "--export-html OUT"}},
        {GORVIK_LINK_EXE, {"--help"}, {"Usage: gorvik-link", "poke TEXT", "--raw", "--folder DIR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (" " + c.args.join(" ").toStdString()));
        const Ran r = run(c.program, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (const std::string& s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s;
    }
}

// gorvik hands the window's command line on to gorvik-window whole: the
// window program is what answers about a robot file.
TEST(CommandLine, TheWindowProgramGetsTheWholeCommandLine) {
    // Only --folder is a real folder; the robot file named after it does not exist.
    gorvik::test::TempFolder dir;
    const Ran r = run(GORVIK_EXE, {"--games=3", "--arena", "500", "--folder", QString::fromStdString(dir.str()),
                                   QString::fromStdString(dir.file("missing.vbr"))});
    // Status 2 and a one-line error naming the full path show that the missing file is refused
    // before any match starts.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "gorvik: no such robot file: " + dir.file("missing.vbr") + "\n");
}

// A jailed match plays and writes its outputs; what it may not reach it
// does not get (the jail itself is probed in tests/jail).
TEST(CommandLine, AJailedMatchPlaysAndWritesOnlyItsOutputs) {
    gorvik::test::TempFolder dir;
    // home is not created here. The match is expected to leave results.txt in it, while out and
    // elsewhere exist before the run.
    const fs::path home = dir.path / "home", out = dir.path / "out", elsewhere = dir.path / "elsewhere";
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    // The robots come from the source tree's sample folder, outside the jail's --folder.
    const QString robots = QString(GORVIK_SOURCE_DIR) + "/robots/";
    // --json and --record point into out, beside home rather than inside it, so this run shows
    // that a jailed match still writes outputs it was given on the command line.
    const Ran r = run(GORVIK_EXE, {"--headless", "--jail", "--quiet", "--port", "0", "--seed", "5", "--games", "1",
                                   "--folder", QString::fromStdString(home.string()), "--json",
                                   QString::fromStdString((out / "r.json").string()), "--record",
                                   QString::fromStdString((out / "m.rec").string()), robots + "learner.vbr",
                                   robots + "gunner.jsr"});
    // ASSERT stops the test here when the match failed, because fs::file_size throws on a file
    // that does not exist.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::file_size(out / "r.json") > 0);
    EXPECT_TRUE(fs::file_size(out / "m.rec") > 0);
    EXPECT_TRUE(fs::exists(home / "results.txt"));
    // A robot file that is not there is refused before the match, by name.
    const Ran outside = run(GORVIK_EXE, {"--headless", "--jail", "--quiet", "--port", "0", "--folder",
                                         QString::fromStdString(home.string()), robots + "learner.vbr",
                                         QString::fromStdString((elsewhere / "missing.vbr").string())});
    // The refusal uses the same status 2 as the other command-line errors, and the message must
    // carry the missing file's name.
    EXPECT_EQ(outside.status, 2);
    EXPECT_NE(outside.err.find("missing.vbr"), std::string::npos) << outside.err;
}
