// The charts of each robot's energy, shields and processor time: the
// bounded series, the file beside a recording (written by the game, read by
// gorview, damaged or hostile), and the lines the chart paints.
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include "app/headless.h"
#include "recording/chart_sidecar.h"
#include "recording/side_file.h"
#include "support/temp_folder.h"
#include "viewer/chart_replay.h"
#include "viewer/chart_series.h"
#include "viewer/chart_view.h"
#include "viewer/form1.h"

using namespace gorvik;
using namespace gorvik::view;

namespace {

using Keep = ChartSeries::Keep;
using Points = std::vector<ChartPoint>;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(ChartSeries, KeepsEveryTurnUntilFullThenPairsUpKeepingTheTellingPoint) {
    struct Case {
        const char* what;
        Keep keep;
        size_t capacity;
        Points samples;
        Points want;
        int32_t stride;
    };
    const Case cases[] = {
        {"below capacity: all", Keep::low, 4, {{1, 5}, {2, 3}, {3, 4}}, {{1, 5}, {2, 3}, {3, 4}}, 1},
        {"full: pairs keep the lowest", Keep::low, 4, {{1, 5}, {2, 3}, {3, 4}, {4, 1}}, {{2, 3}, {4, 1}}, 2},
        {"full: pairs keep the highest", Keep::high, 4, {{1, 5}, {2, 3}, {3, 4}, {4, 1}}, {{1, 5}, {3, 4}}, 2},
        {"after pairing, two turns a point; of equals the earliest", Keep::low, 4,
         {{1, 5}, {2, 3}, {3, 4}, {4, 1}, {5, 2}, {6, 2}}, {{2, 3}, {4, 1}, {5, 2}}, 2},
        {"the point being filled is shown", Keep::low, 4, {{1, 5}, {2, 3}, {3, 4}, {4, 1}, {5, 7}},
         {{2, 3}, {4, 1}, {5, 7}}, 2},
        {"odd capacity: the last point starts the next pair", Keep::low, 3, {{1, 1}, {2, 2}, {3, 3}},
         {{1, 1}, {3, 3}}, 2},
        {"odd capacity, the pair completed", Keep::low, 3, {{1, 1}, {2, 2}, {3, 3}, {4, 0}}, {{1, 1}, {4, 0}}, 2},
        {"turns that do not rise are dropped", Keep::low, 8, {{3, 1}, {3, 9}, {2, 9}, {5, 2}}, {{3, 1}, {5, 2}}, 1},
        {"values that are not numbers are dropped", Keep::high, 8, {{1, NAN}, {2, INFINITY}, {3, 4}}, {{3, 4}}, 1},
    };
    for (const Case& c : cases) {
        ChartSeries s(c.keep, c.capacity);
        for (const ChartPoint& p : c.samples) s.add(p.turn, p.value);
        EXPECT_EQ(s.points(), c.want) << c.what;
        EXPECT_EQ(s.stride(), c.stride) << c.what;
    }
}

TEST(ChartSeries, ALongGameStaysBoundedAndKeepsItsDipAndItsSpike) {
    ChartSeries energy(Keep::low), cpu(Keep::high);
    for (int32_t t = 1; t <= 200000; ++t) {
        energy.add(t, t == 123457 ? -5 : 1000 - t % 7);
        cpu.add(t, t == 77777 ? 250 : t % 3);
    }
    for (const ChartSeries* s : {&energy, &cpu}) {
        const Points p = s->points();
        EXPECT_LE(p.size(), ChartSeries::defaultCapacity + 1);
        EXPECT_GE(p.size(), ChartSeries::defaultCapacity / 2);
        for (size_t i = 1; i < p.size(); ++i) ASSERT_LT(p[i - 1].turn, p[i].turn);
    }
    const Points e = energy.points(), c = cpu.points();
    EXPECT_NE(std::find(e.begin(), e.end(), ChartPoint{123457, -5}), e.end());
    EXPECT_NE(std::find(c.begin(), c.end(), ChartPoint{77777, 250}), c.end());
    double v = 0;
    ASSERT_TRUE(energy.valueAt(123457, v));
    EXPECT_EQ(v, -5);
}

TEST(ChartSeries, ValueAtIsTheNearestPoint) {
    ChartSeries s(Keep::low);
    for (auto [t, v] : {std::pair{1, 10.0}, {4, 40.0}, {10, 100.0}}) s.add(t, v);
    const std::pair<int32_t, double> cases[] = {{0, 10}, {1, 10}, {2, 10}, {3, 40}, {6, 40}, {8, 100}, {99, 100}};
    for (auto [turn, want] : cases) {
        double got = -1;
        ASSERT_TRUE(s.valueAt(turn, got));
        EXPECT_EQ(got, want) << turn;
    }
    double none = 0;
    EXPECT_FALSE(ChartSeries().valueAt(1, none));
}

TEST(ChartFile, WhatTheGameWritesIsReadBackRobotForRobot) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    ChartFile file;
    ASSERT_TRUE(file.start(rec));
    file.addRobots(1, {{0, "Scout.0", 255}, {3, "caf\xE9 \"q\"", 0x1FFFFFF}});
    file.add({1, 1, {{0, 999.654, 1000, 32}, {3, -0.5, 0, 0}}});
    file.add({1, 2, {{3, 1e6, 12.25, 1500}}});
    file.addRobots(2, {{3, "caf\xE9 \"q\"", 0xFF}});
    file.add({2, 1, {{3, 1000, 1000, 7}}});
    file.stop();
    file.add({2, 2, {{3, 1, 1, 1}}});  // after stop: nothing
    // Tenths; after a robot's first line in a game, changes.
    std::string text;
    ASSERT_TRUE(readSideFile(chartSidecarPath(rec), 1 << 20, text));
    EXPECT_EQ(text,
              "{\"game\":1,\"robots\":[[0,\"Scout.0\",255],[3,\"caf\xC3\xA9 \\\"q\\\"\",16777215]]}\n"
              "[1,0,9997,10000,32,3,-5,0,0]\n"
              "[2,3,10000005,123,1500]\n"
              "{\"game\":2,\"robots\":[[3,\"caf\xC3\xA9 \\\"q\\\"\",255]]}\n"
              "[1,3,10000,10000,7]\n");

