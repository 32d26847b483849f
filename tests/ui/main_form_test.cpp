// The main window: every button with and without a match, the two timers,
// the mouse, the sound box, the hidden command box and closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <fstream>

#include "engine/settings.h"
#include "ui/arena_view.h"
#include "ui/debugger_panel.h"
#include "ui/load_dialog.h"
#include "ui/robot_editors.h"
#include "ui/results_window.h"
#include "ui/robot_console.h"
#include "ui/settings_dialog.h"
#include "window_fixture.h"

#include <QListWidget>
#include <QScreen>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <cmath>
#include <tuple>

#include "display/surface.h"
#include "robot/robot_interface.h"
#include "ui/arena_view.h"
#include "support/slurp.h"

using namespace gorvik;
using namespace gorvik::test;
namespace fs = std::filesystem;

namespace {

using gorvik::test::slurp;

struct MainFormTest : WindowTest {
    // Runs `action` from the event queue at the yield after turn `turn` of
    // the game with `gamesLeft` games left (robot 0's program watches).
    void at(int gamesLeft, int turn, std::function<void()> action) {
        watch([this, gamesLeft, turn, action] {
            if (w.gamesLeft != gamesLeft || w.turnCounter != turn) return false;
            soon(action);
            return true;
        });
    }
    // The watchers of twoRobots() on robots already added.
    void twoRobotsWatchOnly() {
        onCore(0, [this] {
            for (auto& f : watchers)
                if (f && f()) f = nullptr;
        });
    }
};

}  // namespace

TEST_F(MainFormTest, ControlsCarryTheirNamesAndCaptions) {
    struct Control {
        const char* name;
        const char* text;
    };
    const Control buttons[] = {{"Command1", "start"},     {"Command2", "pause"},  {"Command3", "end game"},
                               {"Command5", "end match"}, {"Command4", "load bots"}, {"Command6", "config"},
                               {"Command7", "about"}};
    for (const Control& c : buttons) {
        auto* b = form->findChild<QPushButton*>(c.name);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text().toStdString(), c.text);
    }
    EXPECT_EQ(form->windowTitle(), "Gorvik 0.072");
    EXPECT_NE(form->findChild<ArenaView*>("Picture1"), nullptr);
    EXPECT_NE(form->findChild<QLabel*>("Label1"), nullptr);
    EXPECT_NE(form->findChild<QLabel*>("Label2"), nullptr);
    auto* sound = form->findChild<QCheckBox*>("chSound");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->text(), "Enable sound");
    EXPECT_FALSE(sound->isChecked());
    auto* link = form->findChild<QLineEdit*>("RBLink");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isHidden());
    EXPECT_EQ(form->findChild<QTimer*>("Timer1")->interval(), 500);
    EXPECT_EQ(form->findChild<QTimer*>("Timer2")->interval(), 45);
    EXPECT_EQ(form->arena()->size(), QSize(404, 404));
}

TEST_F(MainFormTest, ButtonsWithoutAMatchAnswerWithTheirMessages) {
    form->pauseButton()->click();
    form->endGameButton()->click();
    form->endMatchButton()->click();
    form->startButton()->click();
    EXPECT_EQ(boxes, (std::vector<Box>{{"A match must be running for you to pause it", ""},
                                       {"No match is running, and therefore there is no game to eng", ""},
                                       {"No match is running", ""},
                                       {"You must first load robots into the match", ""}}));
    EXPECT_EQ(form->pauseButton()->text(), "pause");
}

TEST_F(MainFormTest, AboutBoxNamesTheProductFirstAndEndsEveryLine) {
    form->aboutButton()->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "About");
    const std::string& t = boxes[0].text;
    EXPECT_EQ(t.rfind("Tarnwick (Gorvik)\r\n", 0), 0u);
    int lines = 0;
    for (size_t at = t.find("\r\n"); at != std::string::npos; at = t.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(t.substr(t.size() - 2), "\r\n");
}

