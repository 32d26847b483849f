// Debug drawing from robot programs in both languages: the shapes reach the
// turn's list, the limits hold, and nothing is kept without a sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "program_arena.h"
#include "recording/console_sidecar.h"
#include "recording/side_file.h"
#include "robot/robot_interface_drawing.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// Loads a VBScript robot into slot 0 and a JScript robot into slot 1, starts the game, and makes
// `turn` the world's drawing sink. Every list the sink hands on is appended to `done`, so tests
// can check what left a turn and in what order.
struct Drawing : ::testing::Test {
    ProgramArena a;
    TurnDrawings turn{a.w};
    std::vector<RobotDrawing> done;
    void SetUp() override {
        a.load("Dim memo\n", "vbr");
        a.load("var memo;", "jsr");
        a.beginGame();
        a.w.drawing = &turn;
        // Appends rather than replaces, because one call can hand on several robots' lists at
        // once, and several calls can happen in one test.
        turn.finished = [this](const std::vector<RobotDrawing>& d) { done.insert(done.end(), d.begin(), d.end()); };
    }
    // Runs `code` as robot `slot`'s statement; false when it failed.
    bool run(int slot, const std::string& code) {
        // A false result leaves the failure in the robot's host, where callers read it through
        // `error().description` and clear it before the next statement.
        const bool ok = a.robot(slot).sc->executeStatement(code);
        return ok;
    }
};

using K = DrawShape::Kind;

}  // namespace

TEST_F(Drawing, EachMemberPutsItsShapeInTheTurnsList) {
    struct Case {
        const char* vb;
        const char* js;
        DrawShape want;
    };
    // Each case gives one shape in each language and the one result both must store. The expected
    // values show a radius of -7 stored as 7, the number 42 as the text "42", colour -1 as
    // 0xFFFFFF, and 1e300 held at `DrawLimits::farthest`.
    const Case cases[] = {
        {"drawline 1, 2.5, 30, 40, 255", "drawline(1, 2.5, 30, 40, 255)", {K::Line, 1, 2.5, 30, 40, 255, ""}},
        {"drawcircle 100, 200, 15, &HFF00&", "drawcircle(100, 200, 15, 0xFF00)", {K::Circle, 100, 200, 15, 0, 0xFF00, ""}},
        {"drawcircle 5, 5, -7, 0", "drawcircle(5, 5, -7, 0)", {K::Circle, 5, 5, 7, 0, 0, ""}},
        {"drawrect 10, 20, 30, 40, 16711680", "drawrect(10, 20, 30, 40, 16711680)", {K::Rect, 10, 20, 30, 40, 0xFF0000, ""}},
        {"drawtext 50, 60, \"aim\", 0", "drawtext(50, 60, 'aim', 0)", {K::Text, 50, 60, 0, 0, 0, "aim"}},
        {"drawtext 0, 0, 42, -1", "drawtext(0, 0, 42, -1)", {K::Text, 0, 0, 0, 0, 0xFFFFFF, "42"}},
        {"drawline 0, 0, 1e300, -1e300, 0", "drawline(0, 0, 1e300, -1e300, 0)",
         {K::Line, 0, 0, DrawLimits::farthest, -DrawLimits::farthest, 0, ""}},
    };
    for (const Case& c : cases) {
        // Each case gets a new turn so the lists start empty; without this, the second case would
        // find two shapes and fail the size check.
        ++a.w.turnCounter;
        ASSERT_TRUE(run(0, c.vb)) << c.vb << ": " << a.robot(0).sc->error().description;
        ASSERT_TRUE(run(1, c.js)) << c.js << ": " << a.robot(1).sc->error().description;
        ASSERT_EQ(turn.shown(0).size(), 1u) << c.vb;
        ASSERT_EQ(turn.shown(1).size(), 1u) << c.js;
        EXPECT_EQ(turn.shown(0)[0], c.want) << c.vb;
        EXPECT_EQ(turn.shown(1)[0], c.want) << c.js;
    }
}

TEST_F(Drawing, JScriptReachesTheMembersThroughRbaToo) {
    ASSERT_TRUE(run(1, "rba.drawline(1, 2, 3, 4, 5); rba.drawtext(1, 2, 'x', 3);"));
    EXPECT_EQ(turn.shown(1).size(), 2u);
}

