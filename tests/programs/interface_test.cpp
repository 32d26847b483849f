// The robot interface as programs in both languages see it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/match_log.h"
#include "program_arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// One robot per language, in slots 0 (VBScript) and 1 (JScript).
struct BothLanguages : ::testing::Test {
    ProgramArena a;
    void SetUp() override {
        a.load("Dim memo\n", "vbr");
        a.load("var memo;", "jsr");
        a.beginGame();
    }
};

}  // namespace

TEST_F(BothLanguages, SensorsReadTheRobotAtTheMomentOfTheCall) {
    Robot& vb = a.robot(0);
    Robot& js = a.robot(1);
    for (Robot* r : {&vb, &js}) {
        r->x = static_cast<int32_t>(100.5 * 65536);
        r->y = 200 * 65536;
        r->energy = 812.25;
        r->shields = 3.5;
        r->gunheat = 30;
        r->bodyaim = 90;
        r->gunaim = 180;
        r->radaraim = 270;
        r->speed = -2.5;
        r->dtcrobot = true;
        r->cldmissile = true;
        r->dtcid = 1;
        r->dtcx = 12.5;
        r->scandist = 66;
        r->cldid = 0;
    }
    a.w.gamesLeft = 5;
    a.w.turnCounter = 42;
    a.w.mouseX = 400;
    struct Case {
        const char* member;
        double value;
    } cases[] = {
        {"XPos", 100.5}, {"YPos", 200},      {"energy", 812.25},   {"shields", 3.5},
        {"gunheat", 30}, {"bodyaim", 90},    {"gunaim", 180},      {"radaraim", 270},
        {"speed", -2.5}, {"dtcid", 1},       {"dtcx", 12.5},       {"scandist", 66},
        {"cldid", 0},    {"turncount", 42},  {"GamesLeft", 4},     {"RobotCount", 2},
        {"RobotsLeft", 2}, {"ArenaWidth", 800}, {"ArenaHeight", 800}, {"MouseX", 400},
        {"flags", 5},
    };
    for (int slot : {0, 1})
        for (const Case& c : cases) EXPECT_DOUBLE_EQ(a.eval(slot, c.member).toDouble(), c.value) << slot << " " << c.member;
    EXPECT_TRUE(a.eval(0, "dtcrobot").toBool());
    EXPECT_FALSE(a.eval(1, "cldrobot").toBool());
    EXPECT_EQ(a.eval(0, "Index").toInt32(), 0);
    EXPECT_EQ(a.eval(1, "rba.Index").toInt32(), 1);
}

TEST_F(BothLanguages, SettingsAreStoredAsRoundedIntegers) {
    a.exec(0, "desiredspeed = 5.5: bodyturn = -7: gunturn = 4.5: radararc = \"12\"");
    a.exec(1, "desiredspeed = 5.5; bodyturn = -7; gunturn = 4.5; rba.radararc = 12;");
    for (int slot : {0, 1}) {
        EXPECT_EQ(a.rba(slot).desiredspeed, 6) << slot;
        EXPECT_EQ(a.rba(slot).bodyturn, -7);
        EXPECT_EQ(a.rba(slot).gunturn, 4);  // half to even
        EXPECT_EQ(a.rba(slot).radararc, 12);
    }
    a.exec(0, "bodycolor = 255");
    EXPECT_EQ(a.eval(0, "bodycolor").toInt32(), 255);
}

TEST_F(BothLanguages, NameAppendsTheSlot) {
    a.exec(0, "name = \"Hunter\"");
    a.exec(1, "name = 'Hunter'");
    EXPECT_EQ(a.eval(0, "name").s, "Hunter.0");
    EXPECT_EQ(a.eval(1, "name").s, "Hunter.1");
    a.exec(1, "name = name");
    EXPECT_EQ(a.robot(1).name(), "Hunter.1.1");
}

