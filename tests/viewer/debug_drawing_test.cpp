// The robots' debug drawing beside a recording: written by the game's
// writer, read back by gorview, and painted over the turn it belongs to.
#include <gtest/gtest.h>

#include <fstream>

#include <QCheckBox>
#include <QImage>
#include <QSlider>

#include "recording/console_sidecar.h"
#include "support/temp_folder.h"
#include "viewer/drawing_replay.h"
#include "viewer/form1.h"

using namespace gorvik;
using namespace gorvik::view;

namespace {

using K = DrawShape::Kind;

// The height is three quarters of the width: 800 gives 600 and 100 gives 75.
RobotDrawing drawing(int game, int turn, int slot, std::vector<DrawShape> shapes, int arena = 800) {
    RobotDrawing d;
    d.game = game;
    d.turn = turn;
    d.slot = slot;
    d.arenaWidth = arena;
    d.arenaHeight = arena * 3 / 4;
    d.shapes = std::move(shapes);
    return d;
}

// Each drawing goes in its own add call. An ASSERT failure here returns only from this helper.
void writeDrawings(const std::string& rec, const std::vector<RobotDrawing>& all) {
    DrawingFile file;
    ASSERT_TRUE(file.start(rec));
    for (const RobotDrawing& d : all) file.add({d});
}

// The comparison is field by field, so a failure shows which entry differs.
void expectSame(const std::vector<RobotDrawing>& got, const std::vector<RobotDrawing>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].game, want[i].game);
        EXPECT_EQ(got[i].turn, want[i].turn);
        EXPECT_EQ(got[i].slot, want[i].slot);
        EXPECT_EQ(got[i].arenaWidth, want[i].arenaWidth);
        EXPECT_EQ(got[i].arenaHeight, want[i].arenaHeight);
        EXPECT_EQ(got[i].shapes, want[i].shapes) << i;
    }
}

// Each int is narrowed to one char, so values above 127 become bytes rather than characters.
std::string bytes(std::initializer_list<int> list) {
    std::string b;
    for (int v : list) b += static_cast<char>(v);
    return b;
}

// Converting to RGB32 first lets pixelColor read any grabbed format. A pixel counts only if it is
// clearly blue: blue above 150, red and green below 130.
int bluePixels(const QImage& shot) {
    const QImage img = shot.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.blue() > 150 && c.red() < 130 && c.green() < 130;
        }
    return n;
}

}  // namespace

TEST(ReplayDrawing, WhatTheGameWritesIsReadBackShapeForShape) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    // Whole units on a big arena, tenths on a small one; a robot's shapes of
    // one kind at one place go as changes from its turn before, any other
    // kind or a new game as they are.
    const std::vector<RobotDrawing> written = {
        drawing(1, 2, 0, {{K::Line, 1, 3, -30, 1e6, 255, ""}, {K::Circle, 100, 200, 15, 0, 0xFFFFFF, ""}}),
        drawing(1, 2, 3, {{K::Rect, 10, 20, 30, 40, 0xFF00, ""}, {K::Text, 5, 6, 0, 0, 1, "caf\xE9 \"q\" \\"}}),
        drawing(1, 3, 0, {{K::Line, 2, 1, -31, -1e6, 255, ""}, {K::Rect, 100, 200, 15, 16, 0, ""}}),
        drawing(1, 4, 0, {{K::Line, 2, 1, -31, -1e6, 7, ""}}),
        drawing(2, 1, 100, {{K::Text, 0.1, 0.2, 0, 0, 0, ""}, {K::Circle, -2.5, 3.7, 15.3, 0, 9, ""}}, 100),
        drawing(2, 2, 100, {{K::Text, 0.4, -0.2, 0, 0, 0, "t"}}, 100),
    };
    writeDrawings(rec, written);
    expectSame(readDrawFile(rec), written);
    ReplayDrawings r;
    r.load(rec);
    // Turn 1:2 holds two drawings, from slots 0 and 3. Turn 1:5 has none. Turn 2:1 has one, found
    // by its slot.
    EXPECT_EQ(r.at(1, 2).size(), 2u);
    EXPECT_EQ(r.at(1, 5).size(), 0u);
    ASSERT_EQ(r.at(2, 1).size(), 1u);
    EXPECT_EQ(r.at(2, 1)[0]->slot, 100);
}

// On the 800 arena values round to whole units: 2.4 to 2, 2.6 to 3, -0.4 to 0, and 1e9 is held at
// DrawLimits::farthest. On the 100 arena they round to tenths: 2.44 to 2.4, 2.46 to 2.5, -0.04 to
// 0.
TEST(ReplayDrawing, NumbersAreKeptToTheirStep) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    writeDrawings(rec, {drawing(1, 1, 0, {{K::Line, 2.4, 2.6, -0.4, 1e9, 0, ""}}),
                        drawing(2, 1, 0, {{K::Line, 2.44, 2.46, -0.04, 0, 0, ""}}, 100)});
    const auto got = readDrawFile(rec);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].shapes[0], (DrawShape{K::Line, 2, 3, 0, DrawLimits::farthest, 0, ""}));
    EXPECT_EQ(got[1].shapes[0], (DrawShape{K::Line, 2.4, 2.5, 0, 0, 0, ""}));
}

