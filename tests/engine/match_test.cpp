// The match, game and turn loop: start, end-of-game rules, turn order,
// results and how robots join the roster.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/match.h"
#include "engine/match_log.h"
#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

struct MatchLoop : ::testing::Test {
    Arena a;
    TempFolder dir;
    void SetUp() override { a.w.folder = dir.str(); }
    std::string file(const std::string& name) { return readWholeFile(dir.file(name)); }
    // A robot program file in the test folder.
    std::string program(const std::string& name, const std::string& text = "Sub Core\nEnd Sub\n") {
        std::ofstream(dir.file(name), std::ios::binary) << text;
        return dir.file(name);
    }
};

}  // namespace

TEST_F(MatchLoop, StartWithoutRobotsOrDuringAMatchIsRefused) {
    startMatch(a.w);
    ASSERT_EQ(a.platform.boxes.size(), 1u);
    EXPECT_EQ(a.platform.boxes[0].text, "You must first load robots into the match");
    a.add();
    a.w.gamesLeft = 2;
    startMatch(a.w);
    ASSERT_EQ(a.platform.boxes.size(), 2u);
    EXPECT_EQ(a.platform.boxes[1].text, "The match has already started");
    EXPECT_EQ(a.w.robotCount, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("gorvik.log")));
}

TEST_F(MatchLoop, StartWhileTheMatchIsClosingIsRefused) {
    // After the last game the match still logs (and yields to the event
    // queue once per audience client) before its results are written: a start
    // request served there must not run a second match inside the first.
    a.add("A");
    a.add("B");
    a.w.gameCount = 1;
    a.w.logMatch = true;
    a.w.broadcastLog = true;
    a.w.socketInUse[0] = true;
    a.onCore(1, [&](RobotInterface& in) {
        if (a.w.turnCounter == 3) in.robot->energy = -1;
    });
    int nested = 0;
    a.platform.onYield = [&] {
        if (a.w.gamesLeft <= 0 && a.w.robotCount > 0 && nested++ == 0) startMatch(a.w);
    };
    startMatch(a.w);
    ASSERT_GT(nested, 0);
    ASSERT_EQ(a.platform.boxes.size(), 1u);
    EXPECT_EQ(a.platform.boxes[0].text, "The match has already started");
    EXPECT_EQ(std::count(a.platform.log.begin(), a.platform.log.end(), "That's all. Nothing left to see here."), 1);
    EXPECT_EQ(std::count(a.platform.log.begin(), a.platform.log.end(), "1 games remaining"), 1);
    EXPECT_EQ(a.w.robotCount, 0);
}

TEST_F(MatchLoop, NoGamesGiveAnEmptyResult) {
    a.add("A");
    a.w.gameCount = 0;
    a.w.logMatch = true;
    startMatch(a.w);
    EXPECT_EQ(file("gorvik.log"), "Match log\r\nThat's all. Nothing left to see here.\r\n");
    EXPECT_EQ(file("results.txt"), "\r\n");
    EXPECT_EQ(a.w.robotCount, 0);
    EXPECT_EQ(a.platform.commandText, "");
}

TEST_F(MatchLoop, LogFileStartsAnewWhetherOrNotLoggingIsOn) {
    std::ofstream(dir.file("gorvik.log")) << "old stuff\n";
    a.add("A");
    a.w.gameCount = 0;
    startMatch(a.w);
    EXPECT_EQ(file("gorvik.log"), "Match log\r\n");
}

TEST_F(MatchLoop, SingleRobotIsRemovedByTheTurnLimit) {
    a.add("Lonely");
    a.w.gameCount = 1;
    a.w.logMatch = true;
    startMatch(a.w);
    EXPECT_EQ(a.platform.log,
              (std::vector<std::string>{"1 games remaining", "Game too long. Removing weakest bot.",
                                        "Lonely.0 vanished.", "Lonely.0 won this game.",
                                        "Results thus far:\r\nLonely.0 -> 0\r\n",
                                        "That's all. Nothing left to see here."}));
    EXPECT_EQ(a.w.turnCounter, 5001);
    EXPECT_EQ(file("results.txt"), "Lonely.0 -> 0\r\n\r\n");
    EXPECT_EQ(file("gorvik.log"),
              "Match log\r\n1 games remaining\r\nGame too long. Removing weakest bot.\r\nLonely.0 vanished.\r\n"
              "Lonely.0 won this game.\r\nResults thus far:\r\nLonely.0 -> 0\r\n\r\n"
              "That's all. Nothing left to see here.\r\n");
    EXPECT_EQ(a.platform.commandText, "Lonely.0 -> 0\r\n");
    EXPECT_EQ(a.platform.statuses.front(), "1 game left");
    EXPECT_EQ(a.platform.statuses.back(), "");
}