TEST_F(MainFormTest, PauseResumeEndGameAndEndMatchDuringAMatch) {
    twoRobots();
    w.gameCount = 2;
    std::vector<std::string> seen;
    int32_t pausedAt = -1;
    at(2, 3, [&] {
        form->pauseButton()->click();
        seen.push_back("paused:" + form->pauseButton()->text().toStdString());
        pausedAt = w.turnCounter;
        // Still paused a little later: no turn has been played meanwhile.
        QTimer::singleShot(30, [&] {
            seen.push_back(w.turnCounter == pausedAt ? "held" : "moved");
            form->pauseButton()->click();
            seen.push_back("resumed:" + form->pauseButton()->text().toStdString());
        });
    });
    at(2, 10, [&] {
        form->loadButton()->click();   // refused during a match
        form->startButton()->click();  // already running
        form->endGameButton()->click();
    });
    at(1, 1, [&] { seen.push_back("game 2 starts with:" + form->pauseButton()->text().toStdString()); });
    at(1, 3, [&] {
        form->pauseButton()->click();
        seen.push_back("paused:" + form->pauseButton()->text().toStdString());
        form->endMatchButton()->click();  // also ends a paused game
    });
    form->startButton()->click();
    EXPECT_EQ(seen, (std::vector<std::string>{"paused:resume", "held", "resumed:pause", "game 2 starts with:pause",
                                              "paused:resume"}));
    EXPECT_EQ(boxes, (std::vector<Box>{{"You must end the current match first", ""},
                                       {"The match has already started", ""}}));
    EXPECT_LE(w.gamesLeft, 0);  // "end match" leaves -1 once the game loop counts the ended game
    EXPECT_FALSE(w.matchActive);
    EXPECT_EQ(form->pauseButton()->text(), "pause");
    // The match ran to its end: results written, labels emptied, results in the link.
    const std::string results = slurp(dir.file("results.txt"));
    EXPECT_NE(results.find("Alpha.0 -> "), std::string::npos);
    EXPECT_NE(results.find("Beta.1 -> "), std::string::npos);
    // The status says who won where the games left were.
    EXPECT_TRUE(status().starts_with("Match over: ")) << status();
    EXPECT_EQ(form->turnsLabel()->text(), "");
    EXPECT_TRUE(form->commandLink()->text().startsWith("Alpha.0 -> ") ||
                form->commandLink()->text().startsWith("Beta.1 -> "));
}

TEST_F(MainFormTest, StatusShowsGamesLeftAndResultsWindowRanksEachGame) {
    twoRobots();
    w.gameCount = 3;
    std::vector<std::string> statuses;
    for (int g = 3; g >= 1; --g)
        at(g, 2, [&, g] {
            statuses.push_back(status());
            EXPECT_TRUE(form->results()->isVisible());
            EXPECT_EQ(form->results()->ranking()->count(), 2);
            if (g > 0) form->endGameButton()->click();
        });
    form->startButton()->click();
    EXPECT_EQ(statuses, (std::vector<std::string>{"3 games left", "2 games left", "1 game left"}));
}

TEST_F(MainFormTest, TurnsPerSecondLabelEveryHalfSecond) {
    EXPECT_EQ(MainForm::turnsPerSecondText(91), "184 t/s");
    EXPECT_EQ(MainForm::turnsPerSecondText(100), "202 t/s");
    EXPECT_EQ(MainForm::turnsPerSecondText(1), "2 t/s");
    form->rateTick();
    EXPECT_EQ(form->turnsLabel()->text(), "");  // no turns: unchanged
    w.turnCounter = 91;
    form->rateTick();
    EXPECT_EQ(form->turnsLabel()->text(), "184 t/s");
    w.turnCounter = 191;
    form->rateTick();
    EXPECT_EQ(form->turnsLabel()->text(), "202 t/s");
    w.turnCounter = 5;  // a new game: one tick leaves the label as it is
    form->rateTick();
    EXPECT_EQ(form->turnsLabel()->text(), "202 t/s");
    w.turnCounter = 14;
    form->rateTick();
    EXPECT_EQ(form->turnsLabel()->text(), "18 t/s");  // 9 * 18.2 / 9 = 18.2
}

