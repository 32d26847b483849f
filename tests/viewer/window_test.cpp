// Gorview's window, offscreen: layout, playback from "Start" or the arena,
// the log in the text panel, a second playback, files without an end record.
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/cmdlg.h"
#include "support/temp_folder.h"
#include "viewer/form1.h"
#include "viewer/picture_image.h"

using namespace gorvik;
using namespace gorvik::view;

namespace {

std::string write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string bytes(std::initializer_list<int> list) {
    std::string b;
    for (int v : list) b += static_cast<char>(v);
    return b;
}

// Three frames: two robots, then one, with text on the first and last.
std::string threeFrames(bool end) {
    std::string b;
    b += bytes({0x2c, 2, 0x40, 0x40, 0, 0, 0, 0xA0, 0xA0, 0x40, 0x40, 0x40, 0}) + "Hi\r\n" + bytes({0});
    b += bytes({0x2c, 2, 0x42, 0x40, 0, 0, 0, 0xA0, 0xA2, 0x40, 0x40, 0x40, 1, 0x10, 0x10, 0});
    b += bytes({0x2c, 1, 0x44, 0x40, 0, 0, 0, 0}) + "bye\r\n" + bytes({0});
    if (end) b += bytes({0xff}) + "end\r\n" + bytes({0});
    return b;
}

Picture expectedAfterThreeFrames() {
    ReplayView v;
    rec::Record f;
    f.scale = 44;
    f.robotCount = 1;
    f.robots[0] = {0x44, 0x40, 0, 0, 0};
    v.show(f);
    return v.picture;
}

bool waitFinished(QSignalSpy& spy) { return spy.count() > 0 || spy.wait(5000); }

}  // namespace

TEST(Window, LayoutAndCaption) {
    Form1 form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "Robot match viewer");
    EXPECT_EQ(form.startButton()->text(), "&Start");
    EXPECT_EQ(form.arena()->objectName(), "Arena");
    EXPECT_EQ(form.startButton()->objectName(), "Command1");
    EXPECT_EQ(form.textPanel()->objectName(), "Text1");
    // The window resizes; the controls lie between the arena and the text,
    // none of them over the arena.
    EXPECT_NE(form.minimumSize(), form.maximumSize());
    const QRect arena = form.arena()->geometry();
    for (QWidget* c : std::initializer_list<QWidget*>{form.startButton(), form.playButton(), form.stepButton(),
                                                      form.positionSlider(), form.speedBox(), form.positionLabel()}) {
        EXPECT_FALSE(c->geometry().intersects(arena)) << c->objectName().toStdString();
        EXPECT_GE(c->geometry().top(), arena.bottom());
        EXPECT_LE(c->geometry().bottom(), form.textPanel()->geometry().top());
    }
    // Grown, the square view grows with it.
    form.resize(900, 1000);
    QApplication::processEvents();
    EXPECT_GE(form.arena()->viewRect().width(), 600);
    EXPECT_EQ(form.arena()->viewRect().width(), form.arena()->viewRect().height());
}

namespace {
// Dark pixels of the window's arena as shown on screen.
int inkPixels(const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) n += qGray(shot.pixel(x, y)) < 128;
    return n;
}
}  // namespace

TEST(Window, ArenaIsDrawnSharpAtItsSize) {
    // One robot in the middle: at twice the size its outline has about twice
    // the ink, where a stretched 256-pixel picture would have four times.
    test::TempFolder dir;
    Form1 form(write(dir.file("m.rec"), bytes({0x2c, 1, 0x80, 0x80, 0, 0, 0, 0, 0, 0xff, 0})));
    form.show();
    form.player().seek(1);
    auto shotAt = [&](int side) {
        form.arena()->resize(side + 2, side + 2);
        const QRect v = form.arena()->viewRect().toRect();
        return form.arena()->grab(v).toImage();
    };
    const QImage small = shotAt(256), large = shotAt(512);
    ASSERT_EQ(large.width(), 512 * large.devicePixelRatio());
    const int a = inkPixels(small), b = inkPixels(large);
    EXPECT_GT(a, 20);
    EXPECT_GT(b, a * 3 / 2);
    EXPECT_LT(b, a * 3);
    // The robot sits in the middle of the view at both sizes.
    EXPECT_LT(qGray(large.pixel(256 + 1, 256 - 11 * 2 + 1)), 200);  // the front arc, up
}