TEST_F(MatchLoop, TurnLimitGrowsByAShrinkingStep) {
    a.add("A");
    a.add("B");
    a.beginGame();
    a.w.turnLimit = a.w.turnLimitStep = 5000;
    const int32_t expected[] = {5000, 7750, 9375, 10437, 11218, 11858, 12428, 12963, 13481,
                                13990, 14494, 14996, 15497, 15997, 16497, 16997};
    std::vector<int32_t> fired;
    a.w.turnCounter = 4999;
    while (fired.size() < std::size(expected)) {
        const int32_t limit = a.w.turnLimit;
        const int32_t before = a.w.turnCounter;
        runTurn(a.w);
        if (a.w.turnLimit != limit) {
            fired.push_back(before);
            // Keep the game going (beginGame leaves the limit alone).
            a.beginGame();
            a.w.turnCounter = before + 1;
        }
        if (a.w.turnCounter > 20000) break;
    }
    EXPECT_EQ(fired, std::vector<int32_t>(std::begin(expected), std::end(expected)));
}

TEST_F(MatchLoop, TurnLimitWithTheGameAlreadyDecided) {
    a.add("A");
    a.add("B");
    a.beginGame();
    a.robot(0).energy = 0;
    a.w.turnCounter = a.w.turnLimit;  // this turn passes the limit
    runTurn(a.w);                     // A dies, then B is the last one alive at its turn
    EXPECT_EQ(a.w.robotsLeft, 0);
    // The limit finds nobody to remove.
    EXPECT_EQ(a.platform.log,
              (std::vector<std::string>{"B.1 won this game.", "Game too long. Removing weakest bot."}));
}

TEST_F(MatchLoop, CheckTeamsEndsTheGameWhenOneTeamIsLeft) {
    a.add("W0", 0);
    a.add("S0", 0);
    a.add("T1", 1);
    a.beginGame();
    a.robot(0).shields = 500;
    checkTeams(a.w);
    EXPECT_EQ(a.w.robotsLeft, 3);
    a.robot(2).kill();
    EXPECT_EQ(a.w.robotsLeft, 2);
    checkTeams(a.w);
    EXPECT_EQ(a.w.robotsLeft, 0);
    EXPECT_EQ(a.platform.log, (std::vector<std::string>{"W0.0 vanished.", "S0.1 vanished.", "S0.1 won this game."}));
    EXPECT_EQ(a.robot(0).score, 2);
    EXPECT_EQ(a.robot(1).score, 4);
}

TEST_F(MatchLoop, CheckTeamsLeavesGamesWithTeamlessRobots) {
    struct Case {
        std::vector<int> teams;
        bool ends;
    } cases[] = {{{0, 0, -1}, false}, {{-1, -1}, false}, {{1, 2}, false}, {{1, 1}, true}, {{0, 0, 0}, true},
                 {{2, 1, 2}, false}, {{5}, false}};
    for (const auto& c : cases) {
        Arena b;
        for (int t : c.teams) b.add("R", t);
        b.beginGame();
        checkTeams(b.w);
        EXPECT_EQ(b.w.robotsLeft == 0, c.ends) << c.teams.size();
    }
}

TEST_F(MatchLoop, RemoveWeakestTakesTheLowestShieldsPlusEnergy) {
    for (int i = 0; i < 4; ++i) a.add("R" + std::to_string(i));
    a.beginGame();
    a.robot(0).energy = 300;
    a.robot(2).energy = 299.5;  // the random fraction decides only within 1
    a.robot(3).energy = 10;
    a.robot(3).dead = true;
    removeWeakest(a.w);
    EXPECT_EQ(a.platform.log.back(), "R2.2 vanished.");
    EXPECT_TRUE(a.robot(2).dead);
    a.robot(0).energy = 5000;
    a.robot(1).energy = 5000.2;
    // Ties within the random fraction: either may go, but only one.
    removeWeakest(a.w);
    EXPECT_EQ(a.robot(0).dead + a.robot(1).dead, 1);
    // Nobody alive: nothing happens.
    for (int i = 0; i < 4; ++i) a.robot(i).dead = true;
    const size_t lines = a.platform.log.size();
    removeWeakest(a.w);
    EXPECT_EQ(a.platform.log.size(), lines);
}