// Numbers handed to a text member read as a VBScript program's CStr writes
// them, whichever language sent them.
TEST_F(BothLanguages, NumbersBecomeTextTheWayVBScriptWritesThem) {
    struct Case {
        int slot;
        const char* value;
        const char* text;
    } cases[] = {
        {0, "1E+20", "1E+20"},   {1, "1e20", "1E+20"},    {0, "1E+15", "1E+15"},
        {0, "-0.0", "0"},        {0, "2.5", "2.5"},       {1, "-0.5", "-0.5"},
        {0, "1 / 3", "0.333333333333333"},                {1, "123456789012345", "123456789012345"},
        {0, "CStr(1E+20)", "1E+20"},
    };
    for (const Case& c : cases) {
        a.exec(c.slot, std::string("name = ") + c.value);
        EXPECT_EQ(a.robot(c.slot).name(), std::string(c.text) + "." + std::to_string(c.slot)) << c.value;
    }
}

TEST_F(BothLanguages, FireFromAProgramLaunchesAMissile) {
    a.robot(0).energy = 30;
    a.exec(0, "fire 100, 80");
    ASSERT_EQ(a.w.missileCount, 1);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].energy, 120);
    EXPECT_DOUBLE_EQ(a.w.missiles[0].fuseRange, 100);
    EXPECT_EQ(a.robot(0).gunheat, 25);
    a.exec(1, "fire(0.2, 0)");
    EXPECT_EQ(a.w.missileCount, 2);
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 999);
}

TEST_F(BothLanguages, RequestCrossesLanguagesBothWays) {
    a.exec(0, "Function HandleRequest(id, p)\nHandleRequest = \"vb got \" & p & \" from \" & id\nEnd Function");
    a.exec(1, "function HandleRequest(id, p) { return 'js got ' + p + ' from ' + id; }");
    EXPECT_EQ(a.eval(0, "Request(1, \"ping\")").s, "js got ping from 0");
    EXPECT_EQ(a.eval(1, "Request(0, 'pong')").s, "vb got pong from 1");
    EXPECT_DOUBLE_EQ(a.robot(0).energy, 999);
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 999);
    // Numbers keep their value across.
    a.exec(1, "function HandleRequest(id, p) { return p * 2; }");
    EXPECT_DOUBLE_EQ(a.eval(0, "Request(1, 21.25)").toDouble(), 42.5);
}

// Arrays pass through Request, HandleRequest results and eval as arrays, in
// both directions and both languages, as copies: what one program does to
// its array never shows in the other's. Objects arrive as Empty.
TEST_F(BothLanguages, ArraysCrossRequestsAndEvalAsCopies) {
    a.exec(0, "Dim kept\nFunction HandleRequest(id, p)\n kept = p\n p(0) = \"changed\"\n"
              " HandleRequest = Array(UBound(p), p(1)(1), TypeName(p(1)), p(0))\nEnd Function");
    a.exec(1, "var kept; function HandleRequest(id, p) { kept = p; var r = [p.length, Array.isArray(p), p[1][0][1]];"
              " p[0] = 'changed'; return r; }");
    // JScript to VBScript and back.
    a.exec(1, "var sent = ['a', [true, 2.5]]; var got = Request(0, sent);");
    EXPECT_EQ(a.eval(1, "Array.isArray(got) && got.length"), Value::integer(4));
    EXPECT_EQ(a.eval(1, "got.join('|')"), Value::text("1|2.5|Variant()|changed"));
    EXPECT_EQ(a.eval(1, "sent[0]"), Value::text("a"));
    // VBScript arrays are values: the handler's change made its own copy.
    EXPECT_EQ(a.eval(0, "kept(0) & TypeName(kept(1)(0))"), Value::text("aBoolean"));
    // VBScript to JScript and back, a two-dimensional array included.
    a.exec(0, "Dim grid(1, 2): grid(1, 2) = \"corner\": grid(0, 1) = 7\n"
              "Dim sent: sent = Array(\"b\", grid)\nDim got: got = Request(1, sent)");
    EXPECT_EQ(a.eval(0, "IsArray(got) And UBound(got) = 2"), Value::boolean(true));
    EXPECT_EQ(a.eval(0, "got(0) & \" \" & got(1) & \" \" & got(2)"), Value::text("2 True 7"));
    EXPECT_EQ(a.eval(0, "sent(0)"), Value::text("b"));
    EXPECT_EQ(a.eval(1, "kept[0]"), Value::text("changed"));
    EXPECT_EQ(a.eval(1, "kept[1].length + ':' + kept[1][0].length + ':' + kept[1][1][2] + ':' + kept[1][0][1]"),
              Value::text("2:3:corner:7"));
    // eval hands arrays back too.
    EXPECT_EQ(a.eval(0, "UBound(eval(\"Array(1, 2, 3)\"))"), Value::integer(2));
    EXPECT_EQ(a.eval(1, "eval('[4, [5]]')[1][0]"), Value::integer(5));
    // Objects have no form outside their program: they arrive as Empty.
    a.exec(0, "Class Box\nEnd Class\nFunction HandleRequest(id, p)\n HandleRequest = TypeName(p)\nEnd Function");
    EXPECT_EQ(a.eval(1, "Request(0, {x: 1})"), Value::text("String"));  // JScript objects: their text
    a.exec(1, "function HandleRequest(id, p) { return typeof p; }");
    EXPECT_EQ(a.eval(0, "Request(1, New Box)"), Value::text("undefined"));
}