TEST_F(MainFormTest, TickStopsTheGunToneOnlyAfterATickWithoutAShot) {
    form->soundBox()->click();
    ASSERT_TRUE(midi.midiOpen());
    // Opening sets the gunshot and square-wave programs.
    EXPECT_EQ(midiOut.sent, (std::vector<uint32_t>{0xC0u | (127u << 8), 0xC1u | (80u << 8)}));
    midiOut.sent.clear();
    w.shotFired = true;
    form->tick();
    EXPECT_FALSE(w.shotFired);
    EXPECT_TRUE(midiOut.sent.empty());
    form->tick();
    EXPECT_EQ(midiOut.sent, (std::vector<uint32_t>{0x80u | 1u | (60u << 8)}));
    form->soundBox()->click();
    EXPECT_FALSE(midi.midiOpen());
    EXPECT_EQ(midiOut.closes, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFormTest, SoundBoxThatCannotOpenSaysSoAndStaysChecked) {
    midiOut.available = false;
    form->soundBox()->click();
    EXPECT_TRUE(form->soundBox()->isChecked());
    EXPECT_EQ(boxes, (std::vector<Box>{
                         {"Cannot open midi. Either you have no sound card or another program is hogging the midi.",
                          ""}}));
    EXPECT_TRUE(midiOut.sent.empty());
    w.shotFired = false;
    form->tick();
    EXPECT_TRUE(midiOut.sent.empty());  // nothing goes to a closed device
}

TEST_F(MainFormTest, SoundBoxWithoutAnyDeviceSaysSoOnce) {
    MainForm bare(w, dialogs, nullptr);
    std::vector<Box> shown;
    bare.setMessageHandler([&](const std::string& t, const std::string& title) { shown.push_back({t, title}); });
    bare.tickTimer()->stop();
    bare.soundBox()->click();
    EXPECT_EQ(shown, (std::vector<Box>{{cannotOpenMidiText, ""}}));
    w.shotFired = true;
    bare.tick();
    EXPECT_FALSE(w.shotFired);
    bare.soundBox()->click();  // cleared: nothing to close, nothing said
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(MainFormTest, ClosingWithSoundOnClosesTheDeviceOnce) {
    form->soundBox()->click();
    ASSERT_TRUE(midi.midiOpen());
    form->show();
    form->close();
    EXPECT_FALSE(midi.midiOpen());
    EXPECT_EQ(midiOut.closes, 1);
    form->close();  // a second close changes nothing
    EXPECT_EQ(midiOut.closes, 1);
    EXPECT_EQ(midiOut.opens, 1);
}

TEST_F(MainFormTest, TickShowsTheTrackedRobotWithItsRank) {
    add("Alpha");
    add("Beta");
    add("Gamma");
    robot(0).score = 5;
    robot(1).score = 9;
    robot(2).score = 9;
    robot(1).energy = 812.5;
    robot(1).shields = 99.5;
    form->setStatus("before");
    form->tick();
    EXPECT_EQ(status(), "before");  // nobody tracked
    w.trackedRobot = 2;
    form->tick();
    EXPECT_EQ(status(), "Tracking: Beta.1\nEnergy: 812\nShields: 100\nRank: 1");
    w.trackedRobot = 1;
    form->tick();
    EXPECT_EQ(status(), "Tracking: Alpha.0\nEnergy: 0\nShields: 0\nRank: 3");
    w.trackedRobot = 7;  // an empty slot: the label stays
    form->tick();
    EXPECT_EQ(status(), "Tracking: Alpha.0\nEnergy: 0\nShields: 0\nRank: 3");
}

TEST_F(MainFormTest, StatusShowsAnAmpersandAsItself) {
    form->setStatus("R&D\r\nline 2");
    EXPECT_EQ(status(), "R&D\nline 2");
    EXPECT_EQ(form->statusLabel()->textFormat(), Qt::PlainText);
}

TEST_F(MainFormTest, BeginRequestStartsAMatchWhileTheTickKeepsTicking) {
    twoRobots();
    w.gameCount = 1;
    w.trackedRobot = 1;
    QElapsedTimer clock;
    bool tracked = false;
    watch([&] {
        if (!clock.isValid()) clock.start();
        if (status().rfind("Tracking: Alpha.0", 0) == 0) {
            tracked = true;
            soon([&] { form->endMatchButton()->click(); });
            return true;
        }
        if (clock.elapsed() > 5000) {
            soon([&] { form->endMatchButton()->click(); });
            return true;
        }
        QThread::msleep(1);
        return false;
    });
    form->tickTimer()->start();
    w.beginMatchRequested = true;
    form->tick();
    EXPECT_FALSE(w.beginMatchRequested);
    QElapsedTimer wait;
    wait.start();
    while (!w.matchActive && wait.elapsed() < 2000) QCoreApplication::processEvents();  // the match runs in here
    // The status was refreshed by the 45 ms tick while the match ran.
    EXPECT_TRUE(tracked);
    EXPECT_FALSE(w.matchActive);
    EXPECT_LE(w.gamesLeft, 0);  // "end match" leaves -1 once the game loop counts the ended game
    EXPECT_NE(slurp(dir.file("results.txt")).find("Alpha.0"), std::string::npos);
}

TEST_F(MainFormTest, LeftClickTracksTheNearestLiveRobotRightClickStops) {
    add("A");
    add("B");
    add("C");
    robot(0).ax = 100, robot(0).ay = 100;
    robot(1).ax = 600, robot(1).ay = 600;
    robot(2).ax = 120, robot(2).ay = 110;
    robot(0).dead = true;
    // The arena is 800 x 800 on 404 pixels: pixel (50, 50) is arena (99, 99).
    auto press = [&](QPoint p, Qt::MouseButton b) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), form->arena()->mapToGlobal(QPointF(p)), b, b,
                      Qt::NoModifier);
        QApplication::sendEvent(form->arena(), &e);
    };
    press({50, 50}, Qt::LeftButton);
    EXPECT_EQ(w.trackedRobot, 3);  // slot 0 is dead: slot 2 is nearest
    form->setStatus("kept");
    press({50, 50}, Qt::RightButton);
    EXPECT_EQ(w.trackedRobot, 0);
    EXPECT_EQ(status(), "kept");
    press({303, 303}, Qt::LeftButton);
    EXPECT_EQ(w.trackedRobot, 2);
    // Equal distances: the lower slot wins.
    robot(0).dead = false;
    robot(2).ax = 100, robot(2).ay = 100;
    press({50, 50}, Qt::LeftButton);
    EXPECT_EQ(w.trackedRobot, 1);
    // Nobody alive: slot 0.
    for (int i = 0; i < 3; ++i) robot(i).dead = true;
    press({300, 300}, Qt::LeftButton);
    EXPECT_EQ(w.trackedRobot, 1);
}

