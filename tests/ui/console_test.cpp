// The robots' console in the main window: what it collects from a match,
// its filter, the "Pause on debugprint" switch, its bounds and the console
// file beside a recording.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>

#include <filesystem>
#include <fstream>

#include "engine/match.h"
#include "recording/side_file.h"
#include "ui/debugger_panel.h"
#include "ui/robot_console.h"
#include "ui/robot_editor.h"
#include "ui/robot_editors.h"
#include "ui/code_editor.h"
#include "ui/robot_inspector.h"
#include <QTableWidget>
#include "window_fixture.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// Fixture whose helpers read the window's console: lines as shown under the current filter, and
// side files written beside a recording.
struct ConsoleTest : WindowTest {
    RobotConsole& console() { return *form->console(); }
    // Flattens each shown line to "kind:slot:text" so a whole console compares as one vector; it
    // goes through shown(), so it follows the filter.
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (const ConsoleLine& l : console().shown()) out.push_back(l.kind + ":" + std::to_string(l.slot) + ":" + l.text);
        return out;
    }
    // Reads at most 1 << 20 bytes (1 MiB). A file that cannot be read gives an empty vector rather
    // than failing here, so callers check the count.
    static std::vector<std::string> fileLines(const std::string& path) {
        std::string text;
        std::vector<std::string> out;
        if (!readSideFile(path, 1 << 20, text)) return out;
        for (const std::string_view line : sideFileLines(text)) out.emplace_back(line);
        return out;
    }
};

// One log text and the console line expected from it; when kind is empty, slot and shown are never
// checked.
struct LogCase {
    const char* text;
    const char* kind;  // "" when the line is not a robot's
    int slot;
    const char* shown;
};

}  // namespace

TEST_F(ConsoleTest, RobotLinesOfTheLogAreSortedOutOthersAreNot) {
    add("Alpha");
    add("Beta");
    // Examples: "Error in robot #1" then CRLF gives an error for slot 1 holding only the text
    // after the break; "Beta.1 says" keeps the inner quotes and drops the outer ones; an unknown
    // robot, a game count or a kill adds nothing; "#x" is still an error, with slot -1.
    const LogCase cases[] = {
        {"Error in robot #1\r\nLine 3: Type mismatch", "error", 1, "Line 3: Type mismatch"},
        {"Beta.1 says, \"hello \"there\"\"", "audience", 1, "hello \"there\""},
        {"Alpha.0 sits out the rest of this game: it took too long.", "timeout", 0,
         "sits out the rest of this game: it took too long"},
        {"Gamma.7 says, \"not loaded\"", "", -1, ""},
        {"3 games remaining", "", -1, ""},
        {"Alpha.0 killed Beta.1.", "", -1, ""},
        {"Error in robot #x", "error", -1, "x"},
    };
    // Each case is judged by the change in count, so earlier cases that added lines don't affect
    // later ones.
    for (const LogCase& c : cases) {
        const size_t before = console().shown().size();
        console().logged(c.text);
        const auto shown = console().shown();
        if (!*c.kind) {
            EXPECT_EQ(shown.size(), before) << c.text;
            continue;
        }
        // ASSERT rather than EXPECT, so back() is never read when no line was added.
        ASSERT_EQ(shown.size(), before + 1) << c.text;
        EXPECT_EQ(shown.back().kind, c.kind) << c.text;
        EXPECT_EQ(shown.back().slot, c.slot) << c.text;
        EXPECT_EQ(shown.back().text, c.shown) << c.text;
    }
}

