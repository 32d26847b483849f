/*
 * Collects the robots' console lines and debug drawing for one panel. Each added line is stamped
 * and written to the sidecar file. It is kept in its robot's bounded queue with a global sequence
 * number, and it is appended to view_ when the filter lets it through. shown() merges the queues
 * back into arrival order when the filter changes. targets_ stays in step with view_'s blocks, so
 * a double click or the context menu can ask for the program line an error names. hidden_ and the
 * "Show drawing" box pick whose shapes reach the arena.
 */
#include "ui/robot_console.h"

#include <algorithm>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "robot/robot.h"
#include "ui/ui_support.h"

namespace gorvik {


RobotConsole::RobotConsole(World& w, QWidget* parent) : QWidget(parent), w_(w) {
    setObjectName("RobotConsole");
    robots_ = new QComboBox(this);
    robots_->setObjectName("consoleFilter");
    // Its data of -1 makes choosing this item call setFilter(-1), which shows every robot.
    robots_->addItem("All robots", -1);
    pause_ = new QCheckBox("Pause on debugprint", this);
    pause_->setObjectName("pauseOnDebugprint");
    pause_->setChecked(true);
    drawing_ = new QCheckBox("Show drawing", this);
    drawing_->setObjectName("showDrawing");
    drawing_->setToolTip("Show the shapes the robot chosen above draws (drawline, drawcircle, drawrect, drawtext)");
    drawing_->setChecked(true);
    view_ = new QPlainTextEdit(this);
    view_->setObjectName("consoleView");
    view_->setReadOnly(true);
    // A long line wraps at the console's width: nothing is cut off.
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Room for 4 * 500 = 2000 blocks; past that the view drops its oldest ones.
    view_->setMaximumBlockCount(static_cast<int>(4 * linesPerRobot));
    view_->setToolTip("Double-click a line with a line number to see that line of the robot's program");
    view_->viewport()->installEventFilter(this);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QPlainTextEdit::customContextMenuRequested, this, &RobotConsole::showMenu);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Console:", this));
    top->addWidget(robots_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    auto* switches = new QHBoxLayout;
    switches->addWidget(pause_);
    switches->addWidget(drawing_);
    switches->addStretch(1);
    layout->addLayout(switches);
    layout->addWidget(view_, 1);
    setMinimumWidth(220);
    connect(robots_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setFilter(index < 0 ? -1 : robots_->itemData(index).toInt()); });
    connect(pause_, &QCheckBox::toggled, this, &RobotConsole::pauseOnDebugprintChanged);
    // clicked fires on a user's click, not when setChecked changes the box, and with the filter at
    // -1 the switch applies to every robot.
    connect(drawing_, &QCheckBox::clicked, this, [this](bool on) { setDrawingShown(filter_, on); });
    drawings_.finished = [this](const std::vector<RobotDrawing>& done) {
        // A finished turn's shapes go to the file and to the arena, and toldDrawing_ remembers
        // that the arena now holds some.
        drawFile_.add(done);
        toldDrawing_ = true;
        emit turnDrawn(done);
    };
}

void RobotConsole::turnPlayed() {
    // On a turn with no shapes shown, an empty turnDrawn is sent once after a turn that had
    // shapes. The arena clears them without being told again on every later empty turn.
    if (drawings_.anyShown()) {
        drawings_.finish();
    } else if (toldDrawing_) {
        toldDrawing_ = false;
        emit turnDrawn({});
    }
    emit turnEnded();
}

bool RobotConsole::drawingShown(int slot) const { return slot >= 0 && slot < tableSize && !hidden_[static_cast<size_t>(slot)]; }

void RobotConsole::setDrawingShown(int slot, bool on) {
    if (slot < 0 || slot >= tableSize) {
        // A slot out of range switches every robot: reset clears all hidden bits and set hides
        // all.
        if (on) hidden_.reset();
        else hidden_.set();
    } else {
        hidden_[static_cast<size_t>(slot)] = !on;
    }
    syncDrawingBox();
    emit drawingSwitched();
}

void RobotConsole::syncDrawingBox() {
    // Signals stay blocked, so bringing the box in step is not taken as the user switching it.
    const QSignalBlocker quiet(drawing_);
    if (filter_ >= 0) {
        drawing_->setTristate(false);
        drawing_->setChecked(drawingShown(filter_));
    } else if (hidden_.none() || hidden_.all()) {
        drawing_->setTristate(false);
        drawing_->setChecked(hidden_.none());
    } else {
        drawing_->setCheckState(Qt::PartiallyChecked);
    }
}