TEST(Window, ControlsPauseStepSeekAndShowTheTurn) {
    test::TempFolder dir;
    std::string b;
    // Two games: three turns with a robot, a turn without, then two more.
    for (int k = 0; k < 3; ++k) b += bytes({0x2c, 1, 0x40 + k, 0x40, 0, 0, 0, 0, 0});
    b += bytes({0x2c, 0, 0, 0});
    for (int k = 0; k < 2; ++k) b += bytes({0x2c, 1, 0x80, 0x40 + k, 0, 0, 0, 0, 0});
    b += bytes({0xff, 0});
    Form1 form(write(dir.file("m.rec"), b));
    form.show();
    EXPECT_EQ(form.positionSlider()->maximum(), 6);
    EXPECT_EQ(form.positionLabel()->text(), "Game -  Turn -");
    form.stepButton()->click();
    form.stepButton()->click();
    EXPECT_EQ(form.player().position(), 2);
    EXPECT_EQ(form.positionSlider()->value(), 2);
    EXPECT_EQ(form.positionLabel()->text(), "Game 1  Turn 2");
    form.positionSlider()->setValue(5);
    EXPECT_EQ(form.player().position(), 5);
    EXPECT_EQ(form.positionLabel()->text(), "Game 2  Turn 1");
    EXPECT_EQ(form.player().view().shownRobots[0].x, 0x80);
    form.positionSlider()->setValue(1);  // backwards
    EXPECT_EQ(form.positionLabel()->text(), "Game 1  Turn 1");
    EXPECT_EQ(form.player().view().shownRobots[0].x, 0x40);
    // Play goes on from there to the end at 8x, then Pause reads Play.
    form.speedBox()->setCurrentIndex(form.speedBox()->count() - 1);
    EXPECT_EQ(form.player().speed(), 8.0);
    EXPECT_EQ(form.speedBox()->itemText(0), "1/4x");
    QSignalSpy done(&form.player(), &Player::finished);
    form.playButton()->click();
    EXPECT_EQ(form.playButton()->text(), "Pause");
    ASSERT_TRUE(waitFinished(done));
    EXPECT_EQ(form.player().position(), 6);
    EXPECT_EQ(form.playButton()->text(), "Play");
    EXPECT_EQ(form.positionLabel()->text(), "Game 2  Turn 2");
}

TEST(Window, StartPlaysToTheEndRecordAndAgain) {
    test::TempFolder dir;
    Form1 form(write(dir.file("m.rec"), threeFrames(true)));
    form.show();
    QSignalSpy done(&form.player(), &Player::finished);
    QTest::mouseClick(form.startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFinished(done));
    EXPECT_TRUE(form.player().stopped());
    EXPECT_EQ(form.player().framesShown(), 3);
    EXPECT_EQ(form.player().stop(), rec::Reader::Stop::endRecord);
    EXPECT_EQ(form.textPanel()->toPlainText(), "Hi\nbye\nend\n");
    QImage shown = form.arena()->image();
    QImage want = toImage(expectedAfterThreeFrames());
    EXPECT_EQ(shown, want);

    // A click on the arena plays it again from the first frame; the text comes again.
    QTest::mouseClick(form.arena(), Qt::LeftButton, {}, QPoint(100, 200));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(form.player().framesShown(), 3);
    EXPECT_EQ(form.textPanel()->toPlainText(), "Hi\nbye\nend\nHi\nbye\nend\n");
    EXPECT_EQ(form.arena()->image(), want);
}