TEST_F(ConsoleTest, AMatchFillsTheConsoleWithGameTurnAndRobotAndTheFilterPicksOne) {
    console().setPauseOnDebugprint(false);
    twoRobots();
    w.gameCount = 2;
    onCore(1, [this] {
        if (w.turnCounter == 2) robot(1).interface->debugprint(Value::text("beta at 2"));
        if (w.turnCounter == 4) robot(1).interface->TellAudience(Value::text("hi all"));
        if (w.turnCounter == 6) host(1).raise(7, "Division by zero");
    });
    watch([this] {
        if (w.turnCounter == 3) robot(0).interface->debugprint(Value::text("alpha at 3"));
        // Ends each game at turn 20, so both games of the match reach turns 2, 3 and 4 again.
        if (w.turnCounter == 20) form->endGameButton()->click();
        return false;
    });
    form->startButton()->click();
    // Game 2 plays the same turns again; the error is logged once a match.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"debug:1:beta at 2", "debug:0:alpha at 3", "audience:1:hi all",
                                                 "error:1:Line 7: Division by zero", "debug:1:beta at 2",
                                                 "debug:0:alpha at 3", "audience:1:hi all"}));
    // Index 3 is the game 1 error at turn 6. Index 4 is the first line of game 2, back at turn 2.
    const auto all = console().shown();
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].game, 1);
    EXPECT_EQ(all[0].turn, 2);
    EXPECT_EQ(all[0].name, robot(1).name());
    EXPECT_EQ(all[3].turn, 6);
    EXPECT_EQ(all[4].game, 2);
    EXPECT_EQ(all[4].turn, 2);
    // The view shows them, one a line; the filter keeps one robot's.
    EXPECT_EQ(console().view()->blockCount(), 7);
    // Filter entries carry the robot's slot as item data, so the index is looked up rather than
    // assumed.
    const int beta = console().filterBox()->findData(1);
    ASSERT_GE(beta, 0);
    console().filterBox()->setCurrentIndex(beta);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"debug:1:beta at 2", "audience:1:hi all",
                                                 "error:1:Line 7: Division by zero", "debug:1:beta at 2",
                                                 "audience:1:hi all"}));
    EXPECT_EQ(console().view()->blockCount(), 5);
    // Only the error was logged at game 1, turn 6; its view line begins with that game and turn.
    EXPECT_TRUE(console().view()->toPlainText().contains("[1:6] "));
    EXPECT_FALSE(console().view()->toPlainText().contains("alpha"));
    // Index 0 is the unfiltered entry; all seven lines come back.
    console().filterBox()->setCurrentIndex(0);
    EXPECT_EQ(console().shown().size(), 7u);
}

TEST_F(ConsoleTest, PauseOnDebugprintIsOnByDefaultAndCanBeSwitchedOff) {
    EXPECT_TRUE(console().pauseOnDebugprint());
    struct Case {
        bool pause;
        bool expectPaused;
    };
    // The first case expects the print to pause the match; the second expects it to keep running.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        console().setPauseOnDebugprint(c.pause);
        twoRobots();
        bool pausedAfterPrint = false;
        std::string shownThen;
        onCore(1, [&] {
            if (w.turnCounter != 5) return;
            robot(1).interface->debugprint(Value::text("look"));
            // Read right after debugprint returns. A pause has to take effect inside the call for
            // gameRunning to be false here.
            pausedAfterPrint = !w.gameRunning;
            shownThen = status();
            // Ended from the wait of the paused match, or at the next turn.
            if (pausedAfterPrint) QTimer::singleShot(0, [this] { form->endMatchButton()->click(); });
        });
        // Ends the match at turn 6 for the case that never paused.
        watch([&] {
            if (w.turnCounter == 6) {
                form->endMatchButton()->click();
                return true;
            }
            return false;
        });
        form->startButton()->click();
        EXPECT_EQ(pausedAfterPrint, c.expectPaused) << c.pause;
        // Either way the status label shows the line and the console has it.
        EXPECT_NE(shownThen.find("look"), std::string::npos) << shownThen;
        ASSERT_FALSE(console().shown().empty());
        EXPECT_EQ(console().shown().back().text, "look");
        // Reset so the second case's twoRobots() starts with no robots and without the first
        // case's watchers.
        watchers.clear();
        w.robotCount = 0;
    }
}

