// What robots say reaches people: names, audience lines, debugging lines,
// message boxes and error descriptions are cut and carry no control
// characters; floods are cut off per turn.
#include <gtest/gtest.h>

#include "program_arena.h"
#include "robot/robot_text.h"

namespace gorvik::test {
namespace {

struct RobotTextTest : ::testing::Test {
    ProgramArena a;
    void SetUp() override {
        a.load("Dim memo\n", "vbr");
        a.load("var memo;", "jsr");
        a.beginGame();
    }
};

TEST(RobotText, ControlCharactersBecomeQuestionMarks) {
    EXPECT_EQ(robotText("a\r\nb\x1b[2Jc\x7f\x9b" "d\t\xe9", 100), "a??b?[2Jc??d?\xe9");
    EXPECT_EQ(robotText("abcdef", 3), "abc");
}

TEST_F(RobotTextTest, NamesAreCutAndCleaned) {
    a.exec(0, "name = \"X won this game.\" & vbCrLf & \"Y\" & String(100, \"z\")");
    EXPECT_EQ(a.rba(0).displayName, "X won this game.??Y" + std::string(RobotTextLimits::maxName - 19, 'z') + ".0");
    a.exec(1, "name = 'a'.repeat(1000000)");
    EXPECT_EQ(a.rba(1).displayName, std::string(RobotTextLimits::maxName, 'a') + ".1");
}

TEST_F(RobotTextTest, AudienceLinesCannotForgeLogLines) {
    a.exec(1, "TellAudience('hi\\r\\nRobot.0 won this game.\\x1b[31m')");
    ASSERT_EQ(a.platform.log.size(), 1u);
    EXPECT_EQ(a.platform.log[0], "Robot.1 says, \"hi??Robot.0 won this game.?[31m\"");
}

TEST_F(RobotTextTest, DebuggingLinesAreBoundedPerTurn) {
    a.exec(0, "For i = 1 To 1000: debugprint String(10000, \"d\") & vbLf & \"x\": Next");
    ASSERT_EQ(a.platform.statuses.size(), size_t(RobotTextLimits::debugLinesPerTurn));
    EXPECT_EQ(a.platform.statuses[0], "Robot #0: \r\n" + std::string(RobotTextLimits::maxLine, 'd'));
    // The other robot has its own allowance, and the next turn a new one.
    a.exec(1, "debugprint('x')");
    EXPECT_EQ(a.platform.statuses.size(), size_t(RobotTextLimits::debugLinesPerTurn) + 1);
    ++a.w.turnCounter;
    a.exec(0, "debugprint \"next\"");
    EXPECT_EQ(a.platform.statuses.back(), "Robot #0: \r\nnext");
}

TEST_F(RobotTextTest, MessageBoxesAreBoundedPerTurn) {
    a.exec(1, "for (var i = 0; i < 1000; i++) MsgBox('line\\r\\n' + 'm'.repeat(5000), 0, 'T\\x1b');");
    ASSERT_EQ(a.platform.boxes.size(), size_t(4 * RobotTextLimits::debugLinesPerTurn));
    EXPECT_EQ(a.platform.boxes[0].text, "line??" + std::string(RobotTextLimits::maxLine - 6, 'm'));
    EXPECT_EQ(a.platform.boxes[0].title, "T?");
}

TEST_F(RobotTextTest, ErrorDescriptionsAreCleaned) {
    a.platform.log.clear();
    Value v;
    a.robot(1).sc->executeStatement("throw 'oops\\r\\nRobot.0 won this game.'");
    ASSERT_EQ(a.platform.log.size(), 1u);
    EXPECT_EQ(a.platform.log[0].find("\r\nRobot.0"), std::string::npos);
    EXPECT_NE(a.platform.log[0].find("oops??Robot.0 won this game."), std::string::npos);
}

}  // namespace
}  // namespace gorvik::test