TEST_F(Drawing, ShapesShowForTheirTurnOnlyAndAreHandedOnAfterIt) {
    ASSERT_TRUE(run(0, "drawcircle 1, 2, 3, 4"));
    ASSERT_TRUE(run(1, "drawcircle(5, 6, 7, 8); drawline(0, 0, 1, 1, 0);"));
    EXPECT_TRUE(turn.anyShown());
    EXPECT_TRUE(done.empty());
    // Changing the turn counter does not hand anything on by itself: `done` stays empty until a
    // robot draws in the new turn, as the draw below shows.
    ++a.w.turnCounter;
    // The arena now shows a turn nobody drew in.
    EXPECT_FALSE(turn.anyShown());
    EXPECT_TRUE(turn.shown(0).empty());
    ASSERT_TRUE(run(1, "drawrect(0, 0, 1, 1, 0)"));
    // The first draw in turn 2 hands on turn 1's two lists, slot 0's before slot 1's.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].slot, 0);
    EXPECT_EQ(done[0].turn, 1);
    EXPECT_EQ(done[0].game, currentGame(a.w));
    EXPECT_EQ(done[0].arenaWidth, a.w.arenaWidth);
    EXPECT_EQ(done[1].slot, 1);
    EXPECT_EQ(done[1].shapes.size(), 2u);
    EXPECT_EQ(turn.shown(1).size(), 1u);
    // After the last turn nothing else would trigger the hand-on, so `finish()` sends it. A second
    // call finds nothing new and sends nothing.
    turn.finish();
    EXPECT_EQ(done.size(), 3u);
    EXPECT_EQ(done[2].turn, 2);
    // Still shown while the world is in that turn, and handed on only once.
    EXPECT_EQ(turn.shown(1).size(), 1u);
    turn.finish();
    EXPECT_EQ(done.size(), 3u);
}

TEST_F(Drawing, LimitsPerTurnFailWithAClearErrorAndResetNextTurn) {
    a.robot(0).working = a.robot(1).working = false;  // keep the errors for a look
    // Texts: 16 pass, the 17th fails; other shapes still pass up to 64 in all.
    ASSERT_TRUE(run(0, "For i = 1 To 16: drawtext i, i, \"t\" & i, 0: Next"));
    EXPECT_FALSE(run(0, "drawtext 0, 0, \"one more\", 0"));
    EXPECT_EQ(a.robot(0).sc->error().description, "Too many texts drawn in one turn (at most 16)");
    a.robot(0).sc->clearError();
    // 48 lines added to the 16 texts already drawn make exactly 64 shapes, so the circle after
    // them is the 65th.
    ASSERT_TRUE(run(0, "For i = 1 To 48: drawline 0, 0, i, i, 0: Next"));
    EXPECT_FALSE(run(0, "drawcircle 1, 1, 1, 0"));
    EXPECT_EQ(a.robot(0).sc->error().description, "Too many shapes drawn in one turn (at most 64)");
    EXPECT_EQ(turn.shown(0).size(), 64u);

    // The JScript error text is matched with `find` because its description may hold more than the
    // bare message.
    ASSERT_TRUE(run(1, "for (var i = 0; i < 64; ++i) drawcircle(i, i, 1, 0);"));
    EXPECT_FALSE(run(1, "drawline(0, 0, 1, 1, 0)"));
    EXPECT_NE(a.robot(1).sc->error().description.find("Too many shapes drawn in one turn (at most 64)"),
              std::string::npos)
        << a.robot(1).sc->error().description;
    EXPECT_EQ(turn.shown(1).size(), 64u);

    // A new turn starts both counts again from zero, so one more shape passes for each robot.
    ++a.w.turnCounter;
    EXPECT_TRUE(run(0, "drawline 0, 0, 1, 1, 0"));
    EXPECT_TRUE(run(1, "drawline(0, 0, 1, 1, 0)"));
}

TEST_F(Drawing, LongTextIsCutAndCleaned) {
    // A 100-character text is cut to `DrawLimits::textChars` characters. The CR/LF sent from slot
    // 1 must not reach the stored text.
    ASSERT_TRUE(run(0, "drawtext 1, 2, String(100, \"a\") , 0"));
    ASSERT_TRUE(run(1, "drawtext(1, 2, 'a\\r\\nb', 0)"));
    EXPECT_EQ(turn.shown(0)[0].text, std::string(DrawLimits::textChars, 'a'));
    EXPECT_EQ(turn.shown(1)[0].text.find('\n'), std::string::npos);
}

