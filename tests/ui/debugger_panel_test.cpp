// The debugger panel over real VBScript and JScript robots: a breakpoint stops the
// robot inside its turn, the panel shows the line, the call stack and the
// variables, the match waits, and the robot's time-out does not fire while
// it is stopped; Continue, closing the panel and the program's end let it go on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <vector>

#include "engine/match.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "scripting/programs/script_hosts.h"
#include "support/fakes.h"
#include "support/temp_folder.h"
#include "ui/code_editor.h"
#include "ui/debugger_panel.h"

namespace gorvik::test {
namespace {

const char* const tracker =
    "Dim turns, target\n"        // 1
    "Sub Core()\n"               // 2
    "    Dim d\n"                // 3
    "    d = 40\n"               // 4
    "    turns = turns + 1\n"    // 5
    "    target = Aim(d)\n"      // 6
    "    If turns = 3 Then stall 1000\n"  // 7
    "End Sub\n"                  // 8
    "Function Aim(x)\n"          // 9
    "    Aim = x * 2\n"          // 10
    "End Function\n";            // 11

struct DebuggerPanelTest : ::testing::Test {
    TempFolder dir;
    World w;
    TestPlatform platform;
    ScriptHosts hosts{ScriptEnv{}, 200};  // a time-out of 200 ms per call
    std::unique_ptr<DebuggerPanel> panel;
    // Run in turn, one at each stop of the robot.
    std::vector<std::function<void()>> atStops;
    size_t acted = 0;
    QTimer poll;
    int seenStops = 0;
    QElapsedTimer stopTimer;

    void SetUp() override {
        w.platform = &platform;
        w.hosts = &hosts;
        w.folder = dir.path.string();
        w.animDelay = -1;
        panel = std::make_unique<DebuggerPanel>(w);
        // Each stop gets the next action; one that does not go on leaves
        // the robot stopped until a later timer does.
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (!panel->isStopped()) return;
            // A stop that no action ends (a failed check) must not hang the test.
            if (panel->stops() == seenStops) {
                if (stopTimer.elapsed() > 5000) {
                    ADD_FAILURE() << "the robot stayed stopped";
                    panel->continueRun();
                }
                return;
            }
            seenStops = panel->stops();
            stopTimer.start();
            if (acted < atStops.size()) atStops[acted++]();
        });
        poll.start();
    }
    void TearDown() override {
        poll.stop();
        panel.reset();
    }
    int load(const std::string& text, const std::string& ext) {
        const int slot = w.robotCount;
        w.teamOf[slot] = -1;
        w.robots[slot] = std::make_unique<Robot>(w);
        w.robots[slot]->loadrobot(text, ext);
        return slot;
    }
    Value eval(int slot, const std::string& expr) {
        Value v;
        EXPECT_TRUE(w.robots[slot]->sc->eval(expr, v)) << expr;
        return v;
    }
    // The value row of `name` under the tree's top-level `group`.
    QTreeWidgetItem* variable(const QString& group, const QString& name) {
        for (int g = 0; g < panel->variables()->topLevelItemCount(); ++g) {
            QTreeWidgetItem* top = panel->variables()->topLevelItem(g);
            if (top->text(0) != group) continue;
            for (int k = 0; k < top->childCount(); ++k)
                if (top->child(k)->text(0) == name) return top->child(k);
        }
        return nullptr;
    }
};

