// The command table of the link: prefixes, number reading and every command,
// on a World with test doubles.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/match.h"
#include "remote/remote_fixture.h"

using namespace gorvik;
using namespace gorvik::test;

// takePrefix compares without regard to case and only at the very start; on a match it strips the
// prefix, otherwise it leaves the text untouched.
TEST(TakePrefix, MatchesIgnoringCaseAndStrips) {
    struct Case {
        std::string text, prefix;
        bool match;
        std::string rest;
    } cases[] = {
        {"CHAT Ann", "CHAT ", true, "Ann"},        {"chat Bob", "CHAT ", true, "Bob"},
        {"ChAt ", "CHAT ", true, ""},              {"CHAT", "CHAT ", false, "CHAT"},
        {"CHATTY", "CHAT ", false, "CHATTY"},      {"", "EXIT", false, ""},
        {"exiting", "EXIT", true, "ing"},          {"MINIMIZED", "MINIMIZE", true, "D"},
        {"x CHAT y", "CHAT ", false, "x CHAT y"},  {std::string("\0CHAT", 5), "CHAT", false, std::string("\0CHAT", 5)},
    };
    for (const Case& c : cases) {
        std::string t = c.text;
        EXPECT_EQ(takePrefix(t, c.prefix), c.match) << c.text;
        EXPECT_EQ(t, c.rest) << c.text;
    }
}

