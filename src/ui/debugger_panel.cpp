/*
 * Shows one robot's script under its ScriptDebugger in a floating dock. The panel picks a slot
 * from the World's robot table, listens to that robot's debugger only while shown, and mirrors its
 * source and breakpoints in a read-only CodeEditor; a 500 ms timer re-reads the roster, the
 * debugger and the hold text. When the debugger calls stopped(), the panel fills the call stack
 * and variables, then runs a nested QEventLoop until a resume, the World's quit, hiding or closing
 * ends it. While loop_ is set, robot switching and the timer's checks are refused.
 */
#include "ui/debugger_panel.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/world.h"
#include "robot/robot.h"
#include "ui/code_editor.h"
#include "ui/ui_support.h"

namespace gorvik {

// ---------------------------------------------------------------- DebuggerPanel

DebuggerPanel::DebuggerPanel(World& w, QWidget* parent) : QDockWidget(tr("Debugger"), parent), w_(w) {
    setObjectName("DebuggerPanel");
    setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* body = new QWidget(this);

    robots_ = new QComboBox(body);
    robots_->setObjectName("robotChooser");
    robots_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each button also gets an application-wide shortcut calling the same member; keys_ collects
    // them so show and hide can switch them.
    continue_ = button(tr("Continue"), QKeySequence(Qt::Key_F5), &DebuggerPanel::continueRun);
    over_ = button(tr("Step over"), QKeySequence(Qt::Key_F10), &DebuggerPanel::stepOver);
    into_ = button(tr("Step into"), QKeySequence(Qt::Key_F11), &DebuggerPanel::stepInto);
    out_ = button(tr("Step out"), QKeySequence(Qt::SHIFT | Qt::Key_F11), &DebuggerPanel::stepOut);
    status_ = new QLabel(body);
    status_->setObjectName("debuggerStatus");
    status_->setTextFormat(Qt::PlainText);

    source_ = new CodeEditor(body);
    source_->setObjectName("debuggerSource");
    source_->setReadOnly(true);
    source_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Breakpoints go where the debugger can stop: the panel decides.
    source_->setBreakpointsByClick(false);
    variables_ = new QTreeWidget(body);
    variables_->setObjectName("debuggerVariables");
    variables_->setColumnCount(3);
    variables_->setHeaderLabels({tr("Name"), tr("Type"), tr("Value")});
    variables_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    stack_ = new QListWidget(body);
    stack_->setObjectName("debuggerCallStack");

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Robot:"), body));
    controls->addWidget(robots_);
    for (QPushButton* b : {continue_, over_, into_, out_}) controls->addWidget(b);
    controls->addStretch(1);

    auto* side = new QSplitter(Qt::Vertical, body);
    side->addWidget(variables_);
    side->addWidget(stack_);
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Horizontal, body);
    split->addWidget(source_);
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(controls);
    layout->addWidget(split, 1);
    layout->addWidget(status_);
    setWidget(body);
    resize(900, 560);

    // activated fires only on the user's choice, not on setCurrentIndex in refreshRobots, so the
    // panel's own selection never re-watches.
    connect(robots_, &QComboBox::activated, this, [this](int index) { watch(robots_->itemData(index).toInt()); });
    // The editor does not toggle on click, so the click asks the debugger, which may put the
    // breakpoint on another line.
    connect(source_, &CodeEditor::marginClicked, this, &DebuggerPanel::toggleBreakpoint);
    connect(stack_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Frames are only switched while stopped; clearing the list after a stop gives row -1,
        // which is ignored.
        if (loop_ && row >= 0) showFrame(row);
    });
    // The roster and the robots' programs change under the panel (loading,
    // a match's end): it looks again now and then while it is open.
    checker_ = new QTimer(this);
    checker_->setInterval(500);
    connect(checker_, &QTimer::timeout, this, &DebuggerPanel::check);
    // Last: a floating dock can be shown at once (its parent on screen), and
    // showing attaches to a robot through every part made above.
    setFloating(true);
    // Continue and Step out start disabled; Step over and Step into stay on, since go() uses them
    // to stop a running robot.
    setStopped(false);
}