TEST_F(Drawing, WithoutASinkNothingIsKeptButTheLimitsStillHold) {
    // With no sink the shapes are still counted: 64 pass and the 65th fails, yet `turn` never sees
    // any of them.
    a.w.drawing = nullptr;
    a.robot(0).working = false;
    ASSERT_TRUE(run(0, "For i = 1 To 64: drawline 0, 0, i, i, 0: Next"));
    EXPECT_FALSE(run(0, "drawline 0, 0, 1, 1, 0"));
    EXPECT_FALSE(turn.anyShown());
}

TEST_F(Drawing, ValuesWithoutTextOrNumberFail) {
    a.robot(0).working = a.robot(1).working = false;
    // Null has no text. The two calls after it each leave out required arguments.
    EXPECT_FALSE(run(0, "drawtext 1, 1, Null, 0"));
    EXPECT_FALSE(run(0, "drawline 1, 1, 2"));
    EXPECT_FALSE(run(1, "drawcircle(1, 1)"));
    EXPECT_FALSE(turn.anyShown());
}

namespace {

// Holds the recording's raw bytes and the inflated drawing file's text.
struct Played {
    std::string recording, drawing;
};

// Reads the whole file as raw bytes so the recordings can be compared byte for byte.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A recorded game of two robots that move, turn and fire; with `draw` they
// also draw every turn, and with `keep` the drawing goes to its file.
Played playRecorded(bool draw, bool keep) {
    ProgramArena a;
    a.w.gameCount = 1;
    a.w.turnLimit = 120;
    a.w.recordMatch = true;
    a.w.recFileName = "m.rec";
    // Only this flag differs between runs. Both programs keep every other statement the same, so
    // any change in the recording could come only from drawing.
    const std::string d = draw ? "1" : "0";
    a.load("Sub Core()\ndesiredspeed = 5\nbodyturn = 3\nIf dtcrobot Then fire 5, scandist\n"
           "If " + d + " Then\ndrawcircle dtcx, dtcy, 20, 255\ndrawline XPos, YPos, dtcx, dtcy, 0\n"
           "drawtext XPos, YPos, \"t\" & turncount, 0\nEnd If\nEnd Sub\n",
           "vbr");
    a.load("function Core() { desiredspeed = 4; radarturn = 7; if (dtcrobot) fire(3, scandist);"
           " if (" + d + ") { drawrect(XPos - 10, YPos - 10, 20, 20, 65280); drawtext(XPos, YPos, 'js', 1); } }",
           "jsr");
    // Created on every run but wired to the world only with `keep`, so an unkept run draws with no
    // sink.
    TurnDrawings turns(a.w);
    DrawingFile file;
    if (keep) {
        a.w.drawing = &turns;
        EXPECT_TRUE(file.start(a.file("m.rec")));
        turns.finished = [&](const std::vector<RobotDrawing>& done) { file.add(done); };
    }
    startMatch(a.w);
    // Hands on the final turn's lists, which no later draw would trigger.
    turns.finish();
    // Detached before `turns` goes out of scope at the end of this function.
    a.w.drawing = nullptr;
    file.stop();
    // The drawing file is deflated: read as gorview reads it.
    std::string drawing;
    // 64 << 20 caps the read at 64 MiB. A run without `keep` gives an empty `drawing`.
    readSideFile(drawSidecarPath(a.file("m.rec")), 64 << 20, drawing);
    return {fileText(a.file("m.rec")), drawing};
}

}  // namespace

TEST(DrawingMatch, TheRecordingIsTheSameByteForByteWithAndWithoutDrawing) {
    const Played plain = playRecorded(false, false);
    const Played drawnUnkept = playRecorded(true, false);
    const Played drawnKept = playRecorded(true, true);
    // The 1024-byte floor keeps the comparisons from passing on empty or nearly empty recordings.
    ASSERT_GE(plain.recording.size(), 1024u);
    EXPECT_TRUE(plain.recording == drawnUnkept.recording);
    EXPECT_TRUE(plain.recording == drawnKept.recording);
    EXPECT_TRUE(drawnUnkept.drawing.empty());
    // Every turn of both robots is in the file, one line each, with its
    // texts and rectangles.
    const auto lines = std::count(drawnKept.drawing.begin(), drawnKept.drawing.end(), '\n');
    // Two robots, each with one line for at least 100 of the 120 allowed turns.
    EXPECT_GE(lines, 2 * 100);
    EXPECT_NE(drawnKept.drawing.find("\"t\","), std::string::npos);
    EXPECT_NE(drawnKept.drawing.find("\"r\","), std::string::npos);
    EXPECT_NE(drawnKept.drawing.find("\"c\","), std::string::npos);
}