TEST_F(MatchLoop, ARobotIsKilledOnceWhenAnEndComesDuringItsLogLine) {
    // Log lines sent to the audience yield to the event queue, where an
    // "end match" command removes robots too: the robot being removed (or
    // dying with the last words of the game) must not die a second time.
    for (int i = 0; i < 3; ++i) a.add("R" + std::to_string(i));
    a.beginGame();
    for (int i = 0; i < 3; ++i) a.robot(i).energy = 100.0 * (i + 1);
    a.w.broadcastLog = true;
    a.w.socketInUse[0] = true;
    int nested = 0;
    a.platform.onYield = [&] {
        if (nested++ == 0) removeWeakest(a.w);
    };
    removeWeakest(a.w);
    removeWeakest(a.w);
    removeWeakest(a.w);
    EXPECT_EQ(a.w.robotsLeft, 0);
    int deadCount = 0, scores = 0;
    for (int i = 0; i < 3; ++i) {
        deadCount += a.robot(i).dead;
        scores += a.robot(i).score;
    }
    EXPECT_EQ(deadCount, 3);
    // 3 players: the first to go scores 0, then 2, then 4.
    EXPECT_EQ(scores, 6);
}

TEST_F(MatchLoop, ShuffleNeverPutsTheHighestOfThreeLast) {
    for (int i = 0; i < 3; ++i) a.add();
    a.w.gameRobots = 3;
    a.w.inGame = true;
    std::map<std::vector<int>, int> seen;
    for (int k = 0; k < 4000; ++k) {
        a.platform.clock = k * 0.37;
        shuffleTurnOrder(a.w);
        std::vector<int> order(a.w.turnOrder.begin(), a.w.turnOrder.begin() + 3);
        ASSERT_NE(order[2], 2);
        for (int p = 0; p < 3; ++p) ASSERT_EQ(a.robot(order[p]).TIndex, p);
        ++seen[order];
    }
    ASSERT_EQ(seen.size(), 4u);
    for (auto [order, n] : seen) EXPECT_NEAR(n, 1000, 120);
    EXPECT_TRUE(seen.count({2, 1, 0}) && seen.count({0, 2, 1}) && seen.count({2, 0, 1}) && seen.count({1, 2, 0}));
}

TEST_F(MatchLoop, ShuffleIsAPermutationAndRepeatsForAClock) {
    for (int i = 0; i < 20; ++i) a.add();
    a.w.gameRobots = 20;
    a.w.inGame = true;
    shuffleTurnOrder(a.w);
    std::vector<int> first(a.w.turnOrder.begin(), a.w.turnOrder.begin() + 20);
    std::vector<int> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[i], i);
    EXPECT_DOUBLE_EQ(a.w.randomSeed, 1234.5);
    // Another world, the same clock: the same order.
    Arena b;
    for (int i = 0; i < 20; ++i) b.add();
    b.w.gameRobots = 20;
    b.w.inGame = true;
    shuffleTurnOrder(b.w);
    EXPECT_EQ(std::vector<int>(b.w.turnOrder.begin(), b.w.turnOrder.begin() + 20), first);
    // The seed accumulates: the next shuffle differs.
    shuffleTurnOrder(b.w);
    EXPECT_DOUBLE_EQ(b.w.randomSeed, 2469.0);
}

TEST_F(MatchLoop, ShuffleOfOneRobotDoesNotReseed) {
    a.add();
    a.robot(0).TIndex = 5;
    shuffleTurnOrder(a.w);
    EXPECT_EQ(a.w.turnOrder[0], 0);
    EXPECT_EQ(a.robot(0).TIndex, 0);
    EXPECT_EQ(a.w.randomSeed, 0);
}

