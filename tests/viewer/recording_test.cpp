// A match played by the headless runner and recorded with --record, read
// back by the reader and described by --info.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/headless.h"
#include "engine/match.h"
#include "recording/reader.h"
#include "support/temp_folder.h"
#include "viewer/gorview_cli.h"
#include "viewer/summary.h"

using namespace gorvik;
using namespace gorvik::view;

namespace {

struct Recorded : ::testing::Test {
    static inline test::TempFolder* dir = nullptr;
    static inline std::string path, log, printed;
    static inline int status = -1;

    static void SetUpTestSuite() {
        dir = new test::TempFolder;
        path = dir->file("match.rec");
        HeadlessOptions o;
        o.folder = dir->str();
        o.seed = 1;
        o.games = 2;
        o.arenaWidth = o.arenaHeight = 600;
        o.record = path;
        o.log = true;
        for (const char* r : {"scout.vbr", "gunner.jsr", "spinner.jsr"})
            o.robots.push_back({std::string(GORVIK_SOURCE_DIR) + "/robots/" + r, -1});
        std::ostringstream out, err;
        status = runHeadless(o, out, err, false);
        printed = out.str();
        log = readWholeFile(dir->file("gorvik.log"));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
};

}  // namespace

TEST_F(Recorded, ReadsBackFramesTextAndTheEndRecord) {
    ASSERT_EQ(status, 0);
    rec::Reader r(path);
    rec::Record f;
    std::string text;
    int64_t frames = 0, gameEnds = 0;
    int previous = -1;
    bool ended = false;
    while (r.next(f)) {
        text += f.text;
        if (f.end) {
            ended = true;
            break;
        }
        ++frames;
        EXPECT_EQ(f.scale, 29);  // 17408 / 600 = 29.01
        EXPECT_FALSE(f.clipped);
        EXPECT_LE(f.robotCount, 3);
        // Within a game robots only die; a new game starts with all three.
        if (previous == 0) {
            EXPECT_EQ(f.robotCount, 3);
        } else if (previous > 0) {
            EXPECT_LE(f.robotCount, previous);
        }
        if (f.robotCount == 0) ++gameEnds;
        previous = f.robotCount;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(previous, 0);  // the frame after the last turn has no robots
    EXPECT_EQ(gameEnds, 2);
    EXPECT_GT(frames, 100);
    // The recording carries the whole match log, as gorvik.log has it.
    ASSERT_TRUE(log.starts_with("Match log\r\n"));
    EXPECT_EQ(text, log.substr(11));
    EXPECT_TRUE(text.ends_with("That's all. Nothing left to see here.\r\n"));
    const rec::Reader::Fill fill = r.readFill();
    EXPECT_TRUE(fill.sound());
    EXPECT_EQ((r.offset() + fill.bytes) % 1024, 0);
}

TEST_F(Recorded, InfoNamesGamesRobotsWinnersAndDuration) {
    ASSERT_EQ(status, 0);
    const Summary s = summarize(path);
    EXPECT_EQ(s.games, 2);
    EXPECT_EQ(s.gamesEnded, 2);
    EXPECT_TRUE(s.endRecord);
    EXPECT_TRUE(s.fillSound);
    EXPECT_EQ(s.stop, rec::Reader::Stop::endRecord);
    EXPECT_EQ(s.robots, (std::vector<std::string>{"Scout.0", "Gunner.1", "Spinner.2"}));
    int wins = 0;
    for (size_t p = log.find(" won this game."); p != std::string::npos; p = log.find(" won this game.", p + 1)) ++wins;
    EXPECT_EQ(static_cast<int>(s.winners.size()), wins);
    ASSERT_EQ(s.results.size(), 3u);
    // The final results are those the headless runner printed last.
    for (const auto& r : s.results) EXPECT_NE(printed.find(r.name + " -> " + r.score + "\n"), std::string::npos) << r.name;
    EXPECT_NEAR(s.seconds, s.frames / 54.6, 1e-9);

    std::ostringstream out, err;
    ViewerOptions o;
    o.mode = ViewerOptions::Mode::info;
    o.file = path;
    o.json = true;
    EXPECT_EQ(runInfo(o, out, err), 0);
    const std::string json = out.str();
    EXPECT_NE(json.find("\"frames\": " + std::to_string(s.frames) + ","), std::string::npos) << json;
    EXPECT_NE(json.find("\"games\": 2,"), std::string::npos);
    EXPECT_NE(json.find("\"robots\": [\"Scout.0\", \"Gunner.1\", \"Spinner.2\"]"), std::string::npos);
    EXPECT_NE(json.find("\"endRecord\": true"), std::string::npos);
}

TEST(Info, InterruptedAndDamagedRecordingsAreReportedAsSuch) {
    test::TempFolder dir;
    // Two frames and the start of a third: a match closed while it ran.
    const std::string cut = dir.file("cut.rec");
    {
        std::string b = std::string("\x16\x00\x00", 3) + "3 games remaining\r\n" + '\0' + std::string("\x16\x00\x00\x00", 4) +
                        "\x16\x02\x01";
        std::ofstream(cut, std::ios::binary) << b;
    }
    Summary s = summarize(cut);
    EXPECT_EQ(s.frames, 2);
    EXPECT_EQ(s.games, 1);
    EXPECT_FALSE(s.endRecord);
    EXPECT_EQ(s.stop, rec::Reader::Stop::cut);
    const std::string text = summaryText(cut, s);
    EXPECT_NE(text.find("End record: no (cut record)"), std::string::npos) << text;
    EXPECT_NE(text.find("Robots:     (none named in the log)"), std::string::npos) << text;

    // Names in the log as written (Latin-1) come out as UTF-8, control bytes as blanks.
    const std::string named = dir.file("named.rec");
    {
        std::string b = std::string("\x16\x00\x00", 3) + "Ren\xE9\x01.0 won this game.\r\n" + '\0' + "\xFF" + '\0';
        std::ofstream(named, std::ios::binary) << b;
    }
    s = summarize(named);
    ASSERT_EQ(s.robots.size(), 1u);
    EXPECT_EQ(s.robots[0], "Ren\xE9\x01.0");
    EXPECT_NE(summaryText(named, s).find("Ren\xC3\xA9 .0"), std::string::npos);
    EXPECT_NE(summaryJson(named, s).find("\"Ren\xC3\xA9\\u0001.0\""), std::string::npos) << summaryJson(named, s);
    EXPECT_FALSE(s.fillSound);  // the file ends right after the end record's text
}