TEST_F(MainFormTest, MouseMoveGivesThePositionInArenaUnits) {
    w.arenaWidth = 1200;
    w.arenaHeight = 600;
    form->applySettingsToSurface();
    QMouseEvent e(QEvent::MouseMove, QPointF(202, 101), form->arena()->mapToGlobal(QPointF(202, 101)),
                  Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form->arena(), &e);
    EXPECT_DOUBLE_EQ(w.mouseX, 600.0);
    EXPECT_DOUBLE_EQ(w.mouseY, 150.0);
}

TEST_F(MainFormTest, LoadBotsOpensWithTheLastListInTheProgramFolder) {
    form->loadDialog()->list()->addItem("last list");
    int listed = -1;
    soon([&] {
        auto* dlg = openModal<LoadDialog>();
        ASSERT_NE(dlg, nullptr);
        listed = dlg->list()->count();
        dlg->cancelButton()->click();
    });
    form->loadButton()->click();
    EXPECT_EQ(listed, 1);  // the next match is one click away
    EXPECT_EQ(dialogs.dialogFolder, std::optional<std::string>(w.folder));
    EXPECT_TRUE(boxes.empty());
}

// Robots named on the command line: "load bots" lists them as "Load robots"
// would have left them (the next match is "Load into new match", "start"),
// "Add robot" opens where they live, and their files are watched: a change
// on disk is offered for the match.
TEST_F(MainFormTest, RobotsNamedOnTheCommandLineAreListedAndWatched) {
    fs::create_directories(dir.path / "mine");
    const std::string a = (dir.path / "mine" / "a.vbr").string(), b = (dir.path / "mine" / "b.jsr").string();
    std::ofstream(a) << "Sub Core\nEnd Sub\n";
    std::ofstream(b) << "function Core() {}\n";
    ASSERT_EQ(form->loadRobotFiles({a, b, a}), 3);
    LoadDialog* load = form->loadDialog();
    ASSERT_EQ(load->list()->count(), 3);
    const std::string listed[] = {a, b, a};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(load->entryPath(i), listed[i]);
        EXPECT_EQ(load->entryTeam(i), -1);
    }
    QStringList watched = form->editors()->watched();
    watched.sort();
    EXPECT_EQ(watched, (QStringList{QString::fromStdString(a), QString::fromStdString(b)}));
    QStringList offered;
    form->editors()->setOffer([&](const QString& f) {
        offered << f;
        return false;
    });
    std::ofstream(b, std::ios::trunc) << "function Core() { fire(1, 1); }\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 5000));
    EXPECT_EQ(offered, QStringList{QString::fromStdString(b)});

    // After the match the roster is empty; the dialog brings it back whole.
    w.robotCount = 0;
    load->loadIntoNewMatch();
    ASSERT_EQ(w.robotCount, 3);
    EXPECT_EQ(w.robots[1]->file, b);
    chooser.replies = {std::nullopt};
    load->addButton()->click();
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(dialogs.dialogFolder, std::optional<std::string>((dir.path / "mine").string()));
}

TEST_F(MainFormTest, ConfigAppliesTheNewArenaAndClearsTheView) {
    form->surface().setPenColor(colorBlack);
    form->surface().line(10, 10, 700, 700);
    soon([&] {
        auto* dlg = openModal<SettingsDialog>();
        ASSERT_NE(dlg, nullptr);
        dlg->widthText()->setText("1200");
        dlg->heightText()->setText("600");
        dlg->doneButton()->click();
    });
    form->configButton()->click();
    EXPECT_EQ(w.arenaWidth, 1200);
    EXPECT_EQ(w.arenaHeight, 600);
    EXPECT_DOUBLE_EQ(w.arenaAspect, 2.0);
    EXPECT_EQ(form->surface().extentWidth(), 1200);
    EXPECT_EQ(form->surface().extentHeight(), 600);
    const QImage img = form->surface().snapshot();
    EXPECT_EQ(img.pixel(100, 100) | 0xFF000000, 0xFFFFFFFFu);
}

TEST_F(MainFormTest, DebugLineShowsInTheStatusAndPausesTheGame) {
    twoRobots();
    w.gameCount = 1;
    std::string shown, caption;
    at(1, 2, [&] {
        form->debugPrint("Robot #0: \r\nhello");
        shown = status();
        caption = form->pauseButton()->text().toStdString();
        form->endMatchButton()->click();
    });
    form->startButton()->click();
    EXPECT_EQ(shown, "Robot #0: \nhello");
    EXPECT_EQ(caption, "resume");
}

