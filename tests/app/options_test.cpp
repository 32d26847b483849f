// The options module every program's command line goes through, and the
// window's command line on top of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "app/window_options.h"
#include "options/options.h"
#include "options/program_folder.h"
#include "options/version.h"
#include "support/temp_folder.h"

using namespace gorvik;
using options::Outcome;

namespace {

// A program with a switch, a number, a text and operands, as the programs
// declare theirs.
struct Sample {
    // Each field starts at the value a program keeps when its option is absent; the parse cases
    // expect loud false, count 1 and an empty name whenever no word sets them.
    bool loud = false;
    int32_t count = 1;
    std::string name;
    std::vector<std::string> operands;
    // Builds a fresh Spec whose options write into this Sample's fields and whose operand lambda
    // captures this, so the Sample must outlive any parse made with it; passing true lets the
    // first operand end option parsing.
    options::Spec spec(bool optionsBeforeOperands = false) {
        options::Spec s;
        s.program = "sample";
        s.usage = "Usage: sample [options] WORD...\n";
        // The count description holds a newline, which the help test expects as a second, indented
        // line; the last argument of number and text is the wording the errors use, as in "--count
        // wants a count 0..9, not '12'".
        s.options = {options::flag("--loud", "speak up", loud),
                     options::number("--count", "N", "how many\nat most 9", count, 0, 9, "a count 0..9"),
                     options::text("--name", "NAME", "a name", name, "a name")};
        // Operands are kept in the order they come; the empty string returned here lets the parse
        // go on, as the run outcomes below show.
        s.operand = [this](const std::string& w) {
            operands.push_back(w);
            return std::string();
        };
        s.optionsBeforeOperands = optionsBeforeOperands;
        return s;
    }
};

using Words = std::vector<std::string>;

}  // namespace

// A value may be the next word or follow '=', options and operands may be mixed, and after "--"
// every word is an operand even when it looks like an option.
TEST(Options, ValuesSwitchesAndOperandsTheSameWayEverywhere) {
    struct Case {
        Words args;
        bool loud;
        int32_t count;
        std::string name;
        Words operands;
    } cases[] = {
        {{"--count", "3", "a"}, false, 3, "", {"a"}},
        {{"--count=3", "a"}, false, 3, "", {"a"}},
        {{"a", "--loud", "b", "--count=0"}, true, 0, "", {"a", "b"}},
        {{"--name=x=y", "--name", "z"}, false, 1, "z", {}},  // the last one holds; '=' inside the value stays
        {{"--", "--loud", "-", "--count=4"}, false, 1, "", {"--loud", "-", "--count=4"}},
        {{"-", ""}, false, 1, "", {"-", ""}},  // "-" and "" are operands, not options
        {{}, false, 1, "", {}},
    };
    for (const Case& c : cases) {
        // Prints the words of the case with any failure, so the failing case can be told apart
        // from the others.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // A new Sample for each case, so values set by one case cannot leak into the next.
        Sample s;
        const options::Result r = options::parse(s.spec(), c.args);
        // Stops the case on a failed parse and shows its error, since the field checks would then
        // mean nothing.
        ASSERT_EQ(r.outcome, Outcome::run) << r.error;
        EXPECT_EQ(s.loud, c.loud);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.operands, c.operands);
    }
}

// Help and version win over anything after them, so "--bogus" after "--help" still gives help, but
// an error met first wins, so "--bogus --version" is an error; once "--" is seen, "--help" is only
// an operand.
TEST(Options, HelpAndVersionAnswerWhereverTheyStandButNotAfterAnError) {
    struct Case {
        Words args;
        Outcome outcome;
        std::string error;
    } cases[] = {
        {{"--help"}, Outcome::help, ""},
        {{"-h"}, Outcome::help, ""},
        {{"--count", "5", "--version"}, Outcome::version, ""},
        {{"a", "--loud", "--help", "--bogus"}, Outcome::help, ""},
        {{"--bogus", "--version"}, Outcome::error, "unknown option --bogus"},
        {{"--count=12", "--help"}, Outcome::error, "--count wants a count 0..9, not '12'"},
        {{"--", "--help"}, Outcome::run, ""},  // a file named --help
        {{"--version=2"}, Outcome::error, "option --version takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        Sample s;
        const options::Result r = options::parse(s.spec(), c.args);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.error, c.error);
    }
}