// Limits keep a conversion from taking all memory or the stack.
TEST_F(BothLanguages, ArraysPastTheLimitsFailInTheSender) {
    a.robot(0).working = a.robot(1).working = false;  // keep the errors for a look
    a.exec(1, "function HandleRequest(id, p) { return 'got'; }");
    a.exec(0, "Function HandleRequest(id, p)\n HandleRequest = \"got\"\nEnd Function");
    a.exec(0, "Dim big: ReDim big(70000)\nDim deep: deep = Array(1)\nFor i = 1 To 70: deep = Array(deep): Next");
    for (const char* code : {"x = Request(1, big)", "x = Request(1, deep)"}) {
        Value v;
        EXPECT_FALSE(a.robot(0).sc->executeStatement(code)) << code;
        a.robot(0).sc->clearError();
    }
    a.exec(1, "var big = []; big.length = 70000; var deep = [1]; for (var i = 0; i < 70; ++i) deep = [deep];"
              "var loop = []; loop.push(loop);");
    for (const char* code : {"Request(0, big)", "Request(0, deep)", "Request(0, loop)"}) {
        EXPECT_FALSE(a.robot(1).sc->executeStatement(code)) << code;
        EXPECT_NE(a.robot(1).sc->error().description.find("too large or too deeply nested"), std::string::npos)
            << a.robot(1).sc->error().description;
    }
    // A handler's result past the limits fails the handler: the request
    // answers Empty.
    a.exec(1, "function HandleRequest(id, p) { var l = []; l.push(l); return l; }");
    EXPECT_EQ(a.eval(0, "IsEmpty(Request(1, 0))"), Value::boolean(true));
    EXPECT_EQ(a.eval(0, "Request(1, Array(1, 2)) & \"\""), Value::text(""));
}

TEST_F(BothLanguages, RequestStatusTextsCostNothing) {
    a.robot(1).stall = 3;
    EXPECT_EQ(a.eval(0, "Request(1, 0)").s, "STALLED 3");
    EXPECT_EQ(a.eval(0, "Request(2, 0)").s, "INVALID");
    EXPECT_EQ(a.eval(0, "Request(-1, 0)").s, "INVALID");
    a.robot(1).stall = 0;
    a.robot(1).dead = true;
    EXPECT_EQ(a.eval(0, "Request(1, 0)").s, "DEAD");
    a.w.ruleNoComm = true;
    EXPECT_EQ(a.eval(1, "Request(0, 0)").s, "NOCOMM");
    EXPECT_DOUBLE_EQ(a.robot(0).energy, 1000);
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 1000);
}