TEST_F(MainFormTest, TheCommandLinkGoesThroughOneHandler) {
    form->setCommandText("Alpha -> 3\r\n");
    EXPECT_EQ(form->remote().link.text(), "Alpha -> 3\r\n");
    EXPECT_EQ(form->commandLink()->text(), "Alpha -> 3\r\n");  // RBLink mirrors the link
    // The text is read as a command, as the results text is at a match's end.
    form->setCommandText("GAMECOUNT 4");
    EXPECT_EQ(w.gameCount, 4);
    EXPECT_EQ(form->commandLink()->text(), "GAMECOUNT 4");
    // Text typed into the hidden box itself is not a command.
    form->commandLink()->setText("GAMECOUNT 8");
    EXPECT_EQ(w.gameCount, 4);
    EXPECT_EQ(form->remote().link.text(), "GAMECOUNT 4");
}

TEST_F(MainFormTest, ClosingWritesTheDefaultSettingsFile) {
    readSettings(w, dir.file("gorvik.ini"));  // none: the defaults
    form->show();
    form->close();
    const std::string ini = slurp(dir.file("gorvik.ini"));
    ASSERT_EQ(ini.size(), 50u);
    std::string expected(50, '\0');
    expected[20] = '\x20', expected[21] = '\x03';
    expected[24] = '\x20', expected[25] = '\x03';
    expected[28] = '\x0A';
    EXPECT_EQ(ini, expected);
    EXPECT_TRUE(w.quit);
}

TEST_F(MainFormTest, ClosingInTheMiddleOfAMatchSavesAndUnwinds) {
    twoRobots();
    w.gameCount = 5;
    w.arenaWidth = 1000;
    w.arenaHeight = 1000;
    form->soundBox()->click();
    at(5, 20, [&] { form->close(); });
    form->show();
    form->startButton()->click();  // returns once the match has unwound
    EXPECT_TRUE(w.quit);
    EXPECT_FALSE(w.matchActive);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->results()->isVisible());
    EXPECT_EQ(w.gamesLeft, 5);          // no more games were played
    EXPECT_EQ(midiOut.closes, 1);       // sound was on: the device is closed
    EXPECT_FALSE(fs::exists(dir.file("results.txt")));
    World read;
    readSettings(read, dir.file("gorvik.ini"));
    EXPECT_EQ(read.arenaWidth, 1000);
    EXPECT_FALSE(fs::exists(dir.file("gorvik.ini.new")));
}

TEST_F(MainFormTest, ClosingMidMatchEndsTheProgramsEventLoopOnceTheMatchUnwound) {
    twoRobots();
    w.gameCount = 3;
    bool unwoundFirst = false;
    at(3, 10, [&] { form->close(); });
    form->show();
    QTimer::singleShot(0, form->startButton(), &QPushButton::click);
    QTimer guard;  // a program that never ends fails here instead of hanging
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &guard, [&] { unwoundFirst = !w.matchActive; });
    const int status = QApplication::exec();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(unwoundFirst);
    EXPECT_TRUE(w.quit);
    EXPECT_TRUE(fs::exists(dir.file("gorvik.ini")));
}

TEST_F(MainFormTest, TheArenaGrowsWithTheWindowAndStaysInArenaUnits) {
    form->show();
    EXPECT_NE(form->minimumSize(), form->maximumSize());  // resizable
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    form->resize(1500, 1000);
    QApplication::processEvents();
    ArenaView* view = form->arena();
    const QRect a = view->arenaRect();
    EXPECT_EQ(a.width(), a.height());
    EXPECT_GE(a.height(), 950);
    EXPECT_EQ(form->surface().side(), static_cast<int>(std::lround(a.width() * view->devicePixelRatioF())));
    // A robot at the arena's middle is drawn at the image's middle, its
    // size scaled: the sides 24 arena units apart of 800, the robot's circle
    // (34 units) over 40 pixels across.
    add("Alpha");
    w.inGame = true;
    w.gameRobots = 1;
    robot(0).ax = 400;
    robot(0).ay = 400;
    drawRobot(robot(0));
    const QImage img = form->surface().snapshot();
    const int side = form->surface().side();
    int left = side, right = -1;
    for (int x = 0; x < side; ++x)
        if ((img.pixel(x, side / 2) | 0xFF000000) != 0xFFFFFFFF) left = std::min(left, x), right = std::max(right, x);
    const double pixelsPerUnit = side / 800.0;
    EXPECT_NEAR(right - left, 24 * pixelsPerUnit, 2 + form->surface().penScale());
    EXPECT_GE(34 * pixelsPerUnit, 40);
    EXPECT_NEAR((left + right) / 2.0, side / 2.0, 3);
    // The mouse is read in arena units wherever the arena lies in the window.
    const QPointF middle = QRectF(a).center();
    QMouseEvent e(QEvent::MouseMove, middle, view->mapToGlobal(middle), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
    EXPECT_NEAR(w.mouseX, 400.0, 1.0);
    EXPECT_NEAR(w.mouseY, 400.0, 1.0);
    // Growing again keeps the robot on the view: it is drawn again at the new size.
    form->resize(1100, 800);
    QApplication::processEvents();
    const QImage again = form->surface().snapshot();
    const int s2 = form->surface().side();
    EXPECT_LT(s2, side);
    int ink = 0;
    for (int x = 0; x < s2; ++x) ink += (again.pixel(x, s2 / 2) | 0xFF000000) != 0xFFFFFFFF;
    EXPECT_GT(ink, 0);
}

TEST_F(MainFormTest, TheWindowKeepsItsSizeApartFromTheSettingsFile) {
    form->show();
    form->resize(1234, 900);
    QApplication::processEvents();
    form->close();
    EXPECT_EQ(fs::file_size(dir.file("gorvik.ini")), 50u);  // its format is fixed
    ASSERT_TRUE(fs::exists(dir.file("window.ini")));
    MainForm again(w, dialogs, nullptr);
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.size(), QSize(1234, 900));
}