// Each error is one line naming the option and quoting the rejected word; a number must be plain
// digits within its range, so "+3", "3 ", "-1" and the overflowing fourteen-digit value are all
// refused.
TEST(Options, BadArgumentsAreNamedInOneLine) {
    const std::pair<Words, std::string> cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--count"}, "option --count needs a value"},
        {{"--count="}, "--count wants a count 0..9, not ''"},
        {{"--count", "+3"}, "--count wants a count 0..9, not '+3'"},
        {{"--count", "3 "}, "--count wants a count 0..9, not '3 '"},
        {{"--count", "99999999999999"}, "--count wants a count 0..9, not '99999999999999'"},
        {{"--count", "-1"}, "--count wants a count 0..9, not '-1'"},
        {{"--loud=yes"}, "option --loud takes no value"},
        {{"--=x"}, "option -- takes no value"},
        {{"--name", ""}, "--name wants a name, not an empty one"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        Sample s;
        const options::Result r = options::parse(s.spec(), args);
        EXPECT_EQ(r.outcome, Outcome::error);
        EXPECT_EQ(r.error, error);
    }
    // A program without operands refuses them.
    options::Spec none = Sample().spec();
    // With no operand handler any operand is an error that names the word.
    none.operand = nullptr;
    EXPECT_EQ(options::parse(none, {"stray"}).error, "unexpected argument 'stray'");
}

// Here "poke" ends the options, so "--count" and "--bogus" become operands instead of a missing
// value and an unknown option, and count keeps its default of 1.
TEST(Options, TheFirstOperandCanEndTheOptions) {
    Sample s;
    ASSERT_EQ(options::parse(s.spec(true), {"--loud", "poke", "--count", "--bogus"}).outcome, Outcome::run);
    EXPECT_TRUE(s.loud);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.operands, (Words{"poke", "--count", "--bogus"}));
}

// Breaks fall only at blanks, runs of blanks shrink to one and ends are trimmed; a line may be
// exactly the width, as "exactly ten" is 11 characters and stays whole at 11 but breaks at 10.
TEST(Options, HelpTextIsWrappedAtBlanks) {
    const struct {
        std::string text;
        size_t width;
        std::string lines;
    } cases[] = {
        {"", 10, ""},
        {"one two three", 20, "one two three"},
        {"one two three", 7, "one two\nthree"},
        {"one two three", 3, "one\ntwo\nthree"},
        {"a verylongword b", 4, "a\nverylongword\nb"},  // a longer word stands alone
        {"  spaced   out  ", 20, "spaced out"},
        {"exactly ten", 11, "exactly ten"},
        {"exactly ten", 10, "exactly\nten"},
    };
    for (const auto& c : cases) EXPECT_EQ(options::wrap(c.text, c.width), c.lines) << c.text << " / " << c.width;
}