TEST(ResultName, DropsLineBreaksAndCutsTo32) {
    EXPECT_EQ(resultName("Spinner"), "Spinner");
    EXPECT_EQ(resultName(std::string(40, 'n')), std::string(32, 'n'));
    EXPECT_EQ(resultName("Two\r\nLines"), "TwoLines");
    EXPECT_EQ(resultName("\r\r\n\n"), "");
    EXPECT_EQ(resultName(std::string(32, 'a') + "\r\n" + "b"), std::string(32, 'a'));
}

TEST_F(MatchLoop, ResultsTextListsEveryRosteredRobot) {
    a.add("Spinner");
    a.add(std::string(40, 'x'));
    a.robot(0).score = 12;
    a.robot(1).score = -3;
    EXPECT_EQ(resultsText(a.w), "Spinner.0 -> 12\r\n" + std::string(32, 'x') + " -> -3\r\n");
}

TEST_F(MatchLoop, AddRobotFromFileChecksThePath) {
    const std::string ok = program("ab.js", "function Core() {}");
    EXPECT_FALSE(addRobotFromFile(a.w, "a.js"));
    EXPECT_EQ(a.w.robotCount, 0);
    ASSERT_TRUE(std::filesystem::exists(ok));
    // Loaded by its relative name "ab.js"? Only the length matters; use the full path.
    EXPECT_TRUE(addRobotFromFile(a.w, ok));
    EXPECT_EQ(a.w.robotCount, 1);
    EXPECT_EQ(a.host(0).code, "function Core() {}");
    EXPECT_EQ(a.host(0).lang, "JScript");
    // Exactly five characters is enough; a missing file gives the empty program.
    EXPECT_TRUE(addRobotFromFile(a.w, "ab.js"));
    EXPECT_EQ(a.w.robotCount, 2);
    EXPECT_EQ(a.host(1).code, "");
    EXPECT_EQ(a.robot(1).Index, 1);
}

TEST_F(MatchLoop, AddRobotFromFileTakesTheExtensionOfTheFileName) {
    struct Case {
        std::string name;
        bool clike;
    } cases[] = {{"r.VBR", false}, {"r.JsR", true}, {"noext", true}, {"x.y/prog", true}, {"t.txt", true}};
    const std::string vb = "Sub Core\nEnd Sub\n";
    for (const auto& c : cases) {
        std::filesystem::create_directories(dir.file("x.y"));
        const std::string path = program(c.name, c.clike ? "function Core() {}" : "x = 1");
        ASSERT_TRUE(addRobotFromFile(a.w, path));
        EXPECT_EQ(a.host(a.w.robotCount - 1).lang, c.clike ? "JScript" : "VBScript") << c.name;
    }
    // The text decides only for other extensions.
    ASSERT_TRUE(addRobotFromFile(a.w, program("s.rba", "sub Core\nEND SUB\n")));
    EXPECT_EQ(a.host(a.w.robotCount - 1).lang, "VBScript");
}

TEST_F(MatchLoop, A102ndRobotIsRefused) {
    const std::string path = program("bot.vbr");
    for (int i = 0; i < tableSize; ++i) ASSERT_TRUE(addRobotFromFile(a.w, path));
    EXPECT_EQ(a.w.robotCount, tableSize);
    EXPECT_TRUE(a.platform.boxes.empty());
    EXPECT_FALSE(addRobotFromFile(a.w, path));
    EXPECT_EQ(a.w.robotCount, tableSize);
    EXPECT_EQ(a.platform.boxes.size(), 1u);
}

TEST_F(MatchLoop, RobotAddedDuringAGameJoinsAtTheNextGame) {
    const std::string path = program("late.vbr");
    a.add("A");
    a.add("B");
    a.w.gameCount = 2;
    int turnsOfLate = 0;
    bool added = false;
    a.onCore(0, [&](RobotInterface&) {
        if (!added && a.w.turnCounter == 3) {
            added = true;
            ASSERT_TRUE(addRobotFromFile(a.w, path));
            a.onCore(2, [&](RobotInterface&) { ++turnsOfLate; });
        }
    });
    a.onCore(1, [&](RobotInterface& in) {
        if (a.w.turnCounter == 10 && a.w.gamesLeft == 2) in.robot->energy = -1;  // end the first game quickly
        if (a.w.gamesLeft == 1 && a.w.turnCounter == 10) in.robot->energy = -1;
    });
    startMatch(a.w);
    EXPECT_TRUE(added);
    EXPECT_GT(turnsOfLate, 0);
    // Results list all three robots.
    EXPECT_NE(file("results.txt").find("Robot.2 -> "), std::string::npos);
}