// Blanks, tabs and newlines are skipped anywhere, even between digits and signs, so "640 480"
// reads as 640480 and "- 3" as -3; text with no number reads as 0; D marks an exponent like E, so
// "1D2" is 100; "0x10" stops after the 0.
TEST(NumberReading, LeadingNumberSkipsBlanksAndStopsAtTheFirstNonNumber) {
    struct Case {
        std::string text;
        double value;
    } cases[] = {
        {"2", 2},           {" 2.5", 2.5},      {"-1", -1},         {"640 480", 640480},
        {"1 2 . 5", 12.5},  {"", 0},            {"abc", 0},         {"12abc", 12},
        {"+7", 7},          {"1e3", 1000},      {"1D2", 100},       {"2E", 2},
        {".5", 0.5},        {"-", 0},           {"- 3", -3},        {"\t9\n", 9},
        {"0x10", 0},        {"inf", 0},         {"nan", 0},         {"1.5.2", 1.5},
    };
    for (const Case& c : cases) {
        const auto v = leadingNumber(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
    }
    // A value beyond the double range, or 400 digits, yields no value at all instead of infinity.
    EXPECT_FALSE(leadingNumber("1e999").has_value());
    EXPECT_FALSE(leadingNumber(std::string(400, '9')).has_value());
}

// wholeNumber needs the whole text, with blanks allowed around it, to be one number in int32
// range; halves round to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
TEST(NumberReading, WholeNumberTakesTheTextAsOneNumber) {
    struct Case {
        std::string text;
        std::optional<int32_t> value;
    } cases[] = {
        {" 5", 5},       {"5", 5},           {" 5 ", 5},          {"2.5", 2},           {"3.5", 4},
        {"-2.5", -2},    {"1e2", 100},       {"+8", 8},           {"", std::nullopt},   {"   ", std::nullopt},
        {"5x", std::nullopt},  {"x5", std::nullopt},  {"5 6", std::nullopt},  {"0x10", std::nullopt},
        {"2147483647", 2147483647},  {"2147483648", std::nullopt},  {"-2147483648", INT32_MIN},
        {"1e10", std::nullopt},  {"nan", std::nullopt},  {"inf", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(wholeNumber(c.text), c.value) << "'" << c.text << "'";
}

namespace {

// send only sets the link text, and the link runs a command when the text changes; robotFile
// writes a minimal robot source into the temp folder and returns its path.
struct Commands : ::testing::Test {
    LinkArena a;
    void send(const std::string& text) { a.link.setText(text); }
    std::string robotFile(const std::string& name) {
        const std::string p = a.folder.file(name);
        std::ofstream(p) << "Sub Core()\nEnd Sub\n";
        return p;
    }
};

}  // namespace

TEST_F(Commands, SetTeamThenAddRobotInAnyCase) {
    const std::string path = robotFile("Alpha.vbr");  // the path keeps its case
    send("SETTEAM 2");
    send("addrobot " + path);
    ASSERT_EQ(a.w.robotCount, 1);
    EXPECT_EQ(a.w.teamOf[0], 2);
    send("ADDROBOT " + robotFile("beta.vbr"));  // the team holds for later robots
    ASSERT_EQ(a.w.robotCount, 2);
    EXPECT_EQ(a.w.teamOf[1], 2);
    // The host hears the full path and the team in force.
    EXPECT_EQ(a.host.calls[0], "add " + path + " team 2");
}

TEST_F(Commands, TeamsFromSetTeam) {
    struct Case {
        std::vector<std::string> before;
        int32_t team;
    } cases[] = {
        {{}, -1},                              // no SETTEAM yet: no team
        {{"SETTEAM -1"}, -1},
        {{"SETTEAM 2.5"}, 2},                  // 3.5 stored, 2.5 rounds to the even 2
        {{"SETTEAM 3.5"}, 4},
        {{"SETTEAM 7", "SETTEAM abc"}, 0},     // no number reads as 0
        {{"SETTEAM 4", "SETTEAM 1e20"}, 4},    // beyond 32 bits: ignored
        {{"SETTEAM 1 2"}, 12},
    };
    for (const Case& c : cases) {
        // A fresh LinkArena per case keeps a team from an earlier case from carrying over.
        LinkArena arena;
        for (const auto& t : c.before) arena.link.setText(t);
        const std::string p = arena.folder.file("r.vbr");
        std::ofstream(p) << "Sub Core()\nEnd Sub\n";
        arena.link.setText("ADDROBOT " + p);
        ASSERT_EQ(arena.w.robotCount, 1);
        EXPECT_EQ(arena.w.teamOf[0], c.team) << (c.before.empty() ? "" : c.before.back());
    }
    LinkArena arena;
    arena.link.setText("SETTEAM 2.5");
    EXPECT_DOUBLE_EQ(*arena.link.pendingTeam(), 3.5);
}

TEST_F(Commands, ArenaSizeReadsTheLeadingNumberWithinTheSettingsLimits) {
    // "640 480" reads as 640480 and is held to 30000; 50, -5 and "abc" (read as 0) are raised to
    // 100; 999.5 rounds to the even 1000.
    struct Case {
        std::string text;
        int32_t size;
    } cases[] = {
        {"ARENA 600", 600}, {"arena 640 480", 30000}, {"ARENA 50", 100}, {"ARENA abc", 100},
        {"ARENA 999.5", 1000}, {"ARENA -5", 100}, {"ARENA 30001", 30000},
    };
    for (const Case& c : cases) {
        // Clearing the text first makes the next text a change, so it runs even if an earlier case
        // sent the same text.
        send("");
        a.w.arenaWidth = a.w.arenaHeight = 800;
        send(c.text);
        EXPECT_EQ(a.w.arenaWidth, c.size) << c.text;
        EXPECT_EQ(a.w.arenaHeight, c.size) << c.text;
    }
    send("");
    a.w.arenaWidth = a.w.arenaHeight = 800;
    send("ARENA 1e30");  // beyond 32 bits: ignored
    // The earlier 800 stays.
    EXPECT_EQ(a.w.arenaWidth, 800);
}

TEST_F(Commands, GameCountConvertsItsArgumentWhole) {
    struct Case {
        std::string text;
        int32_t count;
    } cases[] = {
        {"GAMECOUNT 5", 5}, {"GAMECOUNT5", 5}, {"gamecount 2.5", 2}, {"GAMECOUNT 7 ", 7},
        {"GAMECOUNT", 10}, {"GAMECOUNT five", 10}, {"GAMECOUNT 5 6", 10}, {"GAMECOUNT 99999999999", 10},
    };
    for (const Case& c : cases) {
        send("");
        a.w.gameCount = 10;
        send(c.text);
        EXPECT_EQ(a.w.gameCount, c.count) << c.text;
    }
}

TEST_F(Commands, WordCommandsMatchTheirPrefix) {
    a.w.animDelay = 0;
    send("minimize");
    EXPECT_EQ(a.w.animDelay, -1);
    send("BEGINMATCH now");
    EXPECT_TRUE(a.w.beginMatchRequested);
    send("ENDMATCHES");  // no match running: the button's message
    ASSERT_EQ(a.linkPlatform.boxes.size(), 1u);
    EXPECT_EQ(a.linkPlatform.boxes[0].text, "No match is running");
    // "hello" matches no command and calls nothing, while "MINIMIZED" starts with MINIMIZE and
    // runs it again.
    send("hello");
    send("MINIMIZED");
    send("Exit now");
    EXPECT_EQ(a.host.calls, (std::vector<std::string>{"minimise", "beginmatch", "endmatch", "minimise", "exit"}));
    EXPECT_TRUE(a.w.quit);
    // EXIT also sets quit and ends the link's platform.
    EXPECT_TRUE(a.linkPlatform.ended);
}

TEST_F(Commands, OnlyAChangedTextRunsAgain) {
    send("MINIMIZE");
    send("MINIMIZE");
    // The second identical text is not a change and does nothing; an empty text in between lets it
    // run again.
    EXPECT_EQ(a.host.calls.size(), 1u);
    send("");
    send("MINIMIZE");
    EXPECT_EQ(a.host.calls.size(), 2u);
    std::vector<std::string> heard;
    const int listener = a.link.addListener([&](const std::string& t) { heard.push_back(t); });
    send("x");
    send("x");
    send("y");
    // A listener hears each change once, so the repeated "x" is heard only once, and nothing is
    // heard after removal.
    EXPECT_EQ(heard, (std::vector<std::string>{"x", "y"}));
    a.link.removeListener(listener);
    send("z");
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(Commands, AddRobotRefusals) {
    // A full roster: refused, and the team table is not written past its end.
    a.w.robotCount = tableSize;
    send("ADDROBOT " + robotFile("late.vbr"));
    EXPECT_EQ(a.w.robotCount, tableSize);
    ASSERT_FALSE(a.host.calls.empty());
    // The refusal reaches the host as a report call.
    EXPECT_EQ(a.host.calls.back().rfind("report A match holds at most 101 robots", 0), 0u) << a.host.calls.back();
    a.w.robotCount = 0;
    // A folder, a device: would never finish reading.
    send("ADDROBOT " + a.folder.str());
    send("ADDROBOT /dev/zero");
    // Neither the folder nor /dev/zero adds a robot.
    EXPECT_EQ(a.w.robotCount, 0);
    // A short path loads nothing.
    send("ADDROBOT a.vb");
    EXPECT_EQ(a.w.robotCount, 0);
    // A relative path is a file in the program's folder.
    robotFile("inside.vbr");
    send("ADDROBOT inside.vbr");
    ASSERT_EQ(a.w.robotCount, 1);
    // The relative name is joined to the program folder, and with no SETTEAM the team is -1.
    EXPECT_EQ(a.host.calls.back(), "add " + a.folder.file("inside.vbr") + " team -1");
}

TEST_F(Commands, ResultsAtMatchEndAreTheLinkTextAndRunAsACommand) {
    // Two robots that never fight: the turn limit decides the only game.
    a.w.gameCount = 1;
    a.add("Exit");
    a.add("Other");
    startMatch(a.w);
    // The results, one line per robot joined by CR LF, become the link text; since the first line
    // starts with the robot name Exit, the prefix match runs EXIT, the only host call.
    EXPECT_EQ(a.link.text().rfind("Exit.0 -> ", 0), 0u) << a.link.text();
    EXPECT_NE(a.link.text().find("\r\nOther.1 -> "), std::string::npos);
    EXPECT_EQ(a.host.calls, (std::vector<std::string>{"exit"}));
}