TEST_F(MainFormTest, ANewWindowOpensAtASizeThatSuitsTheScreen) {
    const QSize s = form->suitedSize();
    const QRect screen = form->screen()->availableGeometry();
    EXPECT_LE(s.height(), screen.height());
    EXPECT_GE(s.height(), std::min(screen.height(), screen.height() * 8 / 10));
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->size(), s);  // nothing kept yet
}

TEST_F(MainFormTest, EveryGameStartsOnACleanArena) {
    twoRobots();
    w.gameCount = 2;
    bool clean = false;
    // A blast's disc left over at the end of game 1 ...
    at(2, 4, [&] { form->surface().circle(3, 3, 2, colorAmber, true); });
    at(2, 6, [&] { form->endGameButton()->click(); });
    // ... is gone when game 2 begins.
    at(1, 1, [&] {
        const QImage img = form->surface().snapshot();
        clean = (img.pixel(1, 1) | 0xFF000000) == 0xFFFFFFFF;
        form->endMatchButton()->click();
    });
    form->startButton()->click();
    EXPECT_TRUE(clean);
}

TEST_F(MainFormTest, ResultsShowTheNamesRobotsGiveThemselvesInTheFirstGame) {
    add();
    add();
    for (int s : {0, 1})
        host(s).routines["init"] = [this, s](std::span<const Value>) {
            robot(s).interface->setName(s == 0 ? "Named" : "Other");
            return Value();
        };
    twoRobotsWatchOnly();
    w.gameCount = 1;
    QStringList firstTurn;
    at(1, 1, [&] {
        for (int i = 0; i < form->results()->ranking()->count(); ++i)
            firstTurn << form->results()->ranking()->item(i)->text();
        form->endMatchButton()->click();
    });
    form->startButton()->click();
    ASSERT_EQ(firstTurn.size(), 2);
    EXPECT_TRUE(firstTurn.join("|").contains("Named")) << firstTurn.join("|").toStdString();
    EXPECT_TRUE(firstTurn.join("|").contains("Other"));
}