TEST_F(DebuggerPanelTest, ABreakpointStopsTheRobotShowsItAndContinueResumes) {
    load(tracker, "vbr");
    panel->show();
    ASSERT_EQ(panel->watched(), 0);
    EXPECT_EQ(panel->source()->toPlainText().toStdString(), tracker);
    // Line 3 holds only a Dim: the breakpoint goes to line 4, and the panel says so.
    EXPECT_EQ(panel->toggleBreakpoint(3), 4);
    EXPECT_EQ(panel->status()->text(), "No statement on line 3: the breakpoint is on line 4.");
    EXPECT_EQ(panel->source()->breakpoints(), (QSet<int>{4}));

    std::vector<int> lines;
    atStops.push_back([&] {
        lines.push_back(panel->source()->currentLine());
        EXPECT_TRUE(panel->status()->text().startsWith("Stopped at line 4 in Core"));
        QTreeWidgetItem* d = variable("Locals", "d");
        EXPECT_TRUE(d && d->text(1) == "Empty");
        panel->stepOverButton()->click();
    });
    atStops.push_back([&] {
        lines.push_back(panel->source()->currentLine());
        QTreeWidgetItem* d = variable("Locals", "d");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->text(1), "Integer");
        EXPECT_EQ(d->text(2), "40");
        QTreeWidgetItem* turns = variable("Globals", "turns");
        ASSERT_TRUE(turns);
        EXPECT_EQ(turns->text(1), "Empty");
        panel->stepOverButton()->click();
    });
    atStops.push_back([&] {
        lines.push_back(panel->source()->currentLine());
        panel->stepIntoButton()->click();
    });
    atStops.push_back([&] {
        // Held for longer than the robot's time-out before going on.
        QTimer::singleShot(400, panel.get(), [&] { panel->continueButton()->click(); });
        // In Aim, called from Core: both on the call stack.
        lines.push_back(panel->source()->currentLine());
        ASSERT_EQ(panel->callStack()->count(), 2);
        EXPECT_EQ(panel->callStack()->item(0)->text(), "Aim  line 10");
        EXPECT_EQ(panel->callStack()->item(1)->text(), "Core  line 6");
        QTreeWidgetItem* x = variable("Locals", "x");
        EXPECT_TRUE(x && x->text(2) == "40");
    });
    Value v;
    ScriptHost& sc = *w.robots[0]->sc;
    EXPECT_TRUE(sc.run("Core", {}, v)) << sc.error().description;
    EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 10}));
    EXPECT_FALSE(panel->isStopped());
    EXPECT_EQ(eval(0, "target"), Value::integer(80));
    EXPECT_EQ(panel->source()->currentLine(), 0);
    // The breakpoint stays: the next turn stops again.
    atStops.push_back([&] { panel->continueRun(); });
    EXPECT_TRUE(sc.run("Core", {}, v));
    EXPECT_EQ(acted, 5u);
    // Cleared from the margin: the turn after runs through.
    EXPECT_EQ(panel->toggleBreakpoint(4), 0);
    EXPECT_TRUE(sc.run("Core", {}, v));
    EXPECT_EQ(acted, 5u);
    EXPECT_EQ(eval(0, "turns"), Value::integer(3));
}

TEST_F(DebuggerPanelTest, TheMatchWaitsWhileARobotIsStopped) {
    w.gameCount = 1;
    load(tracker, "vbr");
    load("Sub Core()\n If turncount > 2 Then stall 1000\nEnd Sub\n", "vbr");
    panel->show();
    ASSERT_TRUE(panel->watch(0));
    panel->toggleBreakpoint(5);
    int32_t turnAtStop = -1;
    atStops.push_back([&] {
        turnAtStop = w.turnCounter;
        // A while later the match is still in the same turn.
        QTimer::singleShot(300, panel.get(), [&, this] {
            EXPECT_EQ(w.turnCounter, turnAtStop);
            EXPECT_TRUE(panel->isStopped());
            panel->toggleBreakpoint(5);
            panel->continueRun();
        });
    });
    startMatch(w);
    EXPECT_EQ(turnAtStop, 1);
    EXPECT_EQ(acted, 1u);
    EXPECT_EQ(platform.log.back(), "That's all. Nothing left to see here.");
    // Neither a time-out nor any other error was reported.
    for (const std::string& line : platform.log) EXPECT_EQ(line.find("Error in robot"), std::string::npos) << line;
}

TEST_F(DebuggerPanelTest, ClosingThePanelOrTheProgramLetsAStoppedRobotRunOn) {
    load(tracker, "vbr");
    panel->show();
    panel->toggleBreakpoint(5);
    atStops.push_back([&] { panel->close(); });
    Value v;
    ScriptHost& sc = *w.robots[0]->sc;
    EXPECT_TRUE(sc.run("Core", {}, v));
    EXPECT_FALSE(panel->isStopped());
    // Closed, the panel no longer listens: the breakpoint does not stop.
    EXPECT_TRUE(sc.run("Core", {}, v));
    EXPECT_EQ(acted, 1u);
    EXPECT_EQ(eval(0, "turns"), Value::integer(2));
    // Open again, stopped, and the program ends meanwhile.
    panel->show();
    atStops.push_back([&] { w.quit = true; });
    EXPECT_TRUE(sc.run("Core", {}, v));
    EXPECT_EQ(acted, 2u);
    EXPECT_FALSE(panel->isStopped());
}

