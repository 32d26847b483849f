// Loading robot programs: the language choice, the "endif" rule, and the two
// error reports, through the real engines.
#include <gtest/gtest.h>

#include "engine/match_log.h"
#include "program_arena.h"
#include "scripting/languages.h"
#include "scripting/loading.h"

using namespace gorvik;
using namespace gorvik::test;

TEST(LanguageChoice, ByExtensionFirstThenByContent) {
    struct Case {
        const char* ext;
        const char* text;
        bool clike;
    } cases[] = {
        {"vbr", "function Core() { }", false},      // the extension decides
        {"vbs", "", false},
        {"js", "Sub Core\nEnd Sub", true},
        {"jsr", "End Function", true},
        {"rba", "sub Core\nEND SUB", false},        // content: any letter case
        {"txt", "Function F\nend function", false},
        {"txt", "function Core() {}", true},
        {"", "var endsub = 1;", true},               // no space: not "end sub"
        {"VBR", "Sub Core\nEnd Sub", false},         // not one of the four: by content
        {"VBR", "function Core() {}", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageOf(c.text, c.ext).name, c.clike ? "JScript" : "VBScript") << c.ext << " / " << c.text;
}

TEST(LanguageChoice, EndifIsReplacedBlindly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"If a Then b\nEndIf", "If a Then b\nend if"},
        {"ENDIF endif EnDiF", "end if end if end if"},
        {"SendIfNeeded", "Send ifNeeded"},
        {"x = \"endif\" ' endif", "x = \"end if\" ' end if"},
        {"endifendif", "end ifend if"},
        {"endi", "endi"},
    };
    for (const Case& c : cases) EXPECT_EQ(replaceEndif(c.in), c.out);
}

TEST(Loading, EndifWorksInVBScriptAndIsLeftAloneInJScript) {
    ProgramArena a;
    const int vb = a.load("Dim x\nIf 1 = 1 Then\nx = 5\nEndIf\n", "vbr");
    EXPECT_TRUE(a.robot(vb).working);
    EXPECT_EQ(a.eval(vb, "x").toInt32(), 5);

    const int js = a.load("var SendIfNeeded = 7; function Core() {}", "jsr");
    EXPECT_TRUE(a.robot(js).working);
    EXPECT_EQ(a.robot(js).sc->language(), "JScript");
    EXPECT_EQ(a.eval(js, "SendIfNeeded").toInt32(), 7);
    EXPECT_TRUE(a.platform.boxes.empty());
}

TEST(Loading, NamesAndSlotsFollowTheLoadOrder) {
    ProgramArena a;
    for (int i = 0; i < 3; ++i) a.load("", i % 2 ? "jsr" : "vbr");
    EXPECT_EQ(a.w.robotCount, 3);
    EXPECT_EQ(a.robot(0).name(), "Robot.0");
    EXPECT_EQ(a.robot(2).name(), "Robot.2");
    EXPECT_EQ(a.eval(1, "Index").toInt32(), 1);
    EXPECT_EQ(a.eval(2, "name").s, "Robot.2");
}

TEST(Loading, ARejectedProgramShowsTheLoadErrorBoxAndStaysLoaded) {
    for (const char* ext : {"vbr", "jsr"}) {
        ProgramArena a;
        a.load("", "vbr");
        a.load("", "jsr");
        const int bad = a.load(std::string(ext) == "vbr" ? "Sub Core(\n" : "function Core( {", ext);
        EXPECT_FALSE(a.robot(bad).working);
        ASSERT_EQ(a.platform.boxes.size(), 1u) << ext;
        EXPECT_EQ(a.platform.boxes[0].title, "Robot Load Error");
        EXPECT_EQ(a.platform.boxes[0].text.rfind("Robot.2: ", 0), 0u) << a.platform.boxes[0].text;
        EXPECT_GT(a.platform.boxes[0].text.size(), std::string("Robot.2: ").size());
        EXPECT_EQ(a.w.robotCount, 3);
        // A rejected program never reports run-time errors.
        a.robot(bad).run("Core");
        EXPECT_EQ(a.platform.boxes.size(), 1u);
    }
}