    ReplayCharts charts;
    charts.load(rec);
    ASSERT_EQ(charts.games().size(), 2u);
    const ChartData* one = charts.game(1);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->robots().size(), 2u);
    EXPECT_EQ(one->robots()[0].name, "Scout.0");
    EXPECT_EQ(one->robots()[0].color, 255);
    EXPECT_EQ(one->robots()[1].name, "caf\xE9 \"q\"");
    EXPECT_EQ(one->robots()[1].color, 0xFFFFFF);
    EXPECT_EQ(one->robots()[0].of(ChartQuantity::energy).points(), (Points{{1, 999.7}}));
    EXPECT_EQ(one->robots()[0].of(ChartQuantity::cpu).points(), (Points{{1, 0.032}}));
    EXPECT_EQ(one->robots()[1].of(ChartQuantity::energy).points(), (Points{{1, -0.5}, {2, 1e6}}));
    EXPECT_EQ(one->robots()[1].of(ChartQuantity::shields).points(), (Points{{1, 0}, {2, 12.3}}));
    EXPECT_EQ(one->robots()[1].of(ChartQuantity::cpu).points(), (Points{{1, 0}, {2, 1.5}}));
    EXPECT_EQ(one->lastTurn(), 2);
    ASSERT_NE(charts.game(2), nullptr);
    EXPECT_EQ(charts.game(2)->robots().size(), 1u);
    EXPECT_EQ(charts.game(2)->robots()[0].of(ChartQuantity::energy).points(), (Points{{1, 1000}}));
    EXPECT_EQ(charts.game(3), nullptr);
}

TEST(ChartFile, AGameIsReadableOnceItEndsThoughTheFileIsStillOpen) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    ChartFile file;
    ASSERT_TRUE(file.start(rec));
    file.addRobots(1, {{0, "A", 1}});
    for (int32_t t = 1; t <= 300; ++t) file.add({1, t, {{0, 500.0 + t, 100, 10}}});
    // Game 2's first line ends game 1: everything of it is in the file.
    file.addRobots(2, {{0, "A", 1}});
    file.add({2, 1, {{0, 7, 7, 7}}});
    ReplayCharts charts;
    charts.load(rec);
    ASSERT_NE(charts.game(1), nullptr);
    EXPECT_EQ(charts.game(1)->lastTurn(), 300);
    EXPECT_EQ(charts.game(2), nullptr);  // still in the buffer
    // A file cut anywhere gives the games before the cut.
    file.stop();
    const std::string whole = fileText(chartSidecarPath(rec));
    for (size_t keep : {whole.size() - 5, whole.size() / 2, size_t{12}}) {
        writeFile(chartSidecarPath(rec), whole.substr(0, keep));
        charts.load(rec);
        EXPECT_LE(charts.games().size(), 2u) << keep;
    }
}