TEST(Window, CaptionCountsSecondsWhilePlaying) {
    test::TempFolder dir;
    // 200 empty turns: about 3.7 s of playback.
    std::string b;
    for (int i = 0; i < 200; ++i) b += bytes({22, 0, 0, 0});
    Form1 form(write(dir.file("long.rec"), b));
    form.player().play();
    QTest::qWait(1300);
    form.updateCaption();
    EXPECT_TRUE(form.windowTitle().startsWith("Robot match viewer - ")) << form.windowTitle().toStdString();
    EXPECT_TRUE(form.windowTitle().endsWith(" seconds"));
    EXPECT_FALSE(form.player().stopped());
    EXPECT_GT(form.player().framesShown(), 20);
}

TEST(Window, RecordingsWithoutEndRecordStopAtTheLastWholeFrame) {
    test::TempFolder dir;
    std::string cut = threeFrames(false);
    cut += bytes({0x2c, 3, 1, 2});  // a frame cut short by the end of the file
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"noend", threeFrames(false)}, {"cut", cut}}) {
        SCOPED_TRACE(name);
        Form1 form(write(dir.file(name + ".rec"), bytes));
        QSignalSpy done(&form.player(), &Player::finished);
        form.player().play();
        ASSERT_TRUE(waitFinished(done));
        EXPECT_EQ(form.player().framesShown(), 3);
        EXPECT_EQ(form.textPanel()->toPlainText(), "Hi\nbye\n");
        EXPECT_EQ(form.arena()->image(), toImage(expectedAfterThreeFrames()));
    }
}

TEST(Window, FirstByte255ShowsTheTextAndStops) {
    test::TempFolder dir;
    Form1 form(write(dir.file("e.rec"), bytes({0xff}) + "only text\r\n" + bytes({0})));
    QSignalSpy done(&form.player(), &Player::finished);
    form.player().play();
    ASSERT_TRUE(waitFinished(done));
    EXPECT_EQ(form.player().framesShown(), 0);
    EXPECT_EQ(form.textPanel()->toPlainText(), "only text\n");
    EXPECT_EQ(form.arena()->image(), toImage(Picture()));
}

TEST(Window, StartUpAsksForTheRecordingInTheOpenDialog) {
    struct Answer : FileChooser {
        std::optional<std::string> reply;
        std::vector<FileRequest> asked;
        bool choose(const FileRequest& r, std::string& chosen) override {
            asked.push_back(r);
            if (reply) chosen = *reply;
            return reply.has_value();
        }
    };
    Form1 form;
    for (const std::optional<std::string>& reply : {std::optional<std::string>("  /tmp/a match.rec "), std::optional<std::string>()}) {
        Answer answer;
        answer.reply = reply;
        Cmdlg cmdlg(&answer);
        const std::string chosen = chooseRecording(cmdlg, &form);
        EXPECT_EQ(chosen, reply ? "/tmp/a match.rec" : "");  // cancelled: empty, the viewer ends
        ASSERT_EQ(answer.asked.size(), 1u);
        const FileRequest& r = answer.asked[0];
        EXPECT_EQ(r.kind, FileRequest::Kind::Open);
        EXPECT_EQ(r.title, "Choose recording to playback");
        EXPECT_EQ(r.filter, std::string("Match recordings (*.rec)\0*.rec\0All files (*.*)\0*.*\0\0", 52));
        EXPECT_EQ(r.initialName, "");
        EXPECT_FALSE(r.folder.has_value());
        EXPECT_EQ(r.owner, &form);
    }
}

namespace {

// Two games: two robots, two, one (a death at position 3), none; then one
// robot for two turns.
std::string twoGamesWithADeath() {
    std::string b;
    const std::string two = bytes({0x2c, 2, 0x40, 0x40, 0, 0, 0, 0xA0, 0xA0, 0x40, 0x40, 0x40, 0, 0});
    b += two + two;
    b += bytes({0x2c, 1, 0x44, 0x40, 0, 0, 0, 0, 0});
    b += bytes({0x2c, 0, 0, 0});
    for (int k = 0; k < 2; ++k) b += bytes({0x2c, 1, 0x80, 0x40 + k, 0, 0, 0, 0, 0});
    return b + bytes({0xff, 0});
}

}  // namespace