TEST_F(BothLanguages, ARequestWithoutHandlerAnswersEmptyAndCostsOne) {
    EXPECT_TRUE(a.eval(0, "IsEmpty(Request(1, 5))").toBool());
    EXPECT_TRUE(a.eval(1, "Request(0, 5) === undefined").toBool());
    EXPECT_DOUBLE_EQ(a.robot(0).energy, 999);
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 999);
}

TEST_F(BothLanguages, RequestsThatAnswerEachOtherForeverAreCutOff) {
    a.exec(0, "Function HandleRequest(id, p)\nHandleRequest = Request(1, p + 1)\nEnd Function");
    a.exec(1, "function HandleRequest(id, p) { return Request(0, p + 1); }");
    Value v = a.eval(0, "Request(1, 0)");
    EXPECT_TRUE(v.isEmpty());
    EXPECT_LT(a.robot(0).energy, 1000 - 10);  // each level cost its sender 1
    EXPECT_EQ(a.w.requestDepth, 0);
}

TEST_F(BothLanguages, TransferEnergyAndIsFriend) {
    a.robot(0).energy = 60;
    a.exec(0, "TransferEnergy 1, 100");
    EXPECT_DOUBLE_EQ(a.robot(0).energy, 0);
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 1048);
    a.exec(1, "TransferEnergy(1, 10); TransferEnergy(-1, 10); TransferEnergy(2, 10);");
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 1048);

    EXPECT_FALSE(a.eval(0, "isFriend(0)").toBool());  // no team, no friends
    a.w.teamOf[0] = a.w.teamOf[1] = 2;
    EXPECT_TRUE(a.eval(0, "isFriend(0)").toBool());
    EXPECT_TRUE(a.eval(1, "isFriend(0)").toBool());
    EXPECT_FALSE(a.eval(1, "isFriend(2)").toBool());
}

TEST_F(BothLanguages, TellAudienceSpeaksOncePerGameAndCutsAt256) {
    a.exec(0, "name = \"Talker\"");
    a.exec(0, "TellAudience String(300, \"x\")");
    a.exec(0, "TellAudience \"again\"");
    ASSERT_EQ(a.platform.log.size(), 1u);
    EXPECT_EQ(a.platform.log[0], "Talker.0 says, \"" + std::string(256, 'x') + "\"");
    // During "end match" (gamesLeft 0) a robot that spoke earlier may speak
    // once more; one that never spoke cannot.
    a.w.gamesLeft = 0;
    a.exec(1, "TellAudience(12.5)");
    EXPECT_EQ(a.platform.log.size(), 1u);
    a.exec(0, "TellAudience 12.5");
    ASSERT_EQ(a.platform.log.size(), 2u);
    EXPECT_EQ(a.platform.log[1], "Talker.0 says, \"12.5\"");
}

// A value that has no text makes TellAudience fail in the program; it says
// nothing and may still speak in this game.
TEST_F(BothLanguages, TellAudienceWithAValueThatHasNoTextFails) {
    a.robot(0).working = a.robot(1).working = false;  // no error reports in the log
    a.exec(0, "Dim arr(2)\nClass Box\nEnd Class\nDim bx: Set bx = New Box");
    for (const char* code : {"TellAudience arr", "TellAudience bx", "TellAudience Null", "TellAudience Nothing"}) {
        EXPECT_FALSE(a.robot(0).sc->executeStatement(code)) << code;
        a.robot(0).sc->clearError();
    }
    for (const char* code : {"TellAudience([1, 2])", "TellAudience(null)", "TellAudience()"}) {
        EXPECT_FALSE(a.robot(1).sc->executeStatement(code)) << code;
        a.robot(1).sc->clearError();
    }
    EXPECT_TRUE(a.platform.log.empty()) << a.platform.log[0];
    a.exec(0, "On Error Resume Next\nTellAudience arr\nn = Err.Number\nOn Error GoTo 0\nTellAudience \"err \" & n");
    ASSERT_EQ(a.platform.log.size(), 1u);
    EXPECT_NE(a.platform.log[0], "Robot.0 says, \"err 0\"");
}