TEST(ChartFile, AFloodStopsAtTheCapWithOneNoteAndWhatCameBeforeIsRead) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    ChartFile file(400);
    ASSERT_TRUE(file.start(rec));
    file.addRobots(1, {{0, "A", 1}});
    int32_t turn = 0;
    while (!file.capped() && turn < 1000) file.add({1, ++turn, {{0, 500.0 + turn, 100, 1000}}});
    ASSERT_TRUE(file.capped());
    file.add({1, ++turn, {{0, 1, 1, 1}}});
    file.stop();
    std::string text;
    ASSERT_TRUE(readSideFile(chartSidecarPath(rec), 1 << 20, text));
    const size_t lastLine = text.rfind('\n', text.size() - 2);
    EXPECT_LE(lastLine, 400u);
    EXPECT_NE(text.find("\"capped\"", lastLine), std::string::npos);
    EXPECT_EQ(text.find("capped"), text.rfind("capped"));  // one note
    ReplayCharts charts;
    charts.load(rec);
    ASSERT_NE(charts.game(1), nullptr);
    const Points p = charts.game(1)->robots().at(0).of(ChartQuantity::energy).points();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), (ChartPoint{1, 501}));
    EXPECT_EQ(p.back(), (ChartPoint{static_cast<int32_t>(p.size()), 500.0 + static_cast<double>(p.size())}));
    EXPECT_LT(p.back().turn, turn - 1);
}

TEST(ReplayCharts, DamagedOrHostileFilesGiveWhatCanBeRead) {
    const std::string head = "{\"game\":1,\"robots\":[[2,\"B\",1]]}\n";
    const std::string good = head + "[1,2,100,200,3000]\n";
    struct Case {
        const char* what;
        std::string text;
        size_t games;
        Points energy;  // of game 1, robot 2
    };
    const Case cases[] = {
        {"empty", "", 0, {}},
        {"binary garbage", std::string("\0\xFF\x01{[\"\n\n\xC3", 9), 0, {}},
        {"a deflated stream's start and garbage", std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03garbage", 18), 0, {}},
        {"a cut last line", good + "[2,2,5", 1, {{1, 10}}},
        {"turns before any game", "[1,2,100,1,1]\n\"x\"\n" + good, 1, {{1, 10}}},
        {"games that are no game", "{\"game\":0,\"robots\":[[2,\"B\",1]]}\n[1,2,1,1,1]\n"
                                   "{\"game\":-3,\"robots\":[]}\n[1,2,1,1,1]\n"
                                   "{\"game\":1.5,\"robots\":[]}\n[1,2,1,1,1]\n"
                                   "{\"game\":\"1\",\"robots\":[]}\n[1,2,1,1,1]\n",
         0, {}},
        {"slots out of the table", head + "[1,101,1,1,1,-1,1,1,1,2.5,1,1,1,2,70,1,1]\n", 1, {{1, 7}}},
        {"entries of the wrong shape", head + "[1,2,\"9\",1,1,2,null,1,1,2,4]\n", 1, {}},
        {"robots not a list", "{\"game\":1,\"robots\":{\"2\":[2,\"B\",1]}}\n[1,2,5,5,5]\n" + good, 1, {{1, 10}}},
        {"turns going back", good + "[1,2,0,0,1]\n[0,2,0,0,1]\n[3,2,200,0,1]\n", 1, {{1, 10}, {3, 30}}},
        {"absurd values are held", head + "[1,2,1e300,-1e300,1e300]\n", 1, {{1, 1e8}}},
        {"a robot of no slot", "{\"game\":1,\"robots\":[[500,\"x\",1],[2,5,1]]}\n" + good, 1, {{1, 10}}},
    };
    for (const Case& c : cases) {
        test::TempFolder dir;
        const std::string rec = dir.file("m.rec");
        writeFile(chartSidecarPath(rec), c.text);
        ReplayCharts charts;
        charts.load(rec);
        EXPECT_EQ(charts.games().size(), c.games) << c.what;
        const ChartData* one = charts.game(1);
        const RobotChartLine* line = one ? one->robot(2) : nullptr;
        EXPECT_EQ(line ? line->of(ChartQuantity::energy).points() : Points{}, c.energy) << c.what;
    }
}

TEST(ReplayCharts, ManyGamesAndAnOversizedFileAreReadOnlyAsFarAsTheGameWrites) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    {
        std::ofstream out(chartSidecarPath(rec), std::ios::binary);
        for (size_t g = 1; g <= ReplayCharts::maxGames + 50; ++g)
            out << "{\"game\":" << g << ",\"robots\":[[0,\"A\",1]]}\n[1,0,1,1,1]\n";
    }
    ReplayCharts charts;
    charts.load(rec);
    EXPECT_EQ(charts.games().size(), ReplayCharts::maxGames);
    EXPECT_EQ(charts.game(static_cast<int32_t>(ReplayCharts::maxGames) + 1), nullptr);

    // A game past the size the game ever writes is not read.
    {
        std::ofstream out(chartSidecarPath(rec), std::ios::binary);
        out << "{\"game\":1,\"robots\":[]}\n[1,0,1,1,1]\n" << std::string(ChartFile::maxBytes + 8192, ' ')
            << "\n{\"game\":2,\"robots\":[]}\n[1,0,1,1,1]\n";
    }
    charts.load(rec);
    EXPECT_NE(charts.game(1), nullptr);
    EXPECT_EQ(charts.game(2), nullptr);
}

