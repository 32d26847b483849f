// A match played by the headless runner and recorded with --record, read
// back by the reader and described by --info.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "app/headless.h"
#include "engine/match.h"
#include "recording/reader.h"
#include "support/temp_folder.h"
#include "viewer/gorview_cli.h"
#include "viewer/player.h"
#include "viewer/replay_view.h"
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

TEST_F(Recorded, WinnersAreRobotNames) {
    ASSERT_EQ(status, 0);
    const Summary s = summarize(path);
    ASSERT_FALSE(s.winners.empty());
    for (const std::string& w : s.winners) {
        EXPECT_NE(log.find(w + " won this game.\r\n"), std::string::npos) << w;
        EXPECT_NE(std::find(s.robots.begin(), s.robots.end(), w), s.robots.end()) << w;
    }
    ViewerOptions o;
    o.mode = ViewerOptions::Mode::info;
    o.file = path;
    o.json = true;
    std::ostringstream out, err;
    ASSERT_EQ(runInfo(o, out, err), 0);
    EXPECT_NE(out.str().find("\"winners\": [\"" + s.winners[0] + "\""), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("won this game"), std::string::npos) << out.str();
}

namespace {
// What playing from the start shows after p frames, read with the reader and
// the view alone: the picture, the game and the turn, for each p in `at`.
struct Shown {
    Picture picture;
    int game = 0, turn = 0;
};
int64_t frameCount(const std::string& path) {
    rec::Reader r(path);
    rec::Record f;
    int64_t n = 0;
    while (r.next(f) && !f.end) ++n;
    return n;
}
std::map<int64_t, Shown> shownAt(const std::string& path, const std::vector<int64_t>& at) {
    std::map<int64_t, Shown> out;
    rec::Reader r(path);
    rec::Record f;
    Shown now;
    int64_t p = 0;
    bool ended = true;
    auto keep = [&] {
        if (std::find(at.begin(), at.end(), p) != at.end()) out[p] = now;
    };
    keep();
    ReplayView v;
    while (r.next(f) && !f.end) {
        v.show(f);
        if (ended && f.robotCount > 0) ++now.game, now.turn = 0;
        ended = f.robotCount == 0;
        ++now.turn;
        ++p;
        now.picture = v.picture;
        keep();
    }
    return out;
}
}  // namespace

TEST_F(Recorded, SeekingShowsWhatPlayingFromTheStartShows) {
    ASSERT_EQ(status, 0);
    const int64_t n = frameCount(path);
    ASSERT_GT(n, 100);
    // Forwards, backwards, onto and beside key frames, both ends, past them.
    const std::vector<int64_t> order = {0, 1, 7, 8, n / 2, 3, n, n - 1, 6, n / 3, 2 * n / 3, n + 50, -4, 13, 14};
    std::vector<int64_t> at;
    for (int64_t p : order) at.push_back(std::clamp<int64_t>(p, 0, n));
    at.push_back(n / 2 + 1);
    const std::map<int64_t, Shown> ref = shownAt(path, at);
    EXPECT_EQ(ref.at(n).game, 2);
    // Key frames every 7 frames, and none but the start.
    for (int64_t spacing : {int64_t{7}, int64_t{1} << 40}) {
        Player p(path, nullptr, spacing);
        ASSERT_EQ(p.frameCount(), n);
        for (int64_t want : order) {
            p.seek(want);
            const int64_t q = std::clamp<int64_t>(want, 0, n);
            ASSERT_EQ(p.position(), q);
            EXPECT_TRUE(p.view().picture == ref.at(q).picture) << "seek to " << want << ", spacing " << spacing;
            EXPECT_EQ(p.game(), ref.at(q).game) << want;
            EXPECT_EQ(p.turn(), ref.at(q).turn) << want;
        }
        // One step from the middle is the next frame's picture.
        p.seek(n / 2);
        p.stepOne();
        EXPECT_EQ(p.position(), n / 2 + 1);
        EXPECT_TRUE(p.view().picture == ref.at(n / 2 + 1).picture);
        EXPECT_TRUE(p.paused() || p.stopped());
    }
}

TEST_F(Recorded, TextSoFarIsTheLogUpToThePosition) {
    ASSERT_EQ(status, 0);
    Player p(path);
    p.seek(0);
    EXPECT_EQ(p.textSoFar(), "");
    p.seek(p.frameCount());
    // Every frame's text: the whole log but the end record's closing words.
    const std::string all = p.textSoFar();
    EXPECT_TRUE(log.substr(11).starts_with(all));
    EXPECT_GT(all.size(), log.size() / 2);
    p.seek(p.frameCount() / 2);
    const std::string half = p.textSoFar();
    EXPECT_TRUE(all.starts_with(half));
    EXPECT_LT(half.size(), all.size());
    EXPECT_EQ(p.textSoFar(10), half.substr(half.size() - 10));
}