// Arrays and objects are neither numbers nor text: a member that wants one
// fails on them instead of taking them as 0.
TEST_F(BothLanguages, ArraysAreNoNumbersForMembers) {
    a.robot(0).working = a.robot(1).working = false;
    a.exec(0, "Dim arr(1)\nClass Box\nEnd Class");
    for (const char* code : {"fire arr, 5", "TransferEnergy arr, 10", "desiredspeed = arr", "stall arr",
                             "fire New Box, 1", "x = isFriend(arr)", "writefile \"n\", arr"}) {
        EXPECT_FALSE(a.robot(0).sc->executeStatement(code)) << code;
        a.robot(0).sc->clearError();
    }
    a.exec(1, "desiredspeed = 4;");
    for (const char* code : {"fire([5], 5)", "TransferEnergy([0], 10)", "desiredspeed = [7]", "name = ['x']"}) {
        EXPECT_FALSE(a.robot(1).sc->executeStatement(code)) << code;
        a.robot(1).sc->clearError();
    }
    EXPECT_EQ(a.w.missileCount, 0);
    EXPECT_DOUBLE_EQ(a.robot(0).energy, 1000);
    EXPECT_EQ(a.rba(1).desiredspeed, 4);
    EXPECT_EQ(a.robot(0).stall, 0);
}

// A required argument left out fails in both languages, and the action is
// not taken.
TEST_F(BothLanguages, MissingArgumentsFailInBothLanguages) {
    a.robot(0).working = a.robot(1).working = false;  // keep the errors for a look
    a.exec(0, "Function HandleRequest(id, p)\n HandleRequest = \"answered\"\nEnd Function");
    for (const char* code : {"fire", "fire 5", "Request", "Request 0", "TransferEnergy 0", "stall"}) {
        EXPECT_FALSE(a.robot(0).sc->executeStatement(code)) << code;
        EXPECT_EQ(a.robot(0).sc->error().number, 450) << code;
        a.robot(0).sc->clearError();
    }
    for (const char* code : {"fire()", "fire(5)", "Request()", "Request(0)", "TransferEnergy(0)", "stall()"}) {
        EXPECT_FALSE(a.robot(1).sc->executeStatement(code)) << code;
        EXPECT_NE(a.robot(1).sc->error().description.find("Wrong number of arguments"), std::string::npos)
            << code << ": " << a.robot(1).sc->error().description;
        a.robot(1).sc->clearError();
    }
    EXPECT_EQ(a.w.missileCount, 0);
    EXPECT_DOUBLE_EQ(a.robot(0).energy, 1000);
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 1000);
    EXPECT_EQ(a.robot(1).stall, 0);
}

TEST_F(BothLanguages, DebugprintGoesToThePlatformUnlessMinimised) {
    a.exec(1, "debugprint('here')");
    ASSERT_EQ(a.platform.statuses.size(), 1u);
    EXPECT_EQ(a.platform.statuses[0], "Robot #1: \r\nhere");
    EXPECT_EQ(a.platform.pauses, 1);
    a.platform.isMinimised = true;
    a.exec(0, "debugprint \"there\"");
    EXPECT_EQ(a.platform.statuses.size(), 1u);
}

TEST_F(BothLanguages, ExecAndEvalRunInTheRobotsOwnHost) {
    a.exec(0, "exec \"memo = 41\"");
    EXPECT_EQ(a.eval(0, "eval(\"memo + 1\")").toInt32(), 42);
    a.exec(1, "exec('memo = 9')");
    EXPECT_EQ(a.eval(1, "eval('memo * 2')").toInt32(), 18);
    // A failing eval answers empty; the host's error report still applies once.
    EXPECT_TRUE(a.eval(0, "IsEmpty(eval(\"1 +\"))").toBool());
    EXPECT_EQ(a.platform.log.size(), 1u);
}