namespace {

// Pixels near `at` (a few either side) of the colour's hue: its strong
// channel high, the others low (lines are antialiased).
int huePixelsNear(const QImage& img, QPointF at, QColor hue, int reach = 3) {
    int n = 0;
    for (int y = static_cast<int>(at.y()) - reach; y <= static_cast<int>(at.y()) + reach; ++y)
        for (int x = static_cast<int>(at.x()) - reach; x <= static_cast<int>(at.x()) + reach; ++x) {
            if (!img.rect().contains(x, y)) continue;
            const QColor c = img.pixelColor(x, y);
            const bool red = c.red() > 150 && c.green() < 120 && c.blue() < 120;
            const bool blue = c.blue() > 150 && c.green() < 120 && c.red() < 120;
            n += hue == Qt::red ? red : blue;
        }
    return n;
}

}  // namespace

TEST(ChartView, EachRobotsLineIsPaintedInItsColourWhereItsValueIs) {
    ChartData data;
    data.clear(1);
    data.setRobot({0, "Red", 0x0000FF});
    data.setRobot({5, "Blue", 0xFF0000});
    for (int32_t t = 1; t <= 100; ++t) data.add({1, t, {{0, 500, 900, 0}, {5, t < 50 ? 250.0 : 100.0, 50, 2000}}});
    ChartView view(ChartQuantity::energy);
    view.setData(&data);
    view.resize(480, 220);
    auto shot = [&view] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QImage img = shot();
    EXPECT_GT(huePixelsNear(img, view.toWidget(20, 500), Qt::red), 2);
    EXPECT_GT(huePixelsNear(img, view.toWidget(20, 250), Qt::blue), 2);
    EXPECT_GT(huePixelsNear(img, view.toWidget(80, 100), Qt::blue), 2);
    // Where no robot's value is, neither colour.
    EXPECT_EQ(huePixelsNear(img, view.toWidget(20, 380), Qt::red) + huePixelsNear(img, view.toWidget(20, 380), Qt::blue), 0);
    EXPECT_EQ(huePixelsNear(img, view.toWidget(80, 250), Qt::blue), 0);
    EXPECT_EQ(view.valuesAt(80).toStdString(), "Turn 80\nRed: 500\nBlue: 100");

    // The filter leaves one robot's line.
    view.setFilter(5);
    img = shot();
    EXPECT_EQ(huePixelsNear(img, view.toWidget(20, 500), Qt::red), 0);
    EXPECT_GT(huePixelsNear(img, view.toWidget(20, 250), Qt::blue), 2);
    EXPECT_EQ(view.valuesAt(80).toStdString(), "Turn 80\nBlue: 100");

    // Processor time in milliseconds.
    ChartView cpu(ChartQuantity::cpu);
    cpu.setData(&data);
    EXPECT_EQ(cpu.valuesAt(3).toStdString(), "Turn 3\nRed: 0.00\nBlue: 2.00");
}

TEST(ChartsPanel, TheFilterListsTheRobotsAndPicksOne) {
    ChartData data;
    data.clear(2);
    data.setRobot({1, "One", 0});
    data.setRobot({4, "Four", 0});
    ChartsPanel panel;
    panel.setData(&data);
    ASSERT_EQ(panel.filterBox()->count(), 3);
    EXPECT_EQ(panel.filterBox()->itemText(2).toStdString(), "Four");
    panel.filterBox()->setCurrentIndex(2);
    EXPECT_EQ(panel.filter(), 4);
    // A robot that joins later shows up; the one chosen stays chosen.
    data.add({2, 1, {{7, 1, 1, 1}}});
    panel.dataChanged();
    ASSERT_EQ(panel.filterBox()->count(), 4);
    EXPECT_EQ(panel.filterBox()->itemText(3).toStdString(), "Robot.7");
    EXPECT_EQ(panel.filter(), 4);
    // A game without that robot shows every robot.
    ChartData other;
    other.clear(3);
    other.setRobot({1, "One", 0});
    panel.setData(&other);
    EXPECT_EQ(panel.filter(), -1);
    EXPECT_EQ(panel.filterBox()->count(), 2);
}