// A missing file gives an empty list first. The same file then mixes lines before any game header,
// rejected shapes, an oversized line and a game with a zero arena width; only two drawings
// survive.
TEST(ReplayDrawing, DamagedOrHostileFilesGiveWhatCanBeRead) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    EXPECT_TRUE(readDrawFile(rec).empty());  // no file
    std::string many = "[3,0";
    for (int i = 0; i < 200; ++i) many += ",\"l\",0,0,1,1";
    many += "]";
    std::ofstream(drawSidecarPath(rec), std::ios::binary)
        << "not json\n"
        << "[1,0,\"l\",0,0,1,1]\n"  // before any game's line
        << "{\"game\":1,\"aw\":100,\"ah\":100,\"step\":1}\n"
        << "[1,200,\"l\",0,0,1,1]\n"  // no such slot
        << "[1,0,\"b\",1,2,3,4]\n"    // no such shape
        << "[1,0,\"l\",1,2,3]\n"      // too short
        << "[1,0,\"c\",\"x\",1,1]\n"
        << "[1,0,\"l\",1e300,0,1,1]\n"  // far past any arena
        << "[1,0,\"k\",16777216,\"l\",1,1,1,1]\n"  // no such colour
        << "[2,0,\"k\",4,\"c\",10,20,30]\n"
        << many << "\n"
        << "{\"capped\":\"full\"}\n"
        << "{\"game\":2,\"aw\":0,\"ah\":100,\"step\":1}\n"  // no arena
        << "[1,0,\"l\",0,0,1,1]\n";
    const auto got = readDrawFile(rec);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].shapes.size(), 1u);
    // On this 100-wide arena the circle's 10, 20 and 30 come back as 1, 2 and 3, with colour 4.
    EXPECT_EQ(got[0].shapes[0], (DrawShape{K::Circle, 1, 2, 3, 0, 4, ""}));
    // The line of 200 lines is cut to DrawLimits::shapesPerTurn shapes, not dropped.
    EXPECT_EQ(got[1].shapes.size(), size_t(DrawLimits::shapesPerTurn));
}

TEST(ReplayDrawing, TheWindowPaintsTheTurnsShapesAndTheSwitchHidesThem) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    std::string b;
    // Three frames plus the two closing bytes, so the slider has positions 1 to 3.
    for (int k = 0; k < 3; ++k) b += bytes({0x2c, 1, 0x40 + k, 0x40, 0, 0, 0, 0, 0});
    b += bytes({0xff, 0});
    std::ofstream(rec, std::ios::binary) << b;
    // Turn 2: a blue cross over the whole arena and a blue box.
    writeDrawings(rec, {drawing(1, 2, 0,
                                {{K::Line, 0, 0, 800, 600, 0xFF0000, ""},
                                 {K::Line, 800, 0, 0, 600, 0xFF0000, ""},
                                 {K::Rect, 300, 200, 200, 200, 0xFF0000, ""}})});
    Form1 form(rec);
    form.show();
    EXPECT_TRUE(form.drawingBox()->isVisibleTo(&form));
    // Each shot regrabs the arena widget, so it reflects the current slider and switch.
    auto shot = [&] { return bluePixels(form.arena()->grab().toImage()); };
    form.positionSlider()->setValue(1);
    EXPECT_TRUE(form.arena()->drawings().empty());
    // Position 1 has no drawing; fewer than 5 blue pixels allows for stray antialiasing.
    EXPECT_LT(shot(), 5);
    form.positionSlider()->setValue(2);
    ASSERT_EQ(form.arena()->drawings().size(), 1u);
    const int shown = shot();
    EXPECT_GT(shown, 300);
    // The cross meets in the middle of the view.
    const QRectF v = form.arena()->viewRect();
    // The arena point (400, 300) is where the two diagonals of an 800 by 600 arena cross. The
    // mapping must put it within 2 pixels of the view's centre.
    const QPointF mid = form.arena()->arenaToWidget(800, 600).map(QPointF(400, 300));
    EXPECT_NEAR(mid.x(), v.center().x(), 2);
    EXPECT_NEAR(mid.y(), v.center().y(), 2);
    form.drawingBox()->click();
    // One click hides the shapes, and a second click must bring back exactly the same pixel count.
    EXPECT_LT(shot(), 5);
    form.drawingBox()->click();
    EXPECT_EQ(shot(), shown);
    form.positionSlider()->setValue(3);
    // Turn 3 has no drawing of its own, so turn 2's shapes must not linger.
    EXPECT_LT(shot(), 5);
}

TEST(ReplayDrawing, WithoutADrawingFileTheSwitchIsHidden) {
    test::TempFolder dir;
    const std::string rec = dir.file("m.rec");
    std::ofstream(rec, std::ios::binary) << bytes({0x2c, 1, 0x40, 0x40, 0, 0, 0, 0, 0, 0xff, 0});
    Form1 form(rec);
    form.show();
    // With no drawing sidecar next to the recording, the switch is never shown.
    EXPECT_FALSE(form.drawingBox()->isVisibleTo(&form));
}