TEST_F(ConsoleTest, TheSwitchIsKeptInWindowIniNotInTheSettingsFile) {
    form->show();
    const QString ini = QString::fromStdString(dir.file("window.ini"));
    // Kept as soon as it is switched.
    console().setPauseOnDebugprint(false);
    // The default passed in is the opposite of the expected value, so a key that was never written
    // fails the check.
    EXPECT_FALSE(QSettings(ini, QSettings::IniFormat).value("MainForm/pauseOnDebugprint", true).toBool());
    console().setPauseOnDebugprint(true);
    EXPECT_TRUE(QSettings(ini, QSettings::IniFormat).value("MainForm/pauseOnDebugprint", false).toBool());
    // And read back with the window's place.
    QSettings(ini, QSettings::IniFormat).setValue("MainForm/pauseOnDebugprint", false);
    // Reading the window state applies the stored switch to the console.
    form->restoreWindowState();
    EXPECT_FALSE(console().pauseOnDebugprint());
    form->saveSettings();
    // saveSettings writes the settings file; a fixed size shows no extra key, such as the switch,
    // ended up there.
    EXPECT_EQ(std::filesystem::file_size(dir.file("gorvik.ini")), 50u);
}

TEST_F(ConsoleTest, ARobotPrintingEveryTurnKeepsOnlyItsLastLines) {
    add("Chatty");
    for (int i = 0; i < 3 * int(RobotConsole::linesPerRobot); ++i) {
        w.turnCounter = i;
        console().debugPrinted("Robot #0: \r\nline " + std::to_string(i));
    }
    EXPECT_EQ(console().kept(0), RobotConsole::linesPerRobot);
    const auto shown = console().shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, "line " + std::to_string(3 * RobotConsole::linesPerRobot - 1));
    EXPECT_EQ(shown.front().text, "line " + std::to_string(2 * RobotConsole::linesPerRobot));
    // A looser bound on the view, which may hold more blocks than the kept lines.
    EXPECT_LE(console().view()->blockCount(), int(4 * RobotConsole::linesPerRobot));
}

TEST_F(ConsoleTest, ARecordedMatchWritesItsConsoleLinesBesideTheRecording) {
    console().setPauseOnDebugprint(false);
    w.recordMatch = true;
    w.recFileName = "match.rec";
    twoRobots();
    w.gameCount = 1;
    onCore(1, [this] {
        // The byte \xE9 and quotes in the printed text check how text is encoded in the file.
        if (w.turnCounter == 2) robot(1).interface->debugprint(Value::text("caf\xE9 \"x\""));
    });
    watch([this] {
        if (w.turnCounter == 5) form->endMatchButton()->click();
        return false;
    });
    form->startButton()->click();
    const auto lines = fileLines(dir.file("match.rec.console.jsonl.gz"));
    ASSERT_EQ(lines.size(), 1u);
    // Fields are game 1, turn 2, slot 1, name, kind and text. The \xE9 byte comes out as UTF-8
    // \xC3\xA9, and the quotes are escaped.
    EXPECT_EQ(lines[0], "[1,2,1,\"Beta.1\",\"debug\",\"caf\xC3\xA9 \\\"x\\\"\"]");
    // The next recorded match starts the file anew; an unrecorded one leaves it.
    w.recordMatch = false;
    // Plays a whole unrecorded match; the file from the recorded one must keep its single line.
    form->startButton()->click();
    EXPECT_EQ(fileLines(dir.file("match.rec.console.jsonl.gz")).size(), 0u + 1u);
}

TEST(ConsoleSidecarFile, AFloodStopsAtTheCapWithOneNote) {
    TempFolder dir;
    ConsoleSidecar sidecar;
    ASSERT_TRUE(sidecar.start(dir.file("flood.rec.console.jsonl")));
    ConsoleLine l;
    l.slot = 0;
    l.name = "Loop.0";
    l.kind = "debug";
    l.text = std::string(200, 'x');
    // 30000 lines of 200 characters: at least 6,000,000 bytes of text before any framing.
    for (int i = 0; i < 30000; ++i) sidecar.add(l);
    EXPECT_TRUE(sidecar.capped());
    sidecar.stop();
    std::string text;
    // The read limit is twice the cap, so an overrun would be read and then caught by the size
    // check below.
    ASSERT_TRUE(readSideFile(dir.file("flood.rec.console.jsonl"), ConsoleSidecar::maxBytes * 2, text));
    // The 200 bytes of slack leave room for the closing note.
    EXPECT_LE(text.size(), ConsoleSidecar::maxBytes + 200);
    std::string last;
    int capped = 0;
    // Counts the lines that carry the note and keeps the last line, which must be the note.
    for (const std::string_view line : sideFileLines(text)) {
        capped += line.find("\"capped\"") != std::string::npos;
        last = line;
    }
    EXPECT_EQ(capped, 1);
    EXPECT_NE(last.find("capped"), std::string::npos);
    // A file that cannot be made leaves the sidecar off.
    EXPECT_FALSE(sidecar.start(dir.file("no/such/folder/x.jsonl")));
    EXPECT_FALSE(sidecar.active());
}