// The load error box names the line, as --check does; the error is on line 2
// of each program.
TEST(Loading, ProgramTextIsUtf8OrLatin1AndBecomesLatin1) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"x = 1", "x = 1"},
        {"\xEF\xBB\xBFx = 1", "x = 1"},                      // byte-order mark dropped
        {"\xEF\xBB\xBF", ""},
        {"'Caf\xC3\xA9'", "'Caf\xE9'"},                      // UTF-8
        {"\xEF\xBB\xBF'\xC3\xBF'", "'\xFF'"},
        {"'\xE2\x86\x92 \xF0\x9F\x98\x80'", "'? ?'"},        // beyond Latin-1
        {"'Caf\xE9'", "'Caf\xE9'"},                          // Latin-1 stays
        {"'\xC3'", "'\xC3'"},                                // cut short: Latin-1
        {"'\xC3\xA9\xE9'", "'\xC3\xA9\xE9'"},                // mixed: Latin-1
        {"'\xC0\xAF'", "'\xC0\xAF'"},                          // overlong: Latin-1
        {"'\xED\xA0\x80'", "'\xED\xA0\x80'"},                // surrogate: Latin-1
        {"\xC3\xA9", "\xE9"},
        {"\xE2\x82", "\xE2\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(programText(c.in), c.out) << c.in;
    EXPECT_EQ(latin1ToUtf8("Caf\xE9 \xFF"), "Caf\xC3\xA9 \xC3\xBF");
}

// A byte-order mark once gave "Invalid character" or a syntax error.
TEST(Loading, AByteOrderMarkIsNoError) {
    for (const char* ext : {"vbr", "jsr"}) {
        ProgramArena a;
        const int slot = a.load(std::string("\xEF\xBB\xBF") + (std::string(ext) == "vbr" ? "name = \"Gr\xC3\xBCn\"" : "name = 'Gr\xC3\xBCn';"), ext);
        EXPECT_TRUE(a.robot(slot).working) << ext;
        EXPECT_TRUE(a.platform.boxes.empty()) << a.platform.boxes[0].text;
        EXPECT_EQ(a.robot(slot).name(), "Gr\xFCn.0");
    }
}

TEST(Loading, TheLoadErrorBoxNamesTheLine) {
    struct Case {
        const char* ext;
        const char* program;
    } cases[] = {
        {"vbr", "Dim x\nSub Core(\nEnd Sub\n"},
        {"vbr", "Dim x\nx = 1 / 0\n"},
        {"jsr", "var x = 1;\nvar y = (;\n"},
        {"jsr", "var x = null;\nx.boom();\n"},
    };
    for (const Case& c : cases) {
        ProgramArena a;
        a.load(c.program, c.ext);
        ASSERT_EQ(a.platform.boxes.size(), 1u) << c.program;
        EXPECT_EQ(a.platform.boxes[0].text.rfind("Robot.0: Line 2: ", 0), 0u) << a.platform.boxes[0].text;
    }
}

// A time-out is reported with the line that was running (VBScript) or the
// routine (JScript, whose engine cannot tell the line).
TEST(Loading, ATimeOutNamesWhereItStruck) {
    struct Case {
        const char* ext;
        const char* program;
        const char* says;
    } cases[] = {
        {"vbr", "Sub Core\n x = 1\n While True\n Wend\nEnd Sub\n", "Line 3: Script timed out"},
        {"jsr", "function Core() {\n  for (;;) {}\n}\n", "Script timed out in Core"},
        // The time belongs to the routine: running out of it inside exec or
        // eval ends the routine, and the report names the routine's line.
        {"vbr", "Dim y\nSub Core\n x = 1\n exec \"Do : Loop\"\n y = 2\nEnd Sub\n", "Line 4: Script timed out"},
        {"vbr", "Dim y\nSub Core\n y = eval(\"Slow()\")\n y = 2\nEnd Sub\nFunction Slow\n Do : Loop\nEnd Function\n",
         "Line 3: Script timed out"},
        {"jsr", "var y;\nfunction Core() {\n  exec('for (;;) {}');\n  y = 2;\n}\n", "Script timed out in Core"},
    };
    for (const Case& c : cases) {
        ProgramArena a(50);
        const int slot = a.load(c.program, c.ext);
        a.robot(slot).run("Core");
        ASSERT_EQ(a.platform.log.size(), 1u) << c.ext;
        EXPECT_NE(a.platform.log[0].find(c.says), std::string::npos) << a.platform.log[0];
        if (std::string(c.program).find("y = 2") != std::string::npos) {
            EXPECT_NE(a.eval(slot, "y"), Value::integer(2)) << "the routine went on after the time-out";
        }
    }
}