TEST_F(DebuggerPanelTest, RobotsWithoutADebuggerAreNamedAsSuch) {
    load(tracker, "vbr");
    load("function Core() {}", "jsr");
    panel->show();
    ASSERT_EQ(panel->robotChooser()->count(), 2);
    EXPECT_TRUE(panel->robotChooser()->itemText(0).startsWith("0: "));
    // A slot without a robot has no debugger.
    EXPECT_FALSE(panel->watch(5));
    EXPECT_EQ(panel->status()->text(), "No debugger for this robot.");
    EXPECT_EQ(panel->toggleBreakpoint(2), 0);
    EXPECT_TRUE(panel->watch(1));  // JScript robots have one too
    EXPECT_TRUE(panel->watch(0));
    EXPECT_EQ(panel->toggleBreakpoint(40), 0);
    EXPECT_EQ(panel->status()->text(), "No statement on line 40 or after it: no breakpoint set.");
}

const char* const jsTracker =
    "var turns = 0, target;\n"     // 1
    "function Core() {\n"          // 2
    "    var d;\n"                 // 3
    "    d = 40;\n"                // 4
    "    turns = turns + 1;\n"     // 5
    "    target = Aim(d);\n"       // 6
    "}\n"                          // 7
    "function Aim(x) {\n"          // 8
    "    return x * 2;\n"          // 9
    "}\n";                         // 10

TEST_F(DebuggerPanelTest, AJScriptRobotStopsAtABreakpointAndShowsItsVariables) {
    load(tracker, "vbr");
    load(jsTracker, "jsr");
    panel->show();
    ASSERT_TRUE(panel->watch(1));
    EXPECT_EQ(panel->source()->toPlainText().toStdString(), jsTracker);
    // Line 3 declares without a value: the breakpoint goes to line 4.
    EXPECT_EQ(panel->toggleBreakpoint(3), 4);
    EXPECT_EQ(panel->status()->text(), "No statement on line 3: the breakpoint is on line 4.");
    EXPECT_EQ(panel->source()->breakpoints(), (QSet<int>{4}));

    std::vector<int> lines;
    atStops.push_back([&] {
        lines.push_back(panel->source()->currentLine());
        EXPECT_TRUE(panel->status()->text().startsWith("Stopped at line 4 in Core")) << panel->status()->text().toStdString();
        QTreeWidgetItem* d = variable("Locals", "d");
        EXPECT_TRUE(d && d->text(1) == "undefined");
        QTreeWidgetItem* turns = variable("Globals", "turns");
        EXPECT_TRUE(turns && turns->text(1) == "number" && turns->text(2) == "0");
        panel->stepOverButton()->click();
    });
    atStops.push_back([&] {
        lines.push_back(panel->source()->currentLine());
        QTreeWidgetItem* d = variable("Locals", "d");
        ASSERT_TRUE(d);
        EXPECT_EQ(d->text(1), "number");
        EXPECT_EQ(d->text(2), "40");
        panel->stepOverButton()->click();
    });
    atStops.push_back([&] {
        lines.push_back(panel->source()->currentLine());
        panel->stepIntoButton()->click();
    });
    atStops.push_back([&] {
        // Held for longer than the robot's time-out before going on.
        QTimer::singleShot(400, panel.get(), [&] { panel->continueButton()->click(); });
        lines.push_back(panel->source()->currentLine());
        ASSERT_EQ(panel->callStack()->count(), 2);
        EXPECT_EQ(panel->callStack()->item(0)->text(), "Aim  line 9");
        EXPECT_EQ(panel->callStack()->item(1)->text(), "Core  line 6");
        QTreeWidgetItem* x = variable("Locals", "x");
        EXPECT_TRUE(x && x->text(1) == "number" && x->text(2) == "40");
    });
    Value v;
    ScriptHost& sc = *w.robots[1]->sc;
    EXPECT_TRUE(sc.run("Core", {}, v)) << sc.error().description;
    EXPECT_EQ(lines, (std::vector<int>{4, 5, 6, 9}));
    EXPECT_FALSE(panel->isStopped());
    EXPECT_EQ(eval(1, "target"), Value::integer(80));
    // Closed, the panel lets go: the breakpoint no longer stops.
    panel->close();
    EXPECT_TRUE(sc.run("Core", {}, v)) << sc.error().description;
    EXPECT_EQ(acted, 4u);
    EXPECT_EQ(eval(1, "turns"), Value::integer(2));
}

}  // namespace
}  // namespace gorvik::test