TEST_F(BothLanguages, AngleOfAndLengthOf) {
    struct Case {
        double x, y, angle;
    } cases[] = {{0, -10, 0}, {10, 0, 90}, {0, 10, 180}, {-10, -10, 315}, {0, 0, 270}, {-3, 0, 270}};
    for (const Case& c : cases) {
        const std::string args = std::to_string(c.x) + ", " + std::to_string(c.y);
        EXPECT_DOUBLE_EQ(a.eval(0, "AngleOf(" + args + ")").toDouble(), c.angle) << args;
        EXPECT_DOUBLE_EQ(a.eval(1, "AngleOf(" + args + ")").toDouble(), c.angle) << args;
    }
    EXPECT_DOUBLE_EQ(a.eval(0, "LengthOf(3, 4)").toDouble(), 5);
    EXPECT_DOUBLE_EQ(a.eval(1, "LengthOf(-3, 4)").toDouble(), 5);
}

TEST_F(BothLanguages, StallIsSetUnchecked) {
    a.exec(0, "stall 3");
    a.exec(1, "stall(-4)");
    EXPECT_EQ(a.robot(0).stall, 3);
    EXPECT_EQ(a.robot(1).stall, -4);
}

TEST_F(BothLanguages, RobotFilesStayInTheFolderWithTheirSuffix) {
    a.exec(0, "writefile \"memo\", \"abc\"");
    EXPECT_EQ(a.eval(1, "getfile('memo')").s, "abc\r\n");
    a.exec(1, "appendfile('memo', 'def')");
    EXPECT_EQ(a.eval(0, "getfile(\"memo\")").s, "abc\r\ndef\r\n");
    EXPECT_TRUE(std::filesystem::exists(a.file("memo.rbf")));
    EXPECT_EQ(a.eval(0, "getfile(\"never\")").s, "");
    for (const char* bad : {"my.data", "../x", "c:x", "sub/x", "sub\\\\x"}) {
        a.exec(1, std::string("writefile('") + bad + "', 'no')");
        EXPECT_EQ(a.eval(1, std::string("getfile('") + bad + "')").s, "") << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(a.folder.parent_path() / "x.rbf"));
    a.exec(0, "writefile \"\", \"empty name\"");
    EXPECT_EQ(a.eval(0, "getfile(\"\")").s, "empty name\r\n");
}

TEST_F(BothLanguages, FileRestrictHoldsWritesUntilTheLastDeath) {
    a.w.ruleFileRestrict = true;
    a.w.gamesLeft = 3;
    a.exec(0, "writefile \"held\", \"x\"");
    EXPECT_FALSE(std::filesystem::exists(a.file("held.rbf")));
    a.robot(0).dead = true;  // dead, but not in the last game
    a.exec(0, "writefile \"held\", \"x\"");
    EXPECT_FALSE(std::filesystem::exists(a.file("held.rbf")));
    a.w.gamesLeft = 1;
    a.exec(0, "writefile \"held\", \"x\"");
    EXPECT_TRUE(std::filesystem::exists(a.file("held.rbf")));
}

// A JScript program reads its members at the moment it reads them: after its
// own actions, after a request that ran another program which changed it,
// and after the game changed the robot between two runs. Each case is one
// run of the program; it returns what it read after the action.
TEST_F(BothLanguages, JScriptReadsFollowTheRobotWithinOneRun) {
    a.exec(0, "Function HandleRequest(id, p)\n TransferEnergy id, 40\n HandleRequest = energy\nEnd Function");
    struct Case {
        const char* code;  // sets `after` to what it read
        double energy;     // the robot's energy when it ends
    } cases[] = {
        {"before = energy; fire(10, 0); after = energy;", 990},
        {"before = energy; TransferEnergy(0, 100); after = energy;", 900},
        // The other robot's HandleRequest sends this one 40, of which 32
        // arrive; asking costs 1.
        {"before = energy; Request(0, 'x'); after = energy;", 1031},
        {"before = energy; eval('TransferEnergy(0, 25)'); after = energy;", 975},
    };
    for (const Case& c : cases) {
        a.robot(1).energy = 1000;
        a.robot(1).gunheat = 0;
        a.exec(1, std::string("var before, after; ") + c.code);
        EXPECT_DOUBLE_EQ(a.eval(1, "before").toDouble(), 1000) << c.code;
        EXPECT_DOUBLE_EQ(a.eval(1, "after").toDouble(), c.energy) << c.code;
        EXPECT_DOUBLE_EQ(a.robot(1).energy, c.energy) << c.code;
    }
    // After firing, the gun's heat is there to read at once.
    const double heated = a.eval(1, "(function () { var h = gunheat; fire(5, 0); return gunheat - h; })()").toDouble();
    EXPECT_GT(a.robot(1).gunheat, 0);
    EXPECT_DOUBLE_EQ(heated, a.robot(1).gunheat);
    // Between runs, whatever the game changed.
    for (double e : {700.5, 12.0, 999.0}) {
        a.robot(1).energy = e;
        EXPECT_DOUBLE_EQ(a.eval(1, "energy").toDouble(), e);
        EXPECT_DOUBLE_EQ(a.eval(1, "rba.energy").toDouble(), e);
    }
}

