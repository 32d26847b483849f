// The window's charts: one sample per turn of the game being played, a new
// game starting them over, the lines painted in each robot's colour, and the
// file beside a recording.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/robot_charts.h"
#include "ui/robot_console.h"
#include "viewer/chart_view.h"
#include "window_fixture.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

using Points = std::vector<ChartPoint>;

struct ChartsTest : WindowTest {
    const ChartData& data() { return form->charts()->data(); }
    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Alpha and Beta, whose programs set their energy and shields from the
    // turn (Beta's blue, Alpha's red), in a match of `games` games.
    void valuedRobots(int games) {
        twoRobots();
        w.gameCount = games;
        form->console()->setPauseOnDebugprint(false);
        watch([this] {
            robot(0).energy = 600 + w.turnCounter;
            robot(0).shields = 900;
            robot(0).interface->bodycolor = 0x0000FF;
            return false;
        });
        onCore(1, [this] {
            robot(1).energy = 300 + w.turnCounter;
            robot(1).shields = 100 + 2 * w.turnCounter;
            robot(1).interface->bodycolor = 0xFF0000;
        });
    }
    // Runs `check` while the match is held after turn `turn` of game `game`;
    // then the match ends.
    void holdAt(int game, int turn, std::function<void()> check) {
        watch([this, game, turn, check] {
            if (w.gameCount - w.gamesLeft + 1 != game || w.turnCounter != turn) return false;
            form->pauseClicked();
            soon([this, check] {
                check();
                form->endMatchButton()->click();
            });
            return true;
        });
    }
};

// Pixels near `at` of the colour's hue (lines are antialiased).
int huePixelsNear(const QImage& img, QPointF at, bool red) {
    int n = 0;
    for (int y = static_cast<int>(at.y()) - 3; y <= static_cast<int>(at.y()) + 3; ++y)
        for (int x = static_cast<int>(at.x()) - 3; x <= static_cast<int>(at.x()) + 3; ++x) {
            if (!img.rect().contains(x, y)) continue;
            const QColor c = img.pixelColor(x, y);
            n += red ? c.red() > 150 && c.green() < 120 && c.blue() < 120
                     : c.blue() > 150 && c.green() < 120 && c.red() < 120;
        }
    return n;
}

}  // namespace

TEST_F(ChartsTest, EveryTurnIsSampledOnceAndDrawnInTheRobotsColour) {
    valuedRobots(1);
    bool checked = false;
    holdAt(1, 6, [&] {
        checked = true;
        // Held: more passes of the paused loop sample nothing more.
        for (int i = 0; i < 5; ++i) form->waitAfterTurn(1);
        EXPECT_EQ(data().game(), 1);
        ASSERT_EQ(data().robots().size(), 2u);
        EXPECT_EQ(data().robots()[0].name, "Alpha.0");
        EXPECT_EQ(data().robots()[1].name, "Beta.1");
        // Each robot's colour as its program set it before the game's first sample.
        EXPECT_EQ(data().robots()[1].color, 0xFF0000);
        const Points betaEnergy = data().robots()[1].of(ChartQuantity::energy).points();
        const Points betaShields = data().robots()[1].of(ChartQuantity::shields).points();
        EXPECT_EQ(betaEnergy, (Points{{1, 301}, {2, 302}, {3, 303}, {4, 304}, {5, 305}, {6, 306}}));
        EXPECT_EQ(betaShields, (Points{{1, 102}, {2, 104}, {3, 106}, {4, 108}, {5, 110}, {6, 112}}));
        EXPECT_EQ(data().robots()[0].of(ChartQuantity::energy).points().back(), (ChartPoint{6, 606}));

        form->chartsButton()->click();
        ChartsPanel* panel = form->charts()->panel();
        EXPECT_TRUE(panel->isVisible());
        ASSERT_EQ(panel->filterBox()->count(), 3);  // all, Alpha, Beta
        ChartView* energy = panel->view(ChartQuantity::energy);
        const QImage img = energy->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(huePixelsNear(img, energy->toWidget(3, 303), false), 2);  // Beta: blue
        EXPECT_GT(huePixelsNear(img, energy->toWidget(3, 603), true), 2);   // Alpha: red
        EXPECT_EQ(huePixelsNear(img, energy->toWidget(3, 450), false) + huePixelsNear(img, energy->toWidget(3, 450), true), 0);
        panel->close();
    });
    form->show();
    form->startButton()->click();
    EXPECT_TRUE(checked);
}

TEST_F(ChartsTest, ANewGameStartsTheChartsOver) {
    valuedRobots(2);
    bool checked = false;
    holdAt(2, 3, [&] {
        checked = true;
        EXPECT_EQ(data().game(), 2);
        EXPECT_EQ(data().lastTurn(), 3);
        ASSERT_EQ(data().robots().size(), 2u);
        EXPECT_EQ(data().robots()[1].of(ChartQuantity::energy).points(), (Points{{1, 301}, {2, 302}, {3, 303}}));
    });
    form->startButton()->click();
    EXPECT_TRUE(checked);
}

TEST_F(ChartsTest, ARecordedMatchKeepsTheChartsBesideTheRecording) {
    w.recordMatch = true;
    w.recFileName = "charted.rec";
    valuedRobots(1);
    watch([this] {
        if (w.turnCounter == 3) form->endMatchButton()->click();
        return false;
    });
    form->startButton()->click();
    // The test's programs are not timed by an engine of ours: no processor time.
    // Energy and shields in tenths, each after the first as a change.
    std::string text;
    ASSERT_TRUE(readSideFile(dir.file("charted.rec.charts.jsonl.gz"), 1 << 20, text));
    EXPECT_EQ(text,
              "{\"game\":1,\"robots\":[[0,\"Alpha.0\",255],[1,\"Beta.1\",16711680]]}\n"
              "[1,0,6010,9000,0,1,3010,1020,0]\n"
              "[2,0,10,0,0,1,10,20,0]\n");
}

TEST_F(ChartsTest, AnUnrecordedMatchWritesNoChartsFile) {
    w.recFileName = "none.rec";
    valuedRobots(1);
    watch([this] {
        if (w.turnCounter == 3) form->endMatchButton()->click();
        return false;
    });
    form->startButton()->click();
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.rec.charts.jsonl.gz")));
    EXPECT_FALSE(data().robots().empty());  // charted all the same
}
