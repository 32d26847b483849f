// DebuggerPanel: one robot's program under the debugger, in a dock of its
// own: the source with line numbers, breakpoints toggled in its margin, the
// current line, the call stack and the variables with their subtypes.
//
// While the panel is open it listens to the watched robot's debugger; closed,
// it detaches, and the robot runs as it would without a panel. When the
// program stops, the panel runs a nested event loop (as a message box does):
// the window stays responsive, the match waits inside the robot's turn, and
// the robot's time-out and processor allowance are held (ScriptClock). The
// program goes on with Continue (F5), Step over (F10), Step into (F11) or
// Step out (Shift+F11); while it runs, a step key stops it at its next line.
// Closing the program (the World's quit) lets a stopped program run on.
#pragma once

#include <functional>
#include <set>
#include <string>

#include <QDockWidget>

#include "scripting/script_host.h"

class QComboBox;
class QEventLoop;
class QLabel;
class QListWidget;
class QPushButton;
class QShortcut;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace gorvik {

class CodeEditor;
struct World;

class DebuggerPanel : public QDockWidget, public ScriptDebugger::Listener {
    Q_OBJECT
public:
    explicit DebuggerPanel(World& w, QWidget* parent = nullptr);
    ~DebuggerPanel() override;

    // Watches the robot in `slot` (while the panel is open); false when
    // there is no such robot or its language has no debugger.
    bool watch(int slot);
    int watched() const { return slot_; }
    // Sets or clears the breakpoint on `line`; returns the line it is on
    // now (0: cleared or none possible). A line without a statement puts it
    // on the next statement's line, and the status line says so.
    int toggleBreakpoint(int line);
    // Shows the watched robot's breakpoints again (set elsewhere, as in an editor).
    void showBreakpoints();

    bool isStopped() const { return loop_ != nullptr; }
    // How often the watched robot has stopped so far.
    int stops() const { return stops_; }
    void continueRun() { go(ScriptDebugger::Resume::Continue); }
    void stepOver() { go(ScriptDebugger::Resume::StepOver); }
    void stepInto() { go(ScriptDebugger::Resume::StepInto); }
    void stepOut() { go(ScriptDebugger::Resume::StepOut); }

    // What holds the match when it is held outside the debugger (the pause
    // button, a debugprint with "Pause on debugprint"); empty while it runs.
    void setHoldText(std::function<QString()> hold) { hold_ = std::move(hold); }
    // The status line while the watched robot is not stopped: what holds
    // the match, or that none runs, or that it runs.
    QString runningText() const;
    // Looks at the roster, the watched robot and what holds the match now
    // (also every 500 ms while open).
    void check();

    // The panel's parts, for the window and its tests.
    CodeEditor* source() const { return source_; }
    QTreeWidget* variables() const { return variables_; }
    QListWidget* callStack() const { return stack_; }
    QComboBox* robotChooser() const { return robots_; }
    QLabel* status() const { return status_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* stepOverButton() const { return over_; }
    QPushButton* stepIntoButton() const { return into_; }
    QPushButton* stepOutButton() const { return out_; }

signals:
    // The panel's keys (F5, F10, F11, Shift+F11) are on (shown) or off.
    void keysEnabled(bool on);
    // A breakpoint was set or cleared here.
    void breakpointsChanged();

public:
    // ScriptDebugger::Listener
    void stopped(ScriptDebugger& debugger) override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void go(ScriptDebugger::Resume how);
    void refreshRobots();
    void attach();
    void detach();
    void showSource();
    void showFrame(int frame);
    void setStopped(bool stopped);
    QPushButton* button(const QString& text, const QKeySequence& key, void (DebuggerPanel::*action)());

    World& w_;
    std::function<QString()> hold_;
    QString shownRunning_;  // the running text last shown by check()
    int slot_ = -1;
    ScriptDebugger* debugger_ = nullptr;
    std::string shownSource_;
    QEventLoop* loop_ = nullptr;
    int stops_ = 0;
    std::vector<DebugFrame> frames_;

    QComboBox* robots_;
    QLabel* status_;
    CodeEditor* source_;
    QTreeWidget* variables_;
    QListWidget* stack_;
    QPushButton *continue_, *over_, *into_, *out_;
    QTimer* checker_;
    std::vector<QShortcut*> keys_;  // only while the panel is open
};

}  // namespace gorvik