// A written setting reads back as it was stored (a rounded whole number)
// in the same run, through either name.
TEST_F(BothLanguages, JScriptSettingsReadBackAsStoredInTheSameRun) {
    struct Case {
        const char* code;
        int32_t stored;
    } cases[] = {
        {"desiredspeed = 5.5; desiredspeed", 6},   {"desiredspeed = 4.5; desiredspeed", 4},
        {"desiredspeed = -7.5; rba.desiredspeed", -8}, {"rba.desiredspeed = '12'; desiredspeed", 12},
        {"desiredspeed = 3; desiredspeed = desiredspeed * 2.25; desiredspeed", 7},
        {"desiredspeed = true; desiredspeed", -1},  // true is -1, as in VBScript
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.eval(1, c.code), Value::integer(c.stored)) << c.code;
        EXPECT_EQ(a.rba(1).desiredspeed, c.stored) << c.code;
    }
    a.exec(1, "name = 'Bot'");
    EXPECT_EQ(a.eval(1, "name = 'Next'; name").s, "Next.1");
}

// Writing a sensor fails with the same error as ever and changes nothing;
// the program can catch it and go on.
TEST_F(BothLanguages, JScriptWritingASensorFails) {
    a.robot(1).working = false;  // keep the error for a look
    for (const char* member : {"energy", "dtcx", "flags", "rba.XPos", "turncount"}) {
        EXPECT_FALSE(a.robot(1).sc->executeStatement(std::string(member) + " = 5;")) << member;
        EXPECT_NE(a.robot(1).sc->error().description.find("Object doesn't support this property or method"),
                  std::string::npos)
            << member << ": " << a.robot(1).sc->error().description;
        a.robot(1).sc->clearError();
    }
    EXPECT_DOUBLE_EQ(a.robot(1).energy, 1000);
    EXPECT_DOUBLE_EQ(a.eval(1, "energy").toDouble(), 1000);
    EXPECT_EQ(a.eval(1, "var caught = ''; try { energy = 1; } catch (e) { caught = e.name; } caught + energy").s,
              "TypeError1000");
}

// The flags of a turn are worked out when the program first reads them, not
// before: reading other members does not fix them, and once read they hold
// for the rest of the turn.
TEST_F(BothLanguages, JScriptFlagsAreWorkedOutAtTheirFirstRead) {
    Robot& r = a.robot(1);
    a.w.turnCounter = 7;
    r.dtcrobot = r.cldrobot = r.cldmissile = false;
    EXPECT_DOUBLE_EQ(a.eval(1, "energy + dtcx + speed").toDouble(), 1000 + r.dtcx + r.speed);
    EXPECT_NE(a.rba(1).flagsTurn, 7);
    r.cldmissile = true;
    EXPECT_EQ(a.eval(1, "flags").toInt32(), 4);
    EXPECT_EQ(a.rba(1).flagsTurn, 7);
    r.dtcrobot = true;
    EXPECT_EQ(a.eval(1, "flags").toInt32(), 4);
    a.w.turnCounter = 8;
    EXPECT_EQ(a.eval(1, "flags").toInt32(), 5);
}