TEST(Loading, TheFirstRunTimeErrorOfEachRobotIsLoggedAndShownOnce) {
    struct Case {
        const char* ext;
        const char* program;  // the error is on line 3
    } cases[] = {
        {"vbr", "Sub Core()\n  Dim z\n  z = 1 / 0\nEnd Sub\n"},
        {"jsr", "function Core() {\n  var z = null;\n  z.boom();\n}\n"},
    };
    for (const Case& c : cases) {
        ProgramArena a;
        a.load("", "vbr");
        const int slot = a.load(c.program, c.ext);
        ASSERT_TRUE(a.robot(slot).working) << c.ext;
        a.robot(slot).run("Core");
        ASSERT_EQ(a.platform.log.size(), 1u) << c.ext;
        EXPECT_EQ(a.platform.log[0].rfind("Error in robot #1\r\nLine 3: ", 0), 0u) << a.platform.log[0];
        ASSERT_EQ(a.platform.boxes.size(), 1u);
        EXPECT_EQ(a.platform.boxes[0].title, "Error in robot #1");
        EXPECT_EQ(a.platform.boxes[0].text.rfind("Line 3: ", 0), 0u);
        EXPECT_FALSE(a.robot(slot).working);
        a.robot(slot).run("Core");  // the second error is silent
        EXPECT_EQ(a.platform.log.size(), 1u);
        EXPECT_EQ(a.platform.boxes.size(), 1u);
    }
}

TEST(Loading, AMinimisedWindowGetsTheLogLineButNoBox) {
    ProgramArena a;
    a.platform.isMinimised = true;
    const int slot = a.load("Sub Core()\nErr.Raise 5\nEnd Sub\n", "vbr");
    a.robot(slot).run("Core");
    EXPECT_EQ(a.platform.log.size(), 1u);
    EXPECT_TRUE(a.platform.boxes.empty());
}

TEST(Loading, AMissingRoutineFailsSilently) {
    ProgramArena a;
    const int vb = a.load("Dim x\n", "vbr");
    const int js = a.load("var x;", "jsr");
    EXPECT_FALSE(a.robot(vb).run("Core"));
    EXPECT_FALSE(a.robot(js).run("Dead"));
    EXPECT_TRUE(a.platform.log.empty());
    EXPECT_TRUE(a.platform.boxes.empty());
    EXPECT_TRUE(a.robot(vb).working && a.robot(js).working);
}

TEST(Loading, ReloadingASlotStartsTheProgramAfreshEvenInTheOtherLanguage) {
    ProgramArena a;
    a.load("Dim n\nSub Core()\nn = n + 1\nEnd Sub\n", "vbr");
    a.robot(0).run("Core");
    a.robot(0).run("Core");
    EXPECT_EQ(a.eval(0, "n").toInt32(), 2);

    a.w.robotCount = 0;  // a new roster
    a.w.robots[0] = std::make_unique<Robot>(a.w);
    a.robot(0).loadrobot("var n = 40; function Core() { n++; }", "jsr");
    a.robot(0).run("Core");
    EXPECT_EQ(a.eval(0, "n").toInt32(), 41);
    EXPECT_EQ(a.robot(0).sc->language(), "JScript");

    a.w.robotCount = 0;
    a.w.robots[0] = std::make_unique<Robot>(a.w);
    a.robot(0).loadrobot("Dim n\nSub Core()\nn = n + 1\nEnd Sub\n", "vbr");
    a.robot(0).run("Core");
    EXPECT_EQ(a.eval(0, "n").toInt32(), 1);
}

TEST(Loading, TwoRobotsFromTheSameTextHaveSeparateGlobals) {
    ProgramArena a;
    const std::string text = "var n = 0; function Core() { n++; }";
    a.load(text, "jsr");
    a.load(text, "jsr");
    a.robot(0).run("Core");
    EXPECT_EQ(a.eval(0, "n").toInt32(), 1);
    EXPECT_EQ(a.eval(1, "n").toInt32(), 0);
}

TEST(Loading, AddRobotFromFileReadsTheFileAndItsExtension) {
    ProgramArena a;
    const std::string path = a.file("Spinner.JSR");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("function Init() { name = 'Spinner'; }", f);
        std::fclose(f);
    }
    EXPECT_TRUE(addRobotFromFile(a.w, path));
    EXPECT_EQ(a.robot(0).sc->language(), "JScript");
    EXPECT_TRUE(a.robot(0).run("Init"));
    EXPECT_EQ(a.robot(0).name(), "Spinner.0");
    // A missing file gives the empty program: loaded, silent.
    EXPECT_TRUE(addRobotFromFile(a.w, a.file("nothing-here.vbr")));
    EXPECT_EQ(a.w.robotCount, 2);
    EXPECT_TRUE(a.platform.boxes.empty());
}
