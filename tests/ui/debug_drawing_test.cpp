// Robots' debug drawing in the main window: painted over the arena for the
// turn it was drawn in, the per-robot switch, the drawing file beside a
// recording, and a recording that stays the same byte for byte.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/match.h"
#include "recording/console_sidecar.h"
#include "recording/side_file.h"
#include "ui/arena_view.h"
#include "ui/robot_console.h"
#include "window_fixture.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

using K = DrawShape::Kind;

struct DrawingTest : WindowTest {
    RobotConsole& console() { return *form->console(); }
    static std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Pixels of the arena view of `color`'s hue: its strongest channel high,
    // the others low (lines are antialiased).
    int pixelsOf(QColor color) {
        const QImage img = form->arena()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                const bool redish = c.red() > 150 && c.green() < 130 && c.blue() < 130;
                const bool blueish = c.blue() > 150 && c.green() < 130 && c.red() < 130;
                n += color == Qt::red ? redish : blueish;
            }
        return n;
    }
    // A match of Alpha (blue lines) and Beta (a red line) in which `check`
    // runs while the match is held after turn 5; then the match ends.
    void holdAfterTurnFive(std::function<void()> check) {
        twoRobots();
        w.gameCount = 1;
        console().setPauseOnDebugprint(false);
        host(1).routines["core"] = [this](std::span<const Value>) {
            robot(1).interface->draw({K::Line, 0, w.arenaHeight / 2.0, double(w.arenaWidth), w.arenaHeight / 2.0,
                                      0xFF0000, /*blue*/ {}});
            return Value();
        };
        watch([this] {
            robot(0).interface->draw({K::Rect, w.arenaWidth * 0.25, w.arenaHeight * 0.1, w.arenaWidth * 0.5,
                                      w.arenaHeight * 0.05, 0x0000FF /*red*/, {}});
            return false;
        });
        watch([this, check] {
            if (w.turnCounter != 5) return false;
            form->pauseClicked();
            soon([this, check] {
                check();
                form->endMatchButton()->click();
            });
            return true;
        });
        form->show();
        form->startButton()->click();
    }
};

}  // namespace

TEST_F(DrawingTest, ShapesArePaintedOverTheArenaAndEachRobotsSwitchHidesOnlyItsOwn) {
    const QColor red(255, 0, 0), blue(0, 0, 255);
    int shownRed = -1, shownBlue = -1, afterBeta = -1, afterBetaBlue = -1, allOff = -1, allOn = -1;
    holdAfterTurnFive([&] {
        shownRed = pixelsOf(red);
        shownBlue = pixelsOf(blue);
        console().setFilter(1);
        console().drawingBox()->click();  // Beta's drawing off
        afterBeta = pixelsOf(red);
        afterBetaBlue = pixelsOf(blue);
        EXPECT_FALSE(console().drawingShown(1));
        EXPECT_TRUE(console().drawingShown(0));
        console().setFilter(-1);
        EXPECT_EQ(console().drawingBox()->checkState(), Qt::PartiallyChecked);
        console().drawingBox()->click();  // from some: every robot on
        allOn = pixelsOf(red) + pixelsOf(blue);
        console().drawingBox()->click();  // every robot off
        allOff = pixelsOf(red) + pixelsOf(blue);
    });
    EXPECT_GT(shownRed, 50);
    EXPECT_GT(shownBlue, 50);
    EXPECT_EQ(afterBeta, shownRed);      // Alpha's red stays
    EXPECT_LT(afterBetaBlue, 5);         // Beta's blue is gone
    EXPECT_LT(allOff, 5);
    EXPECT_EQ(allOn, shownRed + shownBlue);
}

TEST_F(DrawingTest, ARecordedMatchKeepsItsDrawingBesideTheRecording) {
    w.recordMatch = true;
    watch([this] {
        if (w.turnCounter == 4) form->endMatchButton()->click();
        return false;
    });
    twoRobots();
    w.gameCount = 1;
    onCore(1, [this] {
        if (w.turnCounter == 2) {
            robot(1).interface->draw({K::Line, 1, 2.5, 30, 40, 255, {}});
            robot(1).interface->draw({K::Text, 10, 20, 0, 0, 0xFF00, "caf\xE9 \"aim\""});
        }
        if (w.turnCounter == 3) robot(1).interface->draw({K::Circle, 100, 200, 15, 0, 0, {}});
    });
    w.recFileName = "drawn.rec";
    form->startButton()->click();
    ASSERT_FALSE(fileText(dir.file("drawn.rec")).empty());
    // Whole arena units on an arena this size; colours only where they change.
    ASSERT_GE(std::min(w.arenaWidth, w.arenaHeight), 256);
    const std::string aw = std::to_string(w.arenaWidth), ah = std::to_string(w.arenaHeight);
    std::string text;
    ASSERT_TRUE(readSideFile(dir.file("drawn.rec.draw.jsonl.gz"), 1 << 20, text));
    EXPECT_EQ(text, "{\"game\":1,\"aw\":" + aw + ",\"ah\":" + ah + ",\"step\":10}\n"
                    "[2,1,\"k\",255,\"l\",1,3,30,40,\"k\",65280,\"t\",10,20,\"caf\xC3\xA9 \\\"aim\\\"\"]\n"
                    "[3,1,\"c\",100,200,15]\n");
}

TEST_F(DrawingTest, AnUnrecordedMatchWritesNoDrawingFile) {
    twoRobots();
    w.gameCount = 1;
    onCore(1, [this] { robot(1).interface->draw({K::Line, 0, 0, 1, 1, 0, {}}); });
    watch([this] {
        if (w.turnCounter == 3) form->endMatchButton()->click();
        return false;
    });
    w.recFileName = "none.rec";
    form->startButton()->click();
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.rec.draw.jsonl.gz")));
}

TEST(DrawSidecarFile, AFloodStopsAtTheCapWithOneNote) {
    TempFolder dir;
    DrawingFile file(4096);
    ASSERT_TRUE(file.start(dir.file("f.rec")));
    RobotDrawing d;
    d.slot = 0;
    d.game = 1;
    d.arenaWidth = d.arenaHeight = 100;
    d.shapes.assign(10, DrawShape{K::Line, 1, 2, 3, 4, 5, {}});
    for (int i = 1; i <= 100; ++i) {
        d.turn = i;
        file.add({d});
    }
    EXPECT_TRUE(file.capped());
    file.stop();
    std::string text;
    ASSERT_TRUE(readSideFile(dir.file("f.rec.draw.jsonl.gz"), 1 << 20, text));
    EXPECT_LE(text.size(), 4096u + 200u);
    EXPECT_NE(text.find("The drawing file is full"), std::string::npos);
}