// helpText opens with the usage and lists every declared option plus --help and --version; answer
// returns 0 and writes help or version to out, 2 with "program: error (see --help)" on err, and -1
// with no output when the program should run.
TEST(Options, HelpListsEveryOptionAndAnswersGoToTheRightStream) {
    Sample s;
    const options::Spec spec = s.spec();
    const std::string help = options::helpText(spec);
    EXPECT_EQ(help.rfind("Usage: sample", 0), 0u);
    // The "at most 9" entry checks that the second line of a description is indented to the
    // description column, not the option column.
    for (const char* line : {"  --loud ", "  --count N ", "                        at most 9\n", "  --name NAME ",
                             "  --help ", "  --version "})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    struct Case {
        Words args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--version"}, 0, std::string("sample ") + version() + "\n", ""},
        {{"--help"}, 0, help, ""},
        {{"--count", "x"}, 2, "", "sample: --count wants a count 0..9, not 'x' (see --help)\n"},
        {{"a"}, -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::ostringstream out, err;
        // Its own Sample and Spec per case, so an earlier parse leaves no values behind.
        Sample t;
        const options::Spec ts = t.spec();
        EXPECT_EQ(options::answer(ts, options::parse(ts, c.args), out, err), c.status);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
}

// programFolder takes the given folder first, else a non-empty GORVIK_HOME, else an absolute path
// ending in "/gorvik"; it only finds the path, while makeProgramFolder also creates it.
TEST(Options, TheProgramFolderIsTheOptionElseGorvikHomeElseTheDataFolder) {
    test::TempFolder dir;
    // The old value is copied into keep because a later setenv may invalidate the pointer getenv
    // returned; it is put back at the end so other tests see the environment unchanged.
    const char* saved = std::getenv("GORVIK_HOME");
    const std::string keep = saved ? saved : "";
    setenv("GORVIK_HOME", dir.file("home").c_str(), 1);
    EXPECT_EQ(programFolder(dir.file("given")), dir.file("given"));
    EXPECT_EQ(programFolder(""), dir.file("home"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("home")));  // found, not made
    EXPECT_EQ(makeProgramFolder(""), dir.file("home"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("home")));
    setenv("GORVIK_HOME", "", 1);  // empty counts as not set
    const std::string data = programFolder("");
    EXPECT_TRUE(data.ends_with("/gorvik")) << data;
    EXPECT_EQ(data.front(), '/');
    // A relative folder is taken from the current directory, as a path given by a person is.
    EXPECT_EQ(programFolder("rel"), (std::filesystem::current_path() / "rel").string());
    if (saved) setenv("GORVIK_HOME", keep.c_str(), 1);
    else unsetenv("GORVIK_HOME");
}

// parseWindowOptions returns false with a one-line error or fills the options; bare words are
// robots except "noreload" in any letter case, and an option left out keeps its zero or default.
TEST(WindowOptionsTest, CommandLines) {
    WindowOptions o;
    std::string error;
    ASSERT_TRUE(parseWindowOptions({"--folder", "/tmp/g", "--start", "a.vbr", "b.jsr", "--port=5", "--games=3",
                                    "--arena", "500", "--animation", "slow=3000"},
                                   o, error))
        << error;
    EXPECT_EQ(o.folder, "/tmp/g");
    EXPECT_TRUE(o.start);
    EXPECT_FALSE(o.noreload);
    EXPECT_EQ(o.robots, (Words{"a.vbr", "b.jsr"}));
    EXPECT_EQ(o.port, 5);
    EXPECT_EQ(o.games, 3);
    EXPECT_EQ(o.arena, 500);
    // The delay is 4000 minus the speed given, so slow=3000 gives 1000, the same mapping as slow=1
    // to 3999 in the animation cases.
    EXPECT_EQ(o.animDelay, 1000);
    WindowOptions plain;
    ASSERT_TRUE(parseWindowOptions({}, plain, error));
    EXPECT_EQ(plain.port, 12232);  // the audience's well-known port
    EXPECT_FALSE(plain.games || plain.arena || plain.animDelay);  // gorvik.ini decides
    for (const char* word : {"noreload", "NoReLoad", "NORELOAD"}) {
        WindowOptions n;
        ASSERT_TRUE(parseWindowOptions({word}, n, error));
        EXPECT_TRUE(n.noreload) << word;
        EXPECT_TRUE(n.robots.empty());
    }
    const std::pair<Words, std::string> bad[] = {
        {{"--speed"}, "unknown option --speed"},
        {{"--folder"}, "option --folder needs a value"},
        {{"--port", "65536"}, "--port wants a port 0..65535, not '65536'"},
        {{"--port=+80"}, "--port wants a port 0..65535, not '+80'"},
        {{"--games", "-1"}, "--games wants a number of 0 or more, not '-1'"},
        {{"--arena", "99"}, "--arena wants a size 100..30000, not '99'"},
        {{"--arena", "800x600"}, "--arena wants a size 100..30000, not '800x600'"},
        {{"--animation", "slow=4000"}, "--animation wants none, fast, slow or slow=SPEED, not 'slow=4000'"},
        {{"--animation", "medium"}, "--animation wants none, fast, slow or slow=SPEED, not 'medium'"},
    };
    for (const auto& [args, message] : bad) {
        WindowOptions p;
        EXPECT_FALSE(parseWindowOptions(args, p, error)) << message;
        EXPECT_EQ(error, message);
    }
}

// none gives -1, fast 0, plain slow 2000, and slow=N for N from 1 to 3999 gives 4000-N; a wrong
// letter case, zero, an empty speed, trailing text or an empty word gives no value.
TEST(WindowOptionsTest, AnimationModesAsTheSettingsDialogStoresThem) {
    const std::pair<std::string, std::optional<int32_t>> cases[] = {
        {"none", -1},        {"fast", 0},          {"slow", 2000},         {"slow=1", 3999},
        {"slow=3999", 1},    {"slow=0", {}},       {"slow=", {}},          {"Slow", {}},
        {"slow=2000x", {}},  {"", {}},
    };
    for (const auto& [text, delay] : cases) EXPECT_EQ(animationDelay(text), delay) << text;
}