DebuggerPanel::~DebuggerPanel() {
    // Ends a pending stop and stops listening, so the debugger keeps no pointer to this panel.
    if (loop_) loop_->quit();
    detach();
}

QPushButton* DebuggerPanel::button(const QString& text, const QKeySequence& key, void (DebuggerPanel::*action)()) {
    auto* b = new QPushButton(text, this);
    // For example "Continue (F5)", in the platform's key notation.
    b->setToolTip(text + " (" + key.toString(QKeySequence::NativeText) + ")");
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, action);
    // Also while the arena window has the focus: the panel is a window of its own.
    auto* shortcut = new QShortcut(key, this, nullptr, nullptr, Qt::ApplicationShortcut);
    // The shortcuts stay off until showEvent turns them on.
    shortcut->setEnabled(false);
    connect(shortcut, &QShortcut::activated, this, action);
    keys_.push_back(shortcut);
    return b;
}

// ------------------------------------------------------------- watching

void DebuggerPanel::refreshRobots() {
    // During a game the table may hold more robots than robotCount; the scan is also capped at
    // tableSize, and slots without an interface are skipped.
    const int n = std::max(w_.robotCount, w_.inGame ? w_.gameRobots : 0);
    QStringList names;
    QList<int> slotNumbers;
    for (int i = 0; i < std::min(n, tableSize); ++i)
        if (w_.robots[i] && w_.robots[i]->interface) {
            // Before its first game a robot has not named itself: its file names it.
            const Robot& r = *w_.robots[i];
            // For example slot 3 still named "Robot.3" with a file shows as "3: " plus the file's
            // name.
            const bool unnamed = r.name() == "Robot." + std::to_string(i) && !r.file.empty();
            names << QString::number(i) + ": " +
                         (unnamed ? QFileInfo(QFile::decodeName(QByteArray::fromStdString(r.file))).fileName()
                                  : fromGame(r.name()));
            slotNumbers << i;
        }
    if (names.isEmpty()) return;  // the last roster stays (a match's end empties it)
    QStringList shown;
    for (int k = 0; k < robots_->count(); ++k) shown << robots_->itemText(k);
    // The list is rebuilt only when its text differs, so the periodic check does not clear it
    // every time.
    if (shown != names) {
        robots_->clear();
        for (int k = 0; k < names.size(); ++k) robots_->addItem(names[k], slotNumbers[k]);
    }
    int at = robots_->findData(slot_);
    if (at < 0) {
        // None watched yet: the robot the operator tracks, else the first.
        at = std::max(0, robots_->findData(w_.trackedRobot - 1));
        slot_ = robots_->itemData(at).toInt();
    }
    robots_->setCurrentIndex(at);
}

bool DebuggerPanel::watch(int slot) {
    // Refused while stopped, which is also when the chooser is disabled.
    if (loop_) return false;  // the stopped robot first
    detach();
    slot_ = slot;
    const int at = robots_->findData(slot);
    if (at >= 0) robots_->setCurrentIndex(at);
    // While hidden nothing attaches, so the result is false until showEvent attaches.
    if (isVisible()) attach();
    return debugger_ != nullptr;
}

void DebuggerPanel::attach() {
    ScriptHost* host = nullptr;
    if (slot_ >= 0 && slot_ < tableSize && w_.robots[slot_]) host = w_.robots[slot_]->sc;
    ScriptDebugger* d = host ? host->debugger() : nullptr;
    // Another debugger for this slot releases the old one's listener first.
    if (d != debugger_) detach();
    debugger_ = d;
    if (!debugger_) {
        // Clearing the remembered text makes the next debugger's source load even if it matches.
        shownSource_.clear();
        source_->setPlainText(QString());
        source_->setBreakpoints({});
        status_->setText(slot_ >= 0 ? tr("No debugger for this robot.") : tr("No robot loaded."));
        return;
    }
    debugger_->setListener(this);
    showSource();
    // Remembered so check() replaces the status only when the hold text changes, keeping the
    // breakpoint hint until then.
    shownRunning_ = runningText();
    status_->setText(shownRunning_ + tr(" Click a line number to set a breakpoint."));
}

