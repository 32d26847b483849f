// A failed exec or eval under On Error Resume Next is handled by the program
// itself and does not use up the robot's one logged run-time error.
#include <gtest/gtest.h>

#include "program_arena.h"

namespace gorvik::test {
namespace {

TEST(EvalErrors, AFailedEvalUnderResumeNextIsNotTheRobotsError) {
    ProgramArena a;
    a.load("Sub Core()\n On Error Resume Next\n x = eval(\"1 / 0\")\n exec \"y = 1 / 0\"\nEnd Sub\n"
           "Sub Dead()\n z = 1 / 0\nEnd Sub\n", "vbr");
    Value v;
    EXPECT_TRUE(a.robot(0).sc->run("Core", {}, v)) << a.robot(0).sc->error().description;
    EXPECT_TRUE(a.platform.log.empty()) << a.platform.log[0];
    EXPECT_TRUE(a.robot(0).working);
    // A real error afterwards is still logged.
    EXPECT_FALSE(a.robot(0).sc->run("Dead", {}, v));
    ASSERT_EQ(a.platform.log.size(), 1u);
    EXPECT_NE(a.platform.log[0].find("Error in robot #0"), std::string::npos);
}

TEST(EvalErrors, AFailedEvalWithoutResumeNextIsLoggedAsBefore) {
    ProgramArena a;
    a.load("Sub Core()\n x = eval(\"1 / 0\")\nEnd Sub\n", "vbr");
    Value v;
    a.robot(0).sc->run("Core", {}, v);
    ASSERT_EQ(a.platform.log.size(), 1u);
    EXPECT_FALSE(a.robot(0).working);
}

}  // namespace
}  // namespace gorvik::test