// The timeline: each game's start and each death are found and marked, a
// click on the groove goes there, and the keys go from game to game and to
// the next death.
TEST(Window, TheTimelineMarksGamesAndDeathsAndItsKeysAndClicksGoThere) {
    test::TempFolder dir;
    Form1 form(write(dir.file("m.rec"), twoGamesWithADeath()));
    form.resize(700, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Player& p = form.player();
    EXPECT_EQ(p.gameStarts(), (std::vector<int64_t>{1, 5}));
    EXPECT_EQ(p.deaths(), (std::vector<int64_t>{3}));
    const struct {
        int game, turn;
        int64_t position;
    } at[] = {{1, 1, 1}, {1, 2, 2}, {1, 0, 1}, {1, 99, 4}, {2, 1, 5}, {2, 2, 6}, {2, 9, 6}, {3, 1, -1}, {0, 1, -1}};
    for (const auto& a : at) EXPECT_EQ(p.positionOf(a.game, a.turn), a.position) << a.game << ":" << a.turn;

    const struct {
        Qt::Key key;
        int64_t then;
    } keys[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 5}, {Qt::Key_PageDown, 5}, {Qt::Key_PageUp, 1},
                {Qt::Key_PageUp, 0},   {Qt::Key_D, 3},        {Qt::Key_D, 3},        {Qt::Key_PageDown, 5}};
    for (const auto& k : keys) {
        QTest::keyClick(&form, k.key);
        EXPECT_EQ(p.position(), k.then) << QKeySequence(k.key).toString().toStdString();
    }

    // A click on the groove, away from the handle: exactly there.
    Timeline* t = form.positionSlider();
    form.player().seek(0);
    for (int64_t want : {5, 2, 6, 3}) {
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->xOf(want), t->height() / 2));
        EXPECT_EQ(p.position(), want);
        EXPECT_EQ(t->value(), want);
    }
    // The marks: the game starts dark at the top edge, the death red at the bottom.
    form.player().seek(0);
    const QImage shown = t->grab().toImage();
    const QColor death = shown.pixelColor(t->xOf(3), t->height() - 2);
    EXPECT_GT(death.red(), 150);
    EXPECT_LT(death.green(), 80);
    EXPECT_LT(shown.pixelColor(t->xOf(5), 1).lightness(), 100);
    EXPECT_GT(shown.pixelColor(t->xOf(4), 1).lightness(), 150) << "no mark between";
}

// Space is Play/Pause also right after a click on "Start": the playback is
// held where it is, not started again.
TEST(Window, SpaceAfterStartPausesAndSpaceAgainGoesOn) {
    test::TempFolder dir;
    std::string b;
    for (int k = 0; k < 3000; ++k) b += bytes({0x2c, 1, 0x40 + k % 64, 0x40, 0, 0, 0, 0, 0});
    Form1 form(write(dir.file("long.rec"), b + bytes({0xff, 0})));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.startButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.player().position() > 5; }, 5000));
    QTest::keyClick(&form, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.player().paused(); }, 2000));
    const int64_t held = form.player().position();
    EXPECT_GT(held, 5);
    QTest::qWait(100);
    EXPECT_EQ(form.player().position(), held);
    EXPECT_EQ(form.playButton()->text(), "Play");
    QTest::keyClick(&form, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.player().paused(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.player().position() > held; }, 5000));
    // Wherever the focus is, Space holds and goes on.
    for (QWidget* focus : std::initializer_list<QWidget*>{form.textPanel(), form.speedBox(), form.positionSlider()}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        focus->setFocus();
        const bool before = form.player().paused();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.player().paused() != before; }, 2000));
    }
}