namespace {

struct Played : ::testing::Test {
    static inline test::TempFolder* dir = nullptr;
    static inline std::string path;
    static inline int status = -1;

    static void SetUpTestSuite() {
        dir = new test::TempFolder;
        path = dir->file("match.rec");
        HeadlessOptions o;
        o.folder = dir->str();
        o.seed = 3;
        o.games = 2;
        o.record = path;
        for (const char* r : {"scout.vbr", "gunner.jsr", "turtle.vbr"})
            o.robots.push_back({std::string(GORVIK_SOURCE_DIR) + "/robots/" + r, -1});
        std::ostringstream out, err;
        status = runHeadless(o, out, err, false);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
};

}  // namespace

TEST_F(Played, GorviewChartsEveryGameOfAHeadlessRecording) {
    ASSERT_EQ(status, 0);
    Form1 form(path);
    EXPECT_FALSE(form.chartsButton()->isHidden());
    const ReplayCharts& charts = form.charts();
    ASSERT_EQ(charts.games().size(), 2u);
    for (const auto& [game, data] : charts.games()) {
        ASSERT_EQ(data.robots().size(), 3u) << game;
        EXPECT_EQ(data.robots()[0].name, "Scout.0");
        EXPECT_EQ(data.robots()[1].name, "Gunner.1");
        EXPECT_EQ(data.robots()[2].name, "Turtle.2");
        double cpu = 0;
        for (const RobotChartLine& l : data.robots()) {
            // The first point stands for the game's first turns (a long
            // game keeps fewer points than turns): a robot starts near full.
            const ChartSeries& energy = l.of(ChartQuantity::energy);
            const Points e = energy.points();
            ASSERT_FALSE(e.empty());
            EXPECT_LE(e.front().turn, energy.stride());
            EXPECT_GT(e.front().value, 900);
            EXPECT_GT(l.of(ChartQuantity::shields).points().front().value, 900);
            for (const ChartPoint& p : l.of(ChartQuantity::cpu).points()) cpu += p.value;
        }
        EXPECT_GT(cpu, 0) << "the programs' processor time is charted";
    }
    // The charts follow the game shown: the last frame is the last turn of
    // the last game.
    form.player().seek(form.player().frameCount());
    form.chartsButton()->click();
    EXPECT_TRUE(form.chartsPanel()->isVisible());
    EXPECT_EQ(charts.game(2)->lastTurn(), form.player().turn());
    EXPECT_EQ(form.chartsPanel()->filterBox()->count(), 4);
    form.chartsPanel()->close();
}

// A click in a chart shows that turn of the game the charts show.
TEST_F(Played, AClickInAChartSeeksToThatTurn) {
    ASSERT_EQ(status, 0);
    Form1 form(path);
    form.player().seek(form.player().positionOf(2, 1));
    form.chartsButton()->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.chartsPanel()));
    const int32_t last = form.charts().game(2)->lastTurn();
    for (ChartQuantity q : {ChartQuantity::energy, ChartQuantity::cpu}) {
        ChartView* v = form.chartsPanel()->view(q);
        for (int32_t want : {last / 2, 2, last}) {
            const int x = static_cast<int>(std::lround(v->toWidget(want, 0).x()));
            const int32_t turn = v->turnAt(x);
            QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(x, static_cast<int>(v->plotRect().center().y())));
            EXPECT_EQ(form.player().game(), 2);
            EXPECT_EQ(form.player().turn(), turn);
            EXPECT_LE(std::abs(turn - want), std::max(1, last / v->plotRect().toRect().width() + 1));
        }
    }
    form.chartsPanel()->close();
}

TEST(ChartsBesideRecording, AHeadlessRunWithoutARecordingWritesNone) {
    test::TempFolder dir;
    HeadlessOptions o;
    o.folder = dir.str();
    o.seed = 3;
    o.games = 1;
    for (const char* r : {"scout.vbr", "turtle.vbr"})
        o.robots.push_back({std::string(GORVIK_SOURCE_DIR) + "/robots/" + r, -1});
    std::ostringstream out, err;
    ASSERT_EQ(runHeadless(o, out, err, false), 0);
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().string().find(".charts"), std::string::npos) << e.path();
}

TEST(ChartsBesideRecording, GorviewWithoutChartsHidesTheButton) {
    test::TempFolder dir;
    Form1 form(dir.file("none.rec"));
    EXPECT_TRUE(form.chartsButton()->isHidden());
    EXPECT_TRUE(form.charts().empty());
}