TEST_F(MatchLoop, ARobotOfTheRunningGameIsNeverReplaced) {
    const std::string path = program("intruder.vbr");
    a.add("A");
    a.add("B");
    a.w.gameCount = 1;
    bool refused = false;
    a.onCore(0, [&](RobotInterface& in) {
        if (a.w.turnCounter == 2 && !refused) {
            a.w.robotCount = 0;  // a new roster started in the middle of the game
            refused = !addRobotFromFile(a.w, path);
            a.w.robotCount = 2;
            in.robot->energy = -1;
        }
    });
    startMatch(a.w);
    EXPECT_TRUE(refused);
    ASSERT_EQ(a.platform.boxes.size(), 1u);
    EXPECT_NE(a.platform.boxes[0].text.find("cannot be replaced"), std::string::npos);
    EXPECT_EQ(a.robot(0).name(), "A.0");  // still the robot that played
}

TEST_F(MatchLoop, FailedLogAndResultsFilesShowAMessageAndTheMatchEnds) {
    a.w.folder = dir.file("no/such/folder");
    a.w.logMatch = true;
    a.add("A");
    a.w.gameCount = 1;
    startMatch(a.w);
    ASSERT_EQ(a.platform.boxes.size(), 2u);
    EXPECT_NE(a.platform.boxes[0].text.find("gorvik.log"), std::string::npos);
    EXPECT_NE(a.platform.boxes[1].text.find("results.txt"), std::string::npos);
    EXPECT_EQ(a.platform.log.back(), "That's all. Nothing left to see here.");
    EXPECT_EQ(a.w.robotCount, 0);
    EXPECT_EQ(a.w.gamesLeft, 0);
}

TEST_F(MatchLoop, NoLogMessageWhenLoggingIsOff) {
    a.w.folder = dir.file("no/such/folder");
    a.add("A");
    a.w.gameCount = 0;
    startMatch(a.w);
    ASSERT_EQ(a.platform.boxes.size(), 1u);  // only the results file
    EXPECT_NE(a.platform.boxes[0].text.find("results.txt"), std::string::npos);
}

TEST_F(MatchLoop, GameSetsUpEveryRobotInTurnOrder) {
    for (int i = 0; i < 5; ++i) a.add();
    std::vector<int> inits;
    std::vector<double> mouse;
    for (int i = 0; i < 5; ++i)
        a.routine(i, "init", [&, i](std::span<const Value>) {
            inits.push_back(i);
            EXPECT_EQ(a.w.robotsLeft, 0);  // set only after every Init
            mouse = {a.w.mouseX, a.w.mouseY};
            return Value();
        });
    a.w.arenaWidth = 1000;
    a.w.arenaHeight = 600;
    a.onCore(0, [&](RobotInterface&) {
        for (int i = 0; i < 5; ++i) a.robot(i).energy = a.w.turnCounter < 3 ? 1000 : -1;
    });
    runGame(a.w);
    EXPECT_EQ(inits, std::vector<int>(a.w.turnOrder.begin(), a.w.turnOrder.begin() + 5));
    EXPECT_EQ(mouse, (std::vector<double>{500.0, 300.0}));
    EXPECT_EQ(a.w.missileCount, 0);
    EXPECT_EQ(a.w.robotsLeft, 0);
    EXPECT_FALSE(a.w.inGame);
}

TEST_F(MatchLoop, SlowAnimationYieldsMoreEachTurn) {
    for (int delay : {-1, 0, 3}) {
        Arena b;
        b.add();
        b.add();
        b.w.animDelay = delay;
        b.onCore(0, [&](RobotInterface& in) {
            if (b.w.turnCounter == 4) in.robot->energy = -1;
        });
        runGame(b.w);
        // Turn 5 kills robot 0, turn 6 the winner.
        EXPECT_EQ(b.platform.yields, 6 * (delay <= 0 ? 1 : delay + 1)) << delay;
    }
}
