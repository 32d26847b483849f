// MsgBox and alert reach the game's message box.
#include "jscript/host_fixture.h"

namespace gorvik::test {
namespace {

using MessageBoxTest = JScriptHostTest;

TEST_F(MessageBoxTest, ProgramMessageBoxesReachTheGame) {
    struct Shown { std::string text, title; int buttons; };
    std::vector<Shown> shown;
    ScriptEnv env;
    env.messageBox = [&](const std::string& text, const std::string& title, int buttons) {
        shown.push_back({text, title, buttons});
        return 6;
    };
    host.setEnv(env);
    EXPECT_EQ(evalOk("MsgBox('Fire?', 4, 'Rover')"), Value::integer(6));
    EXPECT_EQ(evalOk("alert(1.5)"), Value::integer(6));
    EXPECT_EQ(evalOk("MsgBox('caf\\u00e9')"), Value::integer(6));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Fire?");
    EXPECT_EQ(shown[0].title, "Rover");
    EXPECT_EQ(shown[0].buttons, 4);
    EXPECT_EQ(shown[1].text, "1.5");
    EXPECT_EQ(shown[1].title, "");
    EXPECT_EQ(shown[1].buttons, 0);
    EXPECT_EQ(shown[2].text, "caf\xe9");
}

TEST_F(MessageBoxTest, WithoutAMessageBoxOkIsAssumed) {
    EXPECT_EQ(evalOk("MsgBox('hello', 1)"), Value::integer(1));
}

// No extension is installed: nothing outside the language and the robot.
TEST_F(MessageBoxTest, ProgramSeesNoConsoleOrHostObjects) {
    EXPECT_EQ(evalOk("typeof console + typeof print + typeof qsTr + typeof Qt + typeof require"),
              Value::text("undefinedundefinedundefinedundefinedundefined"));
}

}  // namespace
}  // namespace gorvik::test
