// A robot's program loaded again from its file in the middle of a match, and
// programs checked without running them.
#include <gtest/gtest.h>

#include <fstream>

#include "program_arena.h"
#include "scripting/loading.h"
#include "scripting/programs/program_check.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Reloading : ::testing::Test {
    ProgramArena a;
    std::string vb = a.file("v.vbr"), js = a.file("j.jsr");

    void SetUp() override {
        write(vb, "Dim kept\nkept = 1\nname = \"first\"\nSub Core\nEnd Sub\n");
        write(js, "var kept = 1; name = 'js';\nfunction Core() {}\n");
        ASSERT_TRUE(addRobotFromFile(a.w, vb));
        ASSERT_TRUE(addRobotFromFile(a.w, js));
        ASSERT_TRUE(addRobotFromFile(a.w, vb));
    }
};

}  // namespace

TEST_F(Reloading, BetweenGamesTheNewProgramStartsOverAndTheStandingStays) {
    a.exec(0, "kept = 41");
    a.robot(0).score = 7;
    write(vb, "Dim kept, other\nname = \"second\"\nother = 2\nSub Core\nEnd Sub\n");
    std::string problem;
    ASSERT_EQ(reloadRobotFromFile(a.w, 0, problem), Reload::done) << problem;
    EXPECT_EQ(a.robot(0).name(), "second.0");
    EXPECT_TRUE(a.eval(0, "IsEmpty(kept)").toBool()) << "globals start over";
    EXPECT_EQ(a.eval(0, "other").toInt32(), 2);
    EXPECT_EQ(a.robot(0).score, 7);
    EXPECT_EQ(a.robot(0).Index, 0);
    EXPECT_EQ(a.w.robotCount, 3) << "the roster does not grow";
    // The other robot of the same file keeps the program it had.
    EXPECT_EQ(a.robot(2).name(), "first.2");
    // The members still reach this robot: rba is the new interface.
    a.exec(0, "bodycolor = 255");
    EXPECT_EQ(a.rba(0).bodycolor, 255);
}

TEST_F(Reloading, DuringAGameTheProgramChangesBeforeTheNextGame) {
    a.beginGame();
    write(js, "name = 'again'; function Core() {}\n");
    std::string problem;
    EXPECT_EQ(reloadRobotFromFile(a.w, 1, problem), Reload::atNextGame);
    EXPECT_EQ(reloadRobotFromFile(a.w, 1, problem), Reload::atNextGame);  // asked twice: once
    EXPECT_EQ(a.robot(1).name(), "js.1") << "the running game keeps its program";
    EXPECT_EQ(a.w.pendingReloads, std::vector<int>{1});
    a.w.inGame = false;
    applyPendingReloads(a.w);
    EXPECT_EQ(a.robot(1).name(), "again.1");
    EXPECT_TRUE(a.w.pendingReloads.empty());
}

TEST_F(Reloading, WhatCannotBeReloadedSaysWhy) {
    std::string problem;
    EXPECT_EQ(reloadRobotFromFile(a.w, 5, problem), Reload::failed);
    EXPECT_EQ(problem, "No robot of the match plays from that file");

    std::filesystem::remove(js);
    EXPECT_EQ(reloadRobotFromFile(a.w, 1, problem), Reload::failed);
    EXPECT_NE(problem.find("No such robot file"), std::string::npos) << problem;
    EXPECT_EQ(a.robot(1).name(), "js.1") << "the old program stays when the file is gone";
    EXPECT_TRUE(a.robot(1).working);

    // A new program that does not compile: the robot sits out, as at loading.
    write(vb, "Sub Core\nIf\nEnd Sub\n");
    a.platform.boxes.clear();
    EXPECT_EQ(reloadRobotFromFile(a.w, 0, problem), Reload::failed);
    EXPECT_EQ(problem, "The new program of robot #0 did not load");
    EXPECT_FALSE(a.robot(0).working);
    ASSERT_EQ(a.platform.boxes.size(), 1u);
    EXPECT_EQ(a.platform.boxes[0].title, "Robot Load Error");
}

TEST(ProgramCheck, CompilesWithoutRunningAndFindsTheFirstErrorsLine) {
    struct Case {
        const char* text;
        bool jscript;
        int line;  // 0: compiles
    } cases[] = {
        {"Sub Core\nEnd Sub\n", false, 0},
        {"Dim a\n\nSub Core\n  If a Then\nEnd Sub\n", false, 5},
        {"Sub Core\n  x = (1 +\nEnd Sub\n", false, 2},
        {"If 1 Then\n  x = 2\nEndIf\n", false, 0},  // the "endif" loading takes
        {"Option Explicit\nSub Core\n  undeclared = 1\nEnd Sub\n", false, 0},  // a run-time error
        // Top-level code that would never end if it ran.
        {"Do\nLoop\nSub Core\nEnd Sub\n", false, 0},
        {"while (true) {}\nfunction Core() {}\n", true, 0},
        {"function Core() {\n  var x = ;\n}\n", true, 2},
        {"\n\nfunction Core() {\n", true, 3},
    };
    for (const Case& c : cases) {
        const ScriptError e = checkProgram(c.text, *languageNamed(c.jscript ? "JScript" : "VBScript"));
        EXPECT_EQ(e.any(), c.line != 0) << c.text << ": " << e.description;
        if (c.line) {
            EXPECT_EQ(e.line, c.line) << c.text << ": " << e.description;
        }
    }
}