void DebuggerPanel::detach() {
    if (debugger_ && debugger_->listener() == this) debugger_->setListener(nullptr);
    debugger_ = nullptr;
}

void DebuggerPanel::showSource() {
    const std::string text = debugger_ ? debugger_->source() : std::string();
    // The document is reset only when the source text changes; breakpoints are copied from the
    // debugger every time.
    if (text != shownSource_) {
        shownSource_ = text;
        source_->setPlainText(fromGame(text));
    }
    const std::vector<int> lines = debugger_ ? debugger_->breakpoints() : std::vector<int>{};
    source_->setBreakpoints(QSet<int>(lines.begin(), lines.end()));
}

void DebuggerPanel::check() {
    if (loop_) return;
    refreshRobots();
    ScriptHost* host = slot_ >= 0 && slot_ < tableSize && w_.robots[slot_] ? w_.robots[slot_]->sc : nullptr;
    ScriptDebugger* d = host ? host->debugger() : nullptr;
    // Re-attaches also when something else took the debugger's listener.
    if (d != debugger_ || (d && d->listener() != this)) attach();
    else if (d) showSource();
    // A change of what holds the match replaces the line (a breakpoint's
    // message stays until then).
    if (debugger_ && runningText() != shownRunning_) {
        shownRunning_ = runningText();
        status_->setText(shownRunning_);
    }
}

QString DebuggerPanel::runningText() const {
    const QString hold = hold_ ? hold_() : QString();
    if (!hold.isEmpty()) return hold;
    if (w_.gamesLeft <= 0) return tr("No match is running.");
    return tr("Running.");
}

int DebuggerPanel::toggleBreakpoint(int line) {
    if (!debugger_) return 0;
    const std::vector<int> set = debugger_->breakpoints();
    // The debugger's list decides: a click on an existing breakpoint clears it.
    if (std::find(set.begin(), set.end(), line) != set.end()) {
        debugger_->clearBreakpoint(line);
        showSource();
        emit breakpointsChanged();
        status_->setText(tr("Breakpoint on line %1 cleared.").arg(line));
        return 0;
    }
    const int at = debugger_->setBreakpoint(line);
    showSource();
    emit breakpointsChanged();
    if (at == 0) status_->setText(tr("No statement on line %1 or after it: no breakpoint set.").arg(line));
    else if (at != line) status_->setText(tr("No statement on line %1: the breakpoint is on line %2.").arg(line).arg(at));
    else status_->setText(tr("Breakpoint on line %1.").arg(line));
    return at;
}

void DebuggerPanel::showBreakpoints() {
    if (!debugger_) return;
    const std::vector<int> lines = debugger_->breakpoints();
    source_->setBreakpoints(QSet<int>(lines.begin(), lines.end()));
}

// ------------------------------------------------------------- stopped

void DebuggerPanel::stopped(ScriptDebugger& d) {
    // Not while the program ends, nor inside a stop (nothing runs a program
    // there, but a stop must never nest).
    if (loop_ || w_.quit || !isVisible() || &d != debugger_) return;
    // Counted before anything else, once per stop of the watched debugger.
    ++stops_;
    frames_ = d.callStack();
    setStopped(true);
    stack_->clear();
    for (const DebugFrame& f : frames_) stack_->addItem(fromGame(f.routine) + "  " + tr("line %1").arg(f.line));
    showFrame(0);
    {
        const QSignalBlocker quiet(stack_);
        // The top frame is already shown; selecting its row without signals keeps
        // currentRowChanged from reacting.
        stack_->setCurrentRow(0);
    }
    status_->setText(tr("Stopped at line %1 in %2. The match waits.")
                         .arg(d.line())
                         .arg(frames_.empty() ? QString() : fromGame(frames_[0].routine)));
    raise();

    // loop_ points at this stack object only during exec(); go(), the quit check and the
    // destructor leave it through loop_.
    QEventLoop loop;
    loop_ = &loop;
    // Closing the program lets the robot run on, so the match can unwind.
    QTimer quitCheck;
    connect(&quitCheck, &QTimer::timeout, &loop, [this, &loop] {
        if (!w_.quit) return;
        if (debugger_) debugger_->resume(ScriptDebugger::Resume::Continue);
        loop.quit();
    });
    // Nothing else ends the loop when the program closes, so the World's quit flag is polled every
    // 100 ms.
    quitCheck.start(100);
    loop.exec();
    // By now a resume has been given by go() or the quit check; what follows only resets the panel
    // for a running robot.
    loop_ = nullptr;

    frames_.clear();
    setStopped(false);
    stack_->clear();
    variables_->clear();
    // Clears the current-line highlight and arrow.
    source_->setCurrentLine(0);
    shownRunning_ = runningText();
    status_->setText(shownRunning_);
}

