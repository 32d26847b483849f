// Whole matches of several robots through the test doubles: log, results,
// scores and recording, and the same clock giving the same match.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/match.h"
#include "robot/robot.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Robots that actually fight: they sweep their radar, fire at what they
// see, drive and turn, and one of them rams.
void giveFighters(Arena& a, int n) {
    for (int i = 0; i < n; ++i) {
        a.add("Bot" + std::to_string(i), i % 3 == 2 ? 7 : -1);
        a.onCore(i, [i](RobotInterface& in) {
            Robot& r = *in.robot;
            in.radararc = 10;
            in.desiredspeed = i % 2 ? 6 : 3;
            if (r.dtcrobot) {
                in.radarturn = 0;
                in.gunturn = std::clamp(toInt32(vectorAngle(r.dtcx * 65536 - r.x, r.dtcy * 65536 - r.y)) - r.gunaim,
                                        -10, 10);
                in.fire(20 + i, r.scandist > 0 ? 0 : 5);
                if (i == 1) in.bodyturn = in.gunturn / 2;
            } else {
                in.radarturn = 15;
                in.bodyturn = (in.bodyturn + 1) % 5;
            }
            if (i == 3 && in.w.turnCounter == 40) in.TellAudience(Value::text("hello"));
        });
    }
}

struct Outcome {
    std::string results, log;
    Bytes recording;
    std::vector<std::string> lines;
    std::vector<int32_t> scores;
    int turns = 0;
};

Outcome play(double clock, int robots, int games, int scoringMode = 0) {
    Arena a;
    TempFolder dir;
    a.w.folder = dir.str();
    a.platform.clock = clock;
    a.w.gameCount = games;
    a.w.scoringMode = scoringMode;
    a.w.logMatch = true;
    a.w.recordMatch = true;
    a.w.arenaWidth = 500;
    a.w.arenaHeight = 400;
    Outcome o;
    bool inGame = false;
    a.platform.onFillResults = [&] {
        if (inGame) o.turns += a.w.turnCounter;
        inGame = !inGame;
    };
    giveFighters(a, robots);
    startMatch(a.w);
    o.results = readWholeFile(dir.file("results.txt"));
    o.log = readWholeFile(dir.file("gorvik.log"));
    const std::string rec = readWholeFile(dir.file("untitled.rec"));
    o.recording.assign(rec.begin(), rec.end());
    o.lines = a.platform.log;
    for (int i = 0; i < robots; ++i) o.scores.push_back(a.robot(i).score);
    return o;
}

// Reads a recording back: every frame's counts and the text of all records.
struct Reading {
    int frames = 0;
    std::string text;
    bool ended = false;
    bool ok = true;
    std::vector<int> robotsPerFrame;
};

Reading read(const Bytes& b) {
    Reading r;
    size_t p = 0;
    auto next = [&]() -> int {
        if (p >= b.size()) {
            r.ok = false;
            return 0;
        }
        return b[p++];
    };
    auto text = [&] {
        for (int c = next(); c != 0 && r.ok; c = next()) r.text += static_cast<char>(c);
    };
    while (r.ok) {
        const int scale = next();
        if (!r.ok) break;
        if (scale == 255) {
            text();
            r.ended = true;
            for (; p < b.size(); ++p) r.ok = r.ok && b[p] == 255;
            break;
        }
        if (scale != 35) r.ok = false;  // 17408 / 500 = 34.8
        const int n = next();
        r.robotsPerFrame.push_back(n);
        for (int i = 0; i < 5 * n; ++i) next();
        const int m = next();
        if (m > 101) r.ok = false;
        for (int i = 0; i < 2 * m; ++i) next();
        text();
        ++r.frames;
    }
    return r;
}

}  // namespace

TEST(WholeMatch, FiveFightersPlayThreeGames) {
    const Outcome o = play(4321.25, 5, 3);
    // Log: per game the count, the game's events, the results so far.
    ASSERT_GE(o.lines.size(), 3u * 3);
    EXPECT_EQ(o.lines.front(), "3 games remaining");
    EXPECT_EQ(o.lines.back(), "That's all. Nothing left to see here.");
    int wins = 0, games = 0, results = 0;
    for (const auto& l : o.lines) {
        wins += l.ends_with(" won this game.");
        games += l.ends_with(" games remaining");
        results += l.starts_with("Results thus far:\r\n");
    }
    EXPECT_EQ(wins, 3);
    EXPECT_EQ(games, 3);
    EXPECT_EQ(results, 3);
    // The log file holds the same texts.
    std::string joined = "Match log\r\n";
    for (const auto& l : o.lines) joined += l + "\r\n";
    EXPECT_EQ(o.log, joined);
    // The results file: one line per robot with its score, then an empty line.
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += "Bot" + std::to_string(i) + "." + std::to_string(i) + " -> " +
                                            std::to_string(o.scores[i]) + "\r\n";
    EXPECT_EQ(o.results, expected + "\r\n");
    // Survival points alone sum to 0 + 2 + 4 + 6 + 8 per game; kills move the rest.
    int sum = 0;
    for (int32_t s : o.scores) sum += s;
    int kills = 0, teamKills = 0;
    for (const auto& l : o.lines) {
        if (l.find(" killed his team mate ") != std::string::npos) ++teamKills;
        else if (l.find(" killed ") != std::string::npos) ++kills;
    }
    EXPECT_EQ(sum, 3 * 20 + 4 * (kills - teamKills));
}

TEST(WholeMatch, RecordingHoldsAFramePerTurnAndTheWholeLog) {
    const Outcome o = play(777, 4, 2);
    ASSERT_FALSE(o.recording.empty());
    EXPECT_EQ(o.recording.size() % 1024, 0u);
    const Reading r = read(o.recording);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.frames, o.turns);
    // Robot counts never grow within a game and the last frame of a game has none.
    EXPECT_EQ(r.robotsPerFrame.front(), 4);
    EXPECT_EQ(r.robotsPerFrame.back(), 0);
    std::string joined;
    for (const auto& l : o.lines) joined += l + "\r\n";
    EXPECT_EQ(r.text, joined);
}

TEST(WholeMatch, SameClockSameMatchByteForByte) {
    const Outcome a = play(50000.5, 6, 2), b = play(50000.5, 6, 2);
    EXPECT_EQ(a.results, b.results);
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.recording, b.recording);
    EXPECT_EQ(a.turns, b.turns);
    const Outcome c = play(50001.5, 6, 2);
    EXPECT_NE(a.recording, c.recording);
}

TEST(WholeMatch, ScoringModesShareTheSameFights) {
    // The game does not depend on the scoring mode, only the scores do.
    const Outcome kills = play(99, 4, 1, 2), survival = play(99, 4, 1, 1), both = play(99, 4, 1, 0);
    auto events = [](const Outcome& o) {
        std::vector<std::string> out;
        for (const auto& l : o.lines)
            if (!l.starts_with("Results thus far:")) out.push_back(l);
        return out;
    };
    EXPECT_EQ(events(kills), events(survival));
    EXPECT_EQ(events(kills), events(both));
    EXPECT_EQ(kills.turns, both.turns);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(both.scores[i], 2 * survival.scores[i] + 3 * kills.scores[i]) << i;
}