// ------------------------------------------------------------ step, inspect

namespace {

struct StepCase {
    // Selects the step button or the remote "STEP" command as the way to step.
    const char* how;  // "button" or "remote"
};

class Stepping : public ConsoleTest, public ::testing::WithParamInterface<StepCase> {};

}  // namespace

TEST_P(Stepping, EachStepPlaysExactlyOneTurnThenHoldsTheMatchAgain) {
    const std::string how = GetParam().how;
    twoRobots();
    // Pauses at turn 5 so that stepping starts from a held match.
    watch([this] {
        if (w.turnCounter == 5) {
            form->pauseButton()->click();
            return true;
        }
        return false;
    });
    std::vector<std::string> seen;
    int left = 3;
    // Polls every 20 ms until the match is held, then records "turn:button text" and steps. With
    // left at 3, the post-decrement gives four records (turns 5 to 8) before the match ends. It
    // stops once no games are left.
    std::function<void()> look = [&] {
        if (w.gamesLeft <= 0) return;
        if (w.gameRunning) {  // not held yet
            QTimer::singleShot(20, look);
            return;
        }
        seen.push_back(std::to_string(w.turnCounter) + ":" + form->pauseButton()->text().toStdString());
        if (left-- == 0) {
            form->endMatchButton()->click();
            return;
        }
        if (how == "button") form->stepButton()->click();
        else form->remote().link.runCommand("STEP");
        // 150 ms gives the step time to play its one turn and hold again before the next look.
        QTimer::singleShot(150, look);
    };
    QTimer::singleShot(50, look);
    form->startButton()->click();
    EXPECT_EQ(seen, (std::vector<std::string>{"5:resume", "6:resume", "7:resume", "8:resume"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, Stepping, ::testing::Values(StepCase{"button"}, StepCase{"remote"}));

TEST_F(ConsoleTest, StepWithoutAMatchIsRefusedAndWhileRunningItPauses) {
    form->stepButton()->click();
    // Records one message box, with this text and an empty second field.
    EXPECT_EQ(boxes, (std::vector<Box>{{"A match must be running for you to step it", ""}}));
    boxes.clear();
    form->remote().link.runCommand("STEP");
    EXPECT_TRUE(boxes.empty());  // a remote command never waits on the operator
    twoRobots();
    bool held = false;
    // Asks for a step while the match runs at turn 3. Returns true once past turn 3.
    watch([&] {
        if (w.turnCounter == 3) form->stepButton()->click();
        if (w.turnCounter > 3) return true;
        return false;
    });
    // Looks until the match is held or has gone past the turn.
    std::function<void()> look = [&] {
        // Keeps polling while the match still runs at or before turn 3.
        if (w.gamesLeft > 0 && w.turnCounter <= 3 && w.gameRunning) {
            QTimer::singleShot(20, look);
            return;
        }
        // Held means paused at exactly turn 3, with games still left.
        held = w.gamesLeft > 0 && !w.gameRunning && w.turnCounter == 3;
        QTest::qWait(100);  // and stays held
        // Checked again after the wait, so a step that played on later still fails.
        held = held && !w.gameRunning && w.turnCounter == 3;
        form->endMatchButton()->click();
    };
    QTimer::singleShot(0, look);
    form->startButton()->click();
    EXPECT_TRUE(held);
}

TEST_F(ConsoleTest, AClickOnARobotWhilePausedShowsItsMembersAsItsProgramSeesThem) {
    twoRobots();
    // Set before the start; the inspector must show this value, "255".
    robot(1).interface->bodycolor = 255;
    std::vector<std::pair<std::string, std::string>> shown;
    std::string title, energy;
    watch([&] {
        if (w.turnCounter != 4) return false;
        form->pauseButton()->click();
        QTimer::singleShot(0, [&] {
            // A click right on Beta.
            form->arenaPressed(robot(1).ax, robot(1).ay, false);
            title = form->inspector()->windowTitle().toStdString();
            // Energy is formatted with the same Value text conversion at the moment of the click,
            // so the strings compare exactly.
            energy = Value::number(robot(1).energy).toText();
            for (int r = 0; r < form->inspector()->table()->rowCount(); ++r)
                shown.emplace_back(form->inspector()->table()->item(r, 0)->text().toStdString(),
                                   form->inspector()->table()->item(r, 1)->text().toStdString());
            form->endMatchButton()->click();
        });
        return true;
    });
    form->startButton()->click();
    EXPECT_EQ(title, "Robot " + robot(1).name());
    // Member names match without regard to case; an absent name gives "(missing)", which fails any
    // comparison with a real value.
    auto value = [&](const std::string& name) {
        for (auto& [n, v] : shown)
            if (QString::fromStdString(n).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) return v;
        return std::string("(missing)");
    };
    EXPECT_EQ(value("bodycolor"), "255");
    EXPECT_EQ(value("energy"), energy);
    EXPECT_GT(shown.size(), 10u);
    // While running a click only tracks.
    EXPECT_EQ(RobotInspector::members(w, 57).size(), 0u);
}

TEST_F(ConsoleTest, F10HasOneOwnerWithOrWithoutTheDebuggerPanel) {
    // Two owners of one key make Qt give it to neither: the step button
    // hands F10 to the debugger's "Step over" while the panel is open.
    const auto owners = [this] {
        int n = 0;
        for (QShortcut* s : form->findChildren<QShortcut*>())
            if (s->isEnabled() && s->key() == QKeySequence(Qt::Key_F10)) ++n;
        for (QPushButton* b : form->findChildren<QPushButton*>())
            if (b->shortcut() == QKeySequence(Qt::Key_F10)) ++n;
        return n;
    };
    EXPECT_EQ(owners(), 1);
    EXPECT_EQ(form->stepButton()->shortcut(), QKeySequence(Qt::Key_F10));
    form->debuggerPanel()->show();
    // Lets the panel's show take effect before counting owners.
    QCoreApplication::processEvents();
    EXPECT_EQ(owners(), 1);
    EXPECT_TRUE(form->stepButton()->shortcut().isEmpty());
    form->debuggerPanel()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(owners(), 1);
    EXPECT_EQ(form->stepButton()->shortcut(), QKeySequence(Qt::Key_F10));
}

TEST_F(ConsoleTest, AnErrorLineOpensTheRobotsProgramAtItsLine) {
    add("Alpha");
    add("Beta");
    const std::string file = dir.file("beta.vbr");
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 1; i <= 20; ++i) out << "x" << i << " = " << i << "\n";
    }
    robot(1).file = file;
    console().debugPrinted("Robot #0: \r\nLine 5: not an error");
    console().logged("Error in robot #1\r\nLine 7: Type mismatch");
    console().logged("Error in robot #0\r\nObject required");
    struct Case {
        int block, slot, line;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 7}, Case{2, 0, 0}, Case{3, -1, 0}}) {
        EXPECT_EQ(console().target(c.block), std::make_pair(c.slot, c.line)) << c.block;
        EXPECT_EQ(console().openSource(c.block), c.line > 0) << c.block;
    }
    // A double click on the error's line: the editor, at line 7.
    form->show();
    QPlainTextEdit* view = console().view();
    // Block 1 is the second view line, Beta's error.
    const QRect second = view->cursorRect(QTextCursor(view->document()->findBlockByNumber(1)));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
    RobotEditor* e = form->editors()->editorOf(QString::fromStdString(file));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code()->textCursor().blockNumber(), 6);
    EXPECT_EQ(e->code()->textCursor().block().text().toStdString(), "x7 = 7");
    e->close();

    // The filter rebuilds the view: its lines keep their targets.
    console().setFilter(1);
    EXPECT_EQ(console().target(0), std::make_pair(1, 7));
    // A robot without a file says so.
    robot(1).file.clear();
    // Called directly with a line, to reach the case of a robot that has no file.
    form->showSource(1, 7);
    EXPECT_EQ(status(), "Robot #1 has no program file to show.");
}