// The outcome of a match by its scores: one robot, the best team (scores
// added up, members named), or a draw between the best.
TEST_F(MainFormTest, MatchOverNamesTheWinnerTheWinningTeamOrADraw) {
    struct Case {
        std::vector<std::tuple<const char*, int, int32_t>> robots;  // name, team, score
        std::string text;
    } cases[] = {
        {{{"Alpha", -1, 3}, {"Beta", -1, 7}, {"Gamma", -1, 1}}, "Match over: Beta.1 wins"},
        {{{"Alpha", 1, 4}, {"Beta", 2, 5}, {"Gamma", 1, 3}}, "Match over: team 1 (Alpha.0, Gamma.2) wins"},
        {{{"Alpha", -1, 5}, {"Beta", 2, 2}, {"Gamma", 2, 3}}, "Match over: a draw between Alpha.0 and team 2 (Beta.1, Gamma.2)"},
        {{{"Alpha", -1, 0}, {"Beta", -1, 0}, {"Gamma", -1, 0}}, "Match over: a draw between Alpha.0, Beta.1 and Gamma.2"},
        {{{"Solo", -1, 0}}, "Match over: Solo.0 wins"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        w.robotCount = 0;
        for (const auto& [name, team, score] : c.robots) robot(add(name, team)).score = score;
        w.robotCount = static_cast<int32_t>(c.robots.size());
        EXPECT_EQ(MainForm::matchOverText(w), c.text);
    }
}

// A match that ends in the window says so in the status text and across the
// arena, and the results window stays; the next match takes the words away.
TEST_F(MainFormTest, AMatchThatEndsSaysWhoWonInTheStatusAndOnTheArena) {
    twoRobots();
    w.gameCount = 1;
    at(1, 2, [&] { form->endGameButton()->click(); });
    form->resize(700, 520);
    form->show();
    form->startButton()->click();
    EXPECT_TRUE(status().starts_with("Match over: ")) << status();
    EXPECT_EQ(form->arena()->banner().toStdString(), status());
    EXPECT_TRUE(form->results()->isVisible());
    const QImage shown = form->arena()->grab().toImage();
    const QPoint middle = form->arena()->arenaRect().center();
    EXPECT_EQ(QColor(shown.pixel(middle.x() - 4, middle.y() - 2)).name().toStdString(), "#fffacd")
        << "the banner's box across the middle of the arena";
    EXPECT_EQ(QColor(shown.pixel(form->arena()->arenaRect().left() + 3, form->arena()->arenaRect().top() + 3)).name().toStdString(),
              "#ffffff");

    bool clearedAtStart = false;
    twoRobotsWatchOnly();
    at(1, 1, [&] {
        clearedAtStart = form->arena()->banner().isEmpty() && status() == "1 game left";
        form->endMatchButton()->click();
    });
    w.robotCount = 2;  // the same two again
    form->startButton()->click();
    EXPECT_TRUE(clearedAtStart);
}

// The debugger panel names robots by their files before a match (they name
// themselves in their first game), and says what holds the match: nothing,
// the pause button, or a robot's debugprint with "Pause on debugprint".
TEST_F(MainFormTest, TheDebuggerPanelNamesRobotsBeforeAMatchAndSaysWhatHoldsIt) {
    const std::string a = dir.file("scout.vbr"), b = dir.file("gunner.jsr");
    std::ofstream(a) << "Sub Core\nEnd Sub\n";
    std::ofstream(b) << "function Core() {}\n";
    ASSERT_EQ(form->loadRobotFiles({a, b}), 2);
    DebuggerPanel* panel = form->debuggerPanel();
    panel->show();
    panel->check();
    ASSERT_EQ(panel->robotChooser()->count(), 2);
    EXPECT_EQ(panel->robotChooser()->itemText(0).toStdString(), "0: scout.vbr");
    EXPECT_EQ(panel->robotChooser()->itemText(1).toStdString(), "1: gunner.jsr");
    EXPECT_EQ(panel->runningText().toStdString(), "No match is running.");

    robot(0).interface->setName("Scout");
    w.gameCount = 1;
    std::vector<std::string> seen;
    watch([&] {
        if (w.turnCounter != 2) return false;
        seen.push_back(panel->runningText().toStdString());
        robot(0).interface->debugprint(Value::text("looking"));
        QTimer::singleShot(20, [&] {
            seen.push_back(panel->runningText().toStdString());
            form->pauseButton()->click();  // resume
            form->pauseButton()->click();  // and pause by hand
            seen.push_back(panel->runningText().toStdString());
            form->endMatchButton()->click();
        });
        return true;
    });
    twoRobotsWatchOnly();
    form->startButton()->click();
    const std::string held = "Held by Scout.0's debugprint (\"Pause on debugprint\" is on): resume or step to go on.";
    EXPECT_EQ(seen, (std::vector<std::string>{"Running.", held, "The match is paused: resume or step to go on."}));
    panel->close();
}

// A tool window opens beside its owner: right, left, below, above, and
// over the arena when none of these has room; never over the controls.
TEST(PlaceBeside, RightLeftBelowAboveElseOverTheArena) {
    const QRect screen(0, 0, 1920, 1080);
    const struct {
        QRect owner;
        QSize size;
        QRect arena;
        QPoint at;
    } cases[] = {
        {{100, 100, 800, 600}, {233, 284}, {110, 110, 580, 580}, {908, 100}},        // right
        {{1000, 100, 800, 600}, {233, 284}, {1010, 110, 580, 580}, {759, 100}},      // left
        {{0, 0, 1920, 700}, {233, 284}, {10, 10, 680, 680}, {0, 708}},                // below
        {{0, 400, 1920, 680}, {233, 284}, {10, 410, 660, 660}, {0, 108}},             // above
        {{0, 0, 1920, 1080}, {233, 284}, {0, 0, 1050, 1050}, {8, 8}},                 // maximised: over the arena
        {{0, 0, 1920, 1080}, {900, 560}, {0, 0, 1050, 1050}, {8, 8}},
        {{0, 0, 1920, 1080}, {1200, 1100}, {0, 0, 1050, 1050}, {0, 0}},               // larger than the arena
        {{1700, 900, 800, 600}, {233, 284}, {1710, 910, 580, 580}, {1459, 796}},      // held on the screen
    };
    for (const auto& c : cases) {
        const QPoint at = placeBeside(c.owner, c.size, c.arena, screen);
        EXPECT_EQ(at, c.at) << c.owner.x() << "," << c.owner.y() << " " << c.size.width();
    }
}

// The results window, the debugger panel and an editor are windows of the
// arena window (kept above it) and open where they hide none of its buttons.
TEST_F(MainFormTest, ToolWindowsBelongToTheWindowAndNeverCoverTheControls) {
    const std::string file = dir.file("bot.vbr");
    std::ofstream(file) << "Sub Core\nEnd Sub\n";
    ASSERT_EQ(form->loadRobotFiles({file}), 1);
    // The whole screen: no room beside, the tools go over the arena.
    form->resize(form->screen()->availableGeometry().size());
    form->move(form->screen()->availableGeometry().topLeft());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QRect controls;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->isVisible() && b->window() == form.get()) controls |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    ASSERT_FALSE(controls.isEmpty());
    form->showResults();
    QWidget* tools[] = {form->results(), form->debuggerPanel(), form->editors()->edit(QString::fromStdString(file))};
    form->debuggerPanel()->show();
    for (QWidget* t : tools) {
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t));
        EXPECT_FALSE(t->frameGeometry().intersects(controls))
            << t->objectName().toStdString() << " at " << t->frameGeometry().x() << "," << t->frameGeometry().y() << " "
            << t->frameGeometry().width() << "x" << t->frameGeometry().height() << "; controls from x " << controls.x()
            << " screen " << form->screen()->availableGeometry().width();
        ASSERT_NE(t->windowHandle(), nullptr);
        EXPECT_EQ(t->windowHandle()->transientParent(), form->windowHandle()) << t->objectName().toStdString();
    }
    form->debuggerPanel()->close();
    for (QWidget* t : tools) t->hide();
}