std::vector<DrawShape> RobotConsole::shownDrawing() const {
    std::vector<DrawShape> out;
    if (!drawings_.anyShown()) return out;
    for (int slot = 0; slot < tableSize; ++slot) {
        if (!drawingShown(slot)) continue;
        const auto& s = drawings_.shown(slot);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

bool RobotConsole::pauseOnDebugprint() const { return pause_->isChecked(); }

void RobotConsole::setPauseOnDebugprint(bool on) { pause_->setChecked(on); }

void RobotConsole::debugPrinted(const std::string& line) { add(debugprintLine(line)); }

void RobotConsole::logged(const std::string& text) {
    ConsoleLine l;
    if (robotLogLine(w_, text, l)) add(std::move(l));
}

void RobotConsole::add(ConsoleLine line) {
    stampConsoleLine(w_, line);
    sidecar_.add(line);
    // Lines of no robot (slot < 0) go to the extra queue at index tableSize.
    auto& kept = kept_[line.slot < 0 ? tableSize : static_cast<size_t>(line.slot)];
    // seq_ numbers every line across all queues, so shown() can restore the order the lines came
    // in.
    kept.push_back({seq_++, line});
    if (kept.size() > linesPerRobot) kept.pop_front();
    if (line.slot >= 0) ensureRobotItem(line.slot, line.name);
    if (filter_ < 0 || filter_ == line.slot) appendToView(line);
}

void RobotConsole::appendToView(const ConsoleLine& line) {
    view_->appendPlainText(format(line));
    targets_.emplace_back(line.slot, sourceLine(line));
    // The view drops its oldest blocks past its maximum; so do the targets.
    while (targets_.size() > static_cast<size_t>(view_->document()->blockCount())) targets_.pop_front();
}

int RobotConsole::sourceLine(const ConsoleLine& line) {
    if (line.kind != "error" || line.text.compare(0, 5, "Line ") != 0) return 0;
    int n = 0;
    size_t i = 5;
    while (i < line.text.size() && i < 14 && line.text[i] >= '0' && line.text[i] <= '9') n = n * 10 + (line.text[i++] - '0');
    return i > 5 ? n : 0;
}

std::pair<int, int> RobotConsole::target(int block) const {
    if (block < 0 || static_cast<size_t>(block) >= targets_.size()) return {-1, 0};
    return targets_[static_cast<size_t>(block)];
}

bool RobotConsole::openSource(int block) {
    const auto [slot, line] = target(block);
    if (slot < 0 || line <= 0) return false;
    emit sourceRequested(slot, line);
    return true;
}

bool RobotConsole::eventFilter(QObject* watched, QEvent* e) {
    if (watched == view_->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        const auto* m = static_cast<QMouseEvent*>(e);
        // The event is consumed only when the line opened a source; otherwise the view handles the
        // double click as usual.
        if (openSource(view_->cursorForPosition(m->position().toPoint()).blockNumber())) return true;
    }
    return QWidget::eventFilter(watched, e);
}

void RobotConsole::showMenu(const QPoint& at) {
    // The standard menu is owned here and deleted once exec returns.
    std::unique_ptr<QMenu> menu(view_->createStandardContextMenu(at));
    const int block = view_->cursorForPosition(at).blockNumber();
    const auto [slot, line] = target(block);
    if (slot >= 0 && line > 0) {
        menu->addSeparator();
        // The block is captured by value, so the action opens the line the menu was asked for.
        menu->addAction(QString("Show line %1 of the program").arg(line), this, [this, block] { openSource(block); });
    }
    menu->exec(view_->viewport()->mapToGlobal(at));
}

void RobotConsole::ensureRobotItem(int slot, const std::string& name) {
    const QString label = fromGame(name);
    const int index = robots_->findData(slot);
    if (index < 0) robots_->addItem(label, slot);
    else if (robots_->itemText(index) != label) robots_->setItemText(index, label);
}

size_t RobotConsole::kept(int slot) const {
    return kept_[slot < 0 || slot >= tableSize ? tableSize : static_cast<size_t>(slot)].size();
}

std::vector<ConsoleLine> RobotConsole::shown() const {
    std::vector<const Kept*> all;
    for (size_t s = 0; s < kept_.size(); ++s) {
        // A robot filter leaves out the no-robot queue as well as the other robots, and with -1
        // every queue is merged.
        if (filter_ >= 0 && static_cast<int>(s) != filter_) continue;
        for (const Kept& k : kept_[s]) all.push_back(&k);
    }
    std::sort(all.begin(), all.end(), [](const Kept* a, const Kept* b) { return a->seq < b->seq; });
    std::vector<ConsoleLine> out;
    out.reserve(all.size());
    for (const Kept* k : all) out.push_back(k->line);
    return out;
}

void RobotConsole::setFilter(int slot) {
    filter_ = slot < 0 || slot >= tableSize ? -1 : slot;
    const int index = robots_->findData(filter_);
    // Changing the index emits currentIndexChanged, which calls setFilter again with the same
    // slot; this index check ends that second call.
    if (index >= 0 && robots_->currentIndex() != index) robots_->setCurrentIndex(index);
    syncDrawingBox();
    rebuildView();
}

void RobotConsole::rebuildView() {
    view_->clear();
    targets_.clear();
    for (const ConsoleLine& l : shown()) appendToView(l);
}

QString RobotConsole::format(const ConsoleLine& l) {
    QString text = fromGame(l.text);
    // CR LF is replaced first, so it becomes one separator rather than two.
    text.replace("\r\n", " / ");
    text.replace('\n', " / ");
    const QString who = l.name.empty() ? QString() : fromGame(l.name) + " ";
    // Example: game 3, turn 120, robot Ace and kind debugprint give "[3:120] Ace debugprint:
    // text".
    return QStringLiteral("[%1:%2] %3%4: %5").arg(l.game).arg(l.turn).arg(who, fromGame(l.kind), text);
}

void RobotConsole::matchStarting() {
    // Closes whatever the previous match left open before the files for a new recording start.
    matchEnded();
    if (!w_.recordMatch) return;
    const std::string rec = inFolder(w_, w_.recFileName);
    sidecar_.start(consoleSidecarPath(rec));
    drawFile_.start(rec);
    // Who each recorded robot is: gorview draws them in their colours.
    if (roster_.start(rec)) w_.roster = &roster_;
}

void RobotConsole::matchEnded() {
    drawings_.finish();
    sidecar_.stop();
    drawFile_.stop();
    roster_.stop();
    // The World's roster pointer is cleared only while it points at this console's roster, here
    // and in the destructor. The World is then never left pointing at a closed or destroyed roster
    // file.
    if (w_.roster == &roster_) w_.roster = nullptr;
}

RobotConsole::~RobotConsole() {
    if (w_.roster == &roster_) w_.roster = nullptr;
}

}  // namespace gorvik