void DebuggerPanel::go(ScriptDebugger::Resume how) {
    if (!debugger_) return;
    if (loop_) {
        // The debugger learns how to go on before the loop ends, and stopped() then returns into
        // the robot's turn.
        debugger_->resume(how);
        loop_->quit();
    } else if (how != ScriptDebugger::Resume::Continue) {
        // While it runs: stop at its next line.
        debugger_->resume(ScriptDebugger::Resume::StepInto);
        status_->setText(tr("The robot stops at its next line."));
    }
}

void DebuggerPanel::setStopped(bool stopped) {
    continue_->setEnabled(stopped);
    out_->setEnabled(stopped);
    // The chooser is locked while stopped, since watch() refuses then.
    robots_->setEnabled(!stopped);
}

namespace {

void addValue(QTreeWidgetItem* parent, const DebugValue& v) {
    auto* item = new QTreeWidgetItem(parent, {fromGame(v.name), fromGame(v.type), fromGame(v.text)});
    for (const DebugValue& c : v.items) addValue(item, c);
    // A value with more members than it lists gets one placeholder row, such as "... 12 more" for
    // hidden = 12.
    if (v.hidden) new QTreeWidgetItem(item, {QObject::tr("... %1 more").arg(v.hidden)});
}

}  // namespace

void DebuggerPanel::showFrame(int frame) {
    // Frame 0 is the one the robot stopped in; indexes outside the stored stack are ignored.
    if (!debugger_ || frame < 0 || size_t(frame) >= frames_.size()) return;
    source_->setCurrentLine(frames_[size_t(frame)].line);
    variables_->clear();
    auto* locals = new QTreeWidgetItem(variables_, {tr("Locals")});
    // Locals are asked of the debugger per frame; globals are the same for every frame.
    for (const DebugValue& v : debugger_->locals(size_t(frame))) addValue(locals, v);
    auto* globals = new QTreeWidgetItem(variables_, {tr("Globals")});
    for (const DebugValue& v : debugger_->globals()) addValue(globals, v);
    locals->setExpanded(true);
    globals->setExpanded(true);
}

// ------------------------------------------------------------- showing

void DebuggerPanel::showEvent(QShowEvent* e) {
    QDockWidget::showEvent(e);
    // Each show re-reads the roster and attaches before the periodic checks start.
    refreshRobots();
    attach();
    checker_->start();
    for (QShortcut* key : keys_) key->setEnabled(true);
    emit keysEnabled(true);
}

void DebuggerPanel::hideEvent(QHideEvent* e) {
    QDockWidget::hideEvent(e);
    // A spontaneous hide comes from the window system, as with minimising, so the panel keeps
    // listening.
    if (e->spontaneous()) return;  // minimised with the window: still watching
    // A stopped robot is resumed before the panel detaches, so it is not left waiting.
    if (loop_) continueRun();
    checker_->stop();
    for (QShortcut* key : keys_) key->setEnabled(false);
    emit keysEnabled(false);
    detach();
}

void DebuggerPanel::closeEvent(QCloseEvent* e) {
    // Closing lets a stopped robot run on before the dock closes.
    if (loop_) continueRun();
    QDockWidget::closeEvent(e);
}

}  // namespace gorvik