// A wide window gives its spare width to the console, not to grey beside
// the square arena; the console wraps its long lines; a splitter moved by
// the player stays where it was put.
TEST_F(MainFormTest, AWideWindowGivesTheSpareWidthToTheConsole) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->resize(1920, 1040);
    QCoreApplication::processEvents();
    const QRect arena = form->arena()->arenaRect();
    EXPECT_LE(form->arena()->width() - arena.width(), 12) << "grey beside the arena";
    EXPECT_GE(arena.height(), 1000);
    EXPECT_GE(form->console()->width(), 1920 - arena.width() - 200);

    add("Talker");
    w.robotCount = 1;
    w.gameCount = 1;
    form->console()->debugPrinted("Robot #0: " + std::string(600, 'x'));
    auto* view = form->console()->findChild<QPlainTextEdit*>("consoleView");
    ASSERT_NE(view, nullptr);
    const QTextBlock last = view->document()->lastBlock();
    ASSERT_NE(last.layout(), nullptr);
    EXPECT_GT(last.layout()->lineCount(), 1) << "the long line wraps";
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);

    // Moved by hand: the console keeps its width through a resize.
    QSplitter* split = form->consoleSplitter();
    split->setSizes({1300, 600});
    emit split->splitterMoved(1300, 1);
    const int console = form->console()->width();
    form->resize(1800, 1040);
    QCoreApplication::processEvents();
    EXPECT_NEAR(form->console()->width(), console, 2);
}

// Short waits are gathered and taken together: over many turns the time
// waited is the time owed, to the microsecond, whatever the speed.
TEST(SlowWait, ShortWaitsAreGatheredAndNothingIsLost) {
    struct Case {
        int animDelay;
        int turns;
    };
    for (const Case c : {Case{2000, 100}, Case{1, 20000}, Case{99, 1000}, Case{3999, 50}, Case{4000, 7}, Case{0, 100}}) {
        SCOPED_TRACE(c.animDelay);
        int64_t owed = 0, waitedMs = 0;
        int waits = 0;
        for (int t = 0; t < c.turns; ++t)
            if (const int ms = MainForm::gatherSlowWait(owed, MainForm::slowWaitUs(c.animDelay))) {
                EXPECT_GE(ms * int64_t(1000), MainForm::slowWaitGatherUs);
                waitedMs += ms;
                ++waits;
            }
        EXPECT_LT(owed, MainForm::slowWaitGatherUs);
        EXPECT_EQ(waitedMs * 1000 + owed, MainForm::slowWaitUs(c.animDelay) * c.turns);
        // A wait each turn when a turn's own wait is a gathering's worth.
        if (MainForm::slowWaitUs(c.animDelay) >= MainForm::slowWaitGatherUs) {
            EXPECT_EQ(waits, c.turns);
        }
    }
}

TEST_F(MainFormTest, PausedAndSlowGamesWaitOnTheEventLoop) {
    // Slow animation: the extra yields stand for a fixed time each.
    EXPECT_EQ(MainForm::slowWaitUs(0), 0);
    EXPECT_EQ(MainForm::slowWaitUs(2000), std::llround(2000 * MainForm::secondsPerYield * 1e6));
    EXPECT_LT(MainForm::slowWaitUs(1), MainForm::slowWaitUs(3999));
    // Paused: the wait serves events (here the click that resumes) and
    // returns once the game runs again.
    w.gamesLeft = 1;
    w.gameRunning = false;
    bool clicked = false;
    QTimer::singleShot(5, [&] {
        clicked = true;
        form->pauseButton()->click();
    });
    for (int k = 0; k < 100 && !w.gameRunning; ++k) form->waitAfterTurn(1);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(w.gameRunning);
    EXPECT_EQ(form->pauseButton()->text(), "pause");
    w.gamesLeft = 0;
}
