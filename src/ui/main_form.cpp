#include "ui/main_form.h"

#include "robot/robot_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QSettings>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

#include <iostream>

#include "base/numeric.h"
#include "dialogs/cmdlg.h"
#include "display/drawing.h"
#include "engine/match.h"
#include "engine/rules.h"
#include "engine/world.h"
#include "options/version.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "scripting/loading.h"
#include "sound/midi.h"
#include "ui/arena_view.h"
#include "ui/debugger_panel.h"
#include "ui/load_dialog.h"
#include "ui/results_window.h"
#include "ui/robot_charts.h"
#include "ui/robot_console.h"
#include "ui/robot_editors.h"
#include "ui/robot_inspector.h"
#include "ui/settings_dialog.h"
#include "ui/startup.h"

namespace gorvik {

MainForm::MainForm(World& w, Cmdlg& dialogs, MidiLib* midi, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      w_(w),
      dialogs_(dialogs),
      midi_(midi) {
    setObjectName("MainForm");
    setWindowTitle(caption);

    picture1_ = new ArenaView(surface_, this);
    command1_ = button("Command1", "start");
    command2_ = button("Command2", "pause");
    command8_ = button("Command8", "step");
    command8_->setShortcut(Qt::Key_F10);
    command8_->setToolTip("While paused: play one turn (F10)");
    command3_ = button("Command3", "end game");
    command5_ = button("Command5", "end match");
    command4_ = button("Command4", "load bots");
    command6_ = button("Command6", "config");
    command7_ = button("Command7", "about");
    editButton_ = button("EditRobot", "edit robot");
    editButton_->setToolTip("Open a robot's program in an editor");
    chartsButton_ = button("ChartsButton", "charts");
    chartsButton_->setShortcut(Qt::Key_F9);
    chartsButton_->setToolTip("Each robot's energy, shields and processor time over the game (F9)");
    label2_ = new QLabel(this);
    label2_->setObjectName("Label2");
    label2_->setTextFormat(Qt::PlainText);  // an ampersand is shown as itself
    label2_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label2_->setWordWrap(true);
    label2_->setFixedWidth(88);
    label2_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    chSound_ = new QCheckBox("Enable sound", this);
    chSound_->setObjectName("chSound");
    chSound_->setChecked(false);
    label1_ = new QLabel(this);
    label1_->setObjectName("Label1");
    label1_->setTextFormat(Qt::PlainText);
    label1_->setFixedWidth(88);
    // The remote command and results channel: never shown.
    rbLink_ = new QLineEdit(this);
    rbLink_->setObjectName("RBLink");
    rbLink_->setGeometry(420, 306, 73, 19);
    rbLink_->hide();

    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    for (QPushButton* b : {command1_, command2_, command8_, command3_, command5_, command4_, editButton_, chartsButton_, command6_, command7_})
        column->addWidget(b);
    column->addWidget(label2_, 1);
    column->addWidget(chSound_);
    column->addWidget(label1_);
    // The arena with its controls, and the console beside them on a
    // splitter: what the square arena leaves of the width is the console's.
    auto* arenaSide = new QWidget(this);
    auto* arenaRow = new QHBoxLayout(arenaSide);
    arenaRow->setContentsMargins(0, 0, 0, 0);
    arenaRow->setSpacing(6);
    arenaRow->addWidget(picture1_, 1);
    arenaRow->addLayout(column);
    column_ = column;
    inspector_ = new RobotInspector(w_, this);
    console_ = new RobotConsole(w_, this);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName("ConsoleSplitter");
    split_->setChildrenCollapsible(false);
    split_->addWidget(arenaSide);
    split_->addWidget(console_);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    // Once the player moves it, the splitter stays where it was put.
    connect(split_, &QSplitter::splitterMoved, this, [this] { splitMoved_ = true; });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 4, 3);
    layout->addWidget(split_);
    // Robots draw to show what they think: the console keeps the turn's
    // shapes and the switches, the arena paints them.
    w_.drawing = &console_->drawings();
    picture1_->setOverlay([this] { return console_->shownDrawing(); });
    connect(console_, &RobotConsole::drawingSwitched, picture1_, &ArenaView::overlayChanged);
    charts_ = new RobotCharts(w_, this);
    connect(console_, &RobotConsole::turnEnded, charts_, &RobotCharts::turnPlayed);
    connect(chartsButton_, &QPushButton::clicked, charts_, &RobotCharts::show);
    // The switch is the window's own (window.ini), kept as soon as it changes.
    connect(console_, &RobotConsole::pauseOnDebugprintChanged, this, [this] {
        if (sized_ && !w_.folder.empty()) saveWindowState();
    });
    // A view that starts over at a new size gets the game's picture back.
    surface_.setRedrawHandler([this] { redrawArena(w_); });

    // A window of this one: the window manager keeps it above it.
    results_ = std::make_unique<ResultsWindow>(w_, this);
    results_->setAttribute(Qt::WA_ShowWithoutActivating);
    MessageFn message = [this](const std::string& text, const std::string& title) { messageBox(text, title); };
    loadDialog_ = std::make_unique<LoadDialog>(
        w_, dialogs_, [this] { return secondsSinceMidnight(); }, message, this);

    connect(command1_, &QPushButton::clicked, this, &MainForm::startClicked);
    connect(command2_, &QPushButton::clicked, this, &MainForm::pauseClicked);
    connect(command8_, &QPushButton::clicked, this, &MainForm::stepClicked);
    connect(command3_, &QPushButton::clicked, this, &MainForm::endGameClicked);
    connect(command5_, &QPushButton::clicked, this, &MainForm::endMatchClicked);
    connect(command4_, &QPushButton::clicked, this, &MainForm::loadBotsClicked);
    connect(command6_, &QPushButton::clicked, this, &MainForm::configClicked);
    connect(command7_, &QPushButton::clicked, this, &MainForm::aboutClicked);
    editors_ = new RobotEditors(w_, this, [this](const std::string& text) { setStatus(text); });
    editors_->setPlacer([this](QWidget* editor) { placeBesideMe(editor); });
    connect(editButton_, &QPushButton::clicked, this, &MainForm::editClicked);
    // A console line that names a line of a robot's program opens it there.
    connect(console_, &RobotConsole::sourceRequested, this, &MainForm::showSource);
    connect(chSound_, &QCheckBox::clicked, this, &MainForm::soundClicked);
    // RBLink shows the link's text; only the link runs commands.
    // (The link lives in this window, so the listener never outlives it.)
    remote_.link.addListener([this](const std::string& text) { rbLink_->setText(QString::fromLatin1(text)); });
    connect(picture1_, &ArenaView::pressed, this, &MainForm::arenaPressed);
    connect(picture1_, &ArenaView::moved, this, &MainForm::arenaMoved);

    timer1_ = new QTimer(this);
    timer1_->setObjectName("Timer1");
    timer1_->setInterval(500);
    connect(timer1_, &QTimer::timeout, this, &MainForm::rateTick);
    timer2_ = new QTimer(this);
    timer2_->setObjectName("Timer2");
    timer2_->setInterval(45);
    timer2_->setTimerType(Qt::PreciseTimer);
    connect(timer2_, &QTimer::timeout, this, &MainForm::tick);
    timer1_->start();
    timer2_->start();

    auto* debugKey = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(debugKey, &QShortcut::activated, this, [this] { debuggerPanel()->show(); });

    w_.platform = this;
    w_.surface = &surface_;
    if (midi_) midi_->setPlatform(this);  // a failed open shows its message box here
}

MainForm::~MainForm() {
    if (midi_) midi_->setPlatform(nullptr);
    if (w_.platform == this) w_.platform = nullptr;
    if (w_.surface == &surface_) w_.surface = nullptr;
    if (w_.drawing == &console_->drawings()) w_.drawing = nullptr;
}

QPushButton* MainForm::button(const char* name, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumWidth(85);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// ------------------------------------------------------------- Platform

void MainForm::yield() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    syncPauseCaption();
}

void MainForm::waitOnEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QEventLoop* outer = waiting_;
    waiting_ = &loop;
    loop.exec();
    waiting_ = outer;
}

void MainForm::wake() {
    if (waiting_) waiting_->quit();
}

int64_t MainForm::slowWaitUs(int animDelay) {
    return std::llround(std::max(0, animDelay) * secondsPerYield * 1e6);
}

int MainForm::gatherSlowWait(int64_t& owedUs, int64_t turnUs) {
    owedUs += std::max<int64_t>(0, turnUs);
    if (owedUs < slowWaitGatherUs) return 0;
    const int64_t ms = owedUs / 1000;
    owedUs -= ms * 1000;
    return static_cast<int>(ms);
}

void MainForm::waitAfterTurn(int yields) {
    if (w_.quit) return;
    if (overlayTurn_ != w_.turnCounter || overlayGamesLeft_ != w_.gamesLeft) {
        // A new turn: its shapes replace the last turn's (or clear them).
        overlayTurn_ = w_.turnCounter;
        overlayGamesLeft_ = w_.gamesLeft;
        const bool any = console_->drawings().anyShown();
        if (any || overlayShown_) picture1_->overlayChanged();
        overlayShown_ = any;
        console_->turnPlayed();
    }
    if (stepping_) {
        // The step's turn has been played: held again.
        stepping_ = false;
        if (w_.gamesLeft > 0 && w_.gameRunning) {
            w_.gameRunning = false;
            syncPauseCaption();
        }
        if (inspector_->isVisible()) inspector_->refresh();
    }
    if (w_.gamesLeft > 0 && !w_.gameRunning) {
        // Paused: sleep on the event loop until something happens (the pause
        // button wakes it); the timers keep the labels alive meanwhile.
        waitOnEvents(100);
        slowOwedUs_ = 0;
    } else if (yields > 1) {
        // Slow animation: the time its extra yields stand for (gathered over
        // a few turns when short), then the turn's own yield.
        if (const int ms = gatherSlowWait(slowOwedUs_, slowWaitUs(yields - 1))) waitOnEvents(ms);
    } else {
        slowOwedUs_ = 0;
    }
    yield();
}

void MainForm::messageBox(const std::string& text, const std::string& title) {
    if (remote_.link.running()) {
        // A remote command never waits on the operator (nor does a test's
        // handler hear of it: the window would not have shown it).
        const std::string line = (title.empty() ? std::string() : title + ": ") + text;
        setStatus(line);
        std::cerr << "gorvik: " << latin1ToUtf8(line) << std::endl;
        return;
    }
    if (messageHandler_) {
        messageHandler_(text, title);
        return;
    }
    if (closing_) return;  // the program is ending: nobody to read it
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = this;
    QMessageBox box(QMessageBox::NoIcon, title.empty() ? QStringLiteral("Gorvik") : fromGame(title),
                    withNewlines(text), QMessageBox::Ok, owner);
    box.exec();
}

void MainForm::setStatus(const std::string& text) { label2_->setText(withNewlines(text)); }

void MainForm::setTurnsPerSecond(const std::string& text) { label1_->setText(fromGame(text)); }

void MainForm::showResults() {
    if (closing_) return;
    if (!resultsPlaced_) {
        // First showing: beside the main window, or over the arena.
        resultsPlaced_ = true;
        placeBesideMe(results_.get());
    }
    results_->show();
}

void MainForm::placeBesideMe(QWidget* tool) const {
    const QScreen* s = screen();
    const QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QRect a = picture1_->arenaRect();
    const QRect arena(picture1_->mapToGlobal(a.topLeft()), a.size());
    // The tool's frame: its size and the frame this window has.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    const QRect owner = isVisible() ? frameGeometry() : QRect(mapToGlobal(QPoint(0, 0)), size());
    const QPoint at = placeBeside(owner, tool->size() + frame, arena, avail);
    // Over the arena: no larger than the arena, so the buttons stay free.
    if (QRect(at, tool->size() + frame).intersects(owner))
        tool->resize(tool->size().boundedTo(arena.size() - QSize(16, 16) - frame).expandedTo(QSize(160, 120)));
    tool->move(at);
}

void MainForm::fillResults() {
    results_->fillList();
    // The roster is emptied as the match ends: its standing is kept here.
    matchOver_ = matchOverText(w_);
}

std::string MainForm::matchOverText(const World& w) {
    // Robots of one team win together (their scores added up); a robot of
    // no team stands alone.
    struct Side {
        int32_t team;
        int64_t score;
        std::vector<std::string> names;
    };
    std::vector<Side> sides;
    for (int i = 0; i < w.robotCount && i < tableSize; ++i) {
        const Robot* r = w.robots[i].get();
        if (!r) continue;
        const int32_t team = w.teamOf[i];
        auto it = team < 0 ? sides.end() : std::find_if(sides.begin(), sides.end(), [team](const Side& s) { return s.team == team; });
        if (it == sides.end()) {
            sides.push_back({team, 0, {}});
            it = sides.end() - 1;
        }
        it->score += r->score;
        it->names.push_back(r->name());
    }
    if (sides.empty()) return {};
    int64_t best = sides.front().score;
    for (const Side& s : sides) best = std::max(best, s.score);
    std::vector<const Side*> top;
    for (const Side& s : sides)
        if (s.score == best) top.push_back(&s);
    auto describe = [](const Side& s) {
        if (s.team < 0) return s.names.front();
        std::string members;
        for (const std::string& n : s.names) members += (members.empty() ? "" : ", ") + n;
        return "team " + std::to_string(s.team) + " (" + members + ")";
    };
    if (top.size() == 1) return "Match over: " + describe(*top.front()) + " wins";
    std::string between;
    for (size_t k = 0; k < top.size(); ++k)
        between += (k == 0 ? "" : k + 1 == top.size() ? " and " : ", ") + describe(*top[k]);
    return "Match over: a draw between " + between;
}

bool MainForm::minimised() const { return isMinimized(); }

DebuggerPanel* MainForm::debuggerPanel() {
    if (!debuggerPanel_) {
        debuggerPanel_ = new DebuggerPanel(w_, this);
        placeBesideMe(debuggerPanel_);
        debuggerPanel_->setHoldText([this] { return holdText(); });
        // F10 is the debugger's "Step over" while its panel is open; the
        // step button takes it back when the panel closes (two owners of
        // one key would make Qt give it to neither).
        connect(debuggerPanel_, &DebuggerPanel::keysEnabled, this,
                [this](bool on) { command8_->setShortcut(on ? QKeySequence() : QKeySequence(Qt::Key_F10)); });
        // A floating dock may show itself as it is made (its parent on screen).
        if (debuggerPanel_->isVisible()) command8_->setShortcut(QKeySequence());
        // Breakpoints set in an editor's margin show in the panel, and back.
        editors_->followPanel(debuggerPanel_);
    }
    return debuggerPanel_;
}

void MainForm::pause() { pauseClicked(); }

void MainForm::endProgram() {
    // Ends at once, as the program's own end: the settings are not written.
    closing_ = true;
    w_.quit = true;
    wake();
    results_->hide();
    hide();
    // A running match unwinds first; its start click then ends the program.
    if (!w_.matchActive) QCoreApplication::quit();
}

void MainForm::debugPrint(const std::string& line) {
    console_->debugPrinted(line);
    setStatus(line);
    if (console_->pauseOnDebugprint() && w_.gameRunning) {
        pause();
        int slot = -1;
        for (size_t i = 7; line.starts_with("Robot #") && i < line.size() && i < 11 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
            slot = std::max(slot, 0) * 10 + (line[i] - '0');
        const Robot* r = slot >= 0 && slot < tableSize ? w_.robots[slot].get() : nullptr;
        const QString who = r && r->interface ? fromGame(r->name()) + "'s" : QStringLiteral("a robot's");
        heldBy_ = QStringLiteral("Held by %1 debugprint (\"Pause on debugprint\" is on): resume or step to go on.").arg(who);
        if (debuggerPanel_ && debuggerPanel_->isVisible()) debuggerPanel_->check();
    }
}

QString MainForm::holdText() const {
    if (w_.gamesLeft <= 0 || w_.gameRunning) return {};
    return heldBy_.isEmpty() ? QStringLiteral("The match is paused: resume or step to go on.") : heldBy_;
}

void MainForm::logLine(const std::string& text) { console_->logged(text); }

void MainForm::audienceSend(int slot, const std::string& text) { remote_.audienceSend(slot, text); }

void MainForm::setCommandText(const std::string& text) { remote_.setCommandText(text); }

double MainForm::secondsSinceMidnight() {
    if (clock_) return clock_();
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

// ------------------------------------------------------------- start-up

void MainForm::applySettingsToSurface() {
    surface_.setExtent(w_.arenaWidth, w_.arenaHeight);
    w_.lineWidth = w_.boldRobots ? 2 : 1;
    surface_.setLineWidth(w_.lineWidth);
    updateAspects(w_);
}

bool MainForm::startChannel() { return remote_.startChannel(); }

bool MainForm::startListener(quint16 port, const QHostAddress& address) {
    return remote_.audience.listen(port, address);
}

void MainForm::exitAtOnce() {
    closing_ = true;  // closing from here on skips its steps
    w_.quit = true;
    wake();
    timer1_->stop();
    timer2_->stop();
    results_->hide();
    hide();
    // Not quit(): that would close the windows, and closing saves. A running
    // match unwinds first; the event loop then ends.
    QCoreApplication::exit(0);
}

// ------------------------------------------------------ remote commands

void WindowCommands::minimise() { form_.showMinimized(); }

void WindowCommands::setArena(int32_t size) {
    CommandHost::setArena(size);
    // As the settings dialog's "Done": the surface takes the new extent.
    form_.surface().setExtent(w_.arenaWidth, w_.arenaHeight);
}

void WindowCommands::endMatch() { form_.endMatchClicked(); }

void WindowCommands::exitProgram() { form_.exitAtOnce(); }

void WindowCommands::step() {
    // Never waits on the operator: refused quietly without a match.
    if (w_.gamesLeft > 0) form_.stepClicked();
    else report("STEP: no match is running");
}

bool MainForm::saveSettings() { return saveSettingsFile(w_, inFolder(w_, "gorvik.ini")); }

namespace {
QString windowStateFile(const World& w) { return QString::fromStdString(inFolder(w, "window.ini")); }
}  // namespace

void MainForm::saveWindowState() {
    QSettings state(windowStateFile(w_), QSettings::IniFormat);
    state.setValue("MainForm/geometry", saveGeometry());
    state.setValue("MainForm/pauseOnDebugprint", console_->pauseOnDebugprint());
}

bool MainForm::restoreWindowState() {
    QSettings state(windowStateFile(w_), QSettings::IniFormat);
    console_->setPauseOnDebugprint(state.value("MainForm/pauseOnDebugprint", true).toBool());
    const QByteArray geometry = state.value("MainForm/geometry").toByteArray();
    return !geometry.isEmpty() && restoreGeometry(geometry);
}

QSize MainForm::suitedSize() const {
    const QSize now = sizeHint();
    const QScreen* s = screen();
    if (!s) return now;
    const QRect avail = s->availableGeometry();
    // The arena at 80 % of the screen's height, the button column beside it.
    const int arena = std::max(ImageSurface::basePixels, avail.height() * 8 / 10);
    const int extra = now.width() - ImageSurface::basePixels;
    QSize want(arena + extra, arena + (now.height() - ImageSurface::basePixels));
    return want.boundedTo(avail.size()).expandedTo(minimumSizeHint());
}

void MainForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (splitMoved_ || !split_) return;
    // The arena as high as the window allows and its controls beside it;
    // the console takes the rest.
    const QMargins m = layout()->contentsMargins();
    const int side = std::max(ImageSurface::basePixels, height() - m.top() - m.bottom());
    const int arenaPart = side + 6 + column_->sizeHint().width();
    const int total = width() - m.left() - m.right() - split_->handleWidth();
    const int console = std::max(console_->minimumSizeHint().width(), total - arenaPart);
    split_->setSizes({std::max(0, total - console), console});
}

void MainForm::showEvent(QShowEvent* e) {
    if (!sized_) {
        sized_ = true;
        if (!restoreWindowState()) resize(suitedSize());
    }
    QWidget::showEvent(e);
}

// -------------------------------------------------------------- buttons

void MainForm::syncPauseCaption() {
    const char* want = (w_.gamesLeft <= 0 || w_.gameRunning) ? "pause" : "resume";
    if (command2_->text() != QLatin1String(want)) command2_->setText(want);
}

void MainForm::startClicked() {
    const bool starts = w_.gamesLeft <= 0 && !w_.matchActive && w_.robotCount > 0;
    if (starts) {
        console_->matchStarting();
        charts_->matchStarting();
        matchOver_.clear();
        picture1_->setBanner({});
    }
    startMatch(w_);
    if (!w_.matchActive) {
        console_->matchEnded();
        charts_->matchEnded();
    }
    if (closing_) {
        // The window was closed during the match, which has now unwound.
        QCoreApplication::quit();
        return;
    }
    if (starts && !w_.matchActive && !w_.quit && !matchOver_.empty()) {
        // Where the player looks: the status text and the arena.
        setStatus(matchOver_);
        picture1_->setBanner(fromGame(matchOver_));
    }
    syncPauseCaption();
}

void MainForm::pauseClicked() {
    if (w_.gamesLeft <= 0) {
        messageBox("A match must be running for you to pause it", "");
        return;
    }
    w_.gameRunning = !w_.gameRunning;
    command2_->setText(w_.gameRunning ? "pause" : "resume");
    heldBy_.clear();
    if (debuggerPanel_ && debuggerPanel_->isVisible()) debuggerPanel_->check();
    wake();
}

void MainForm::stepClicked() {
    if (w_.gamesLeft <= 0) {
        messageBox("A match must be running for you to step it", "");
        return;
    }
    if (w_.gameRunning) {
        pauseClicked();
        return;
    }
    stepping_ = true;
    w_.gameRunning = true;
    syncPauseCaption();
    wake();
}

void MainForm::endGameClicked() { endGame(w_); }

void MainForm::endMatchClicked() { endMatch(w_); }

void MainForm::robotNotAnswering(int slot, int64_t ms) {
    const bool known = slot >= 0 && slot < tableSize && w_.robots[slot];
    const std::string name = robotText(known ? w_.robots[slot]->name() : "Robot." + std::to_string(slot), RobotTextLimits::maxName);
    const std::string text = "Robot " + std::to_string(slot) + " \"" + name + "\" did not answer: it was in one call for " +
                             std::to_string(ms) + " ms or more.";
    setStatus(text);
    if (w_.robotCount > 0 &&
        QMessageBox::question(this, QStringLiteral("Robot not answering"), fromGame(text + "\n\nEnd the match?")) ==
            QMessageBox::Yes)
        endMatchClicked();
}

void MainForm::loadBotsClicked() {
    // A match that has played its last game still writes its results and then
    // empties the roster: a roster loaded before that would be lost.
    if (w_.gamesLeft > 0 || w_.matchActive) {
        messageBox("You must end the current match first", "");
        return;
    }
    // The dialog opens with the last list and teams, ready for the next
    // match; its file dialog starts in the program's folder until a robot
    // has been chosen from elsewhere.
    dialogs_.useProgramFolder(w_.folder);
    if (loadDialog_->exec() == QDialog::Accepted) editors_->watchRoster();
}

int MainForm::loadRobotFiles(const std::vector<std::string>& files) {
    w_.robotCount = 0;
    for (const std::string& file : files) {
        if (w_.robotCount >= tableSize) break;
        w_.teamOf[w_.robotCount] = -1;
        addRobotFromFile(w_, std::filesystem::absolute(file).string());
    }
    loadDialog_->listRoster();
    editors_->watchRoster();
    return w_.robotCount;
}

QStringList MainForm::editableFiles() const {
    QStringList files;
    auto add = [&files](const std::string& path) {
        const QString f = QFile::decodeName(QByteArray::fromStdString(path));
        if (!path.empty() && !files.contains(f)) files << f;
    };
    for (int slot = 0; slot < w_.players(); ++slot)
        if (const Robot* r = w_.robots[slot].get()) add(r->file);
    if (files.isEmpty())
        for (int i = 0; i < loadDialog_->list()->count(); ++i) add(loadDialog_->entryPath(i));
    return files;
}

void MainForm::editClicked() {
    QMenu menu(this);
    for (const QString& file : editableFiles())
        menu.addAction(QFileInfo(file).fileName(), this, [this, file] { editors_->edit(file); })->setToolTip(file);
    if (!menu.isEmpty()) menu.addSeparator();
    menu.addAction("New robot...", this, [this] { newRobot(); });
    menu.addAction("Other robot file...", this, [this] {
        dialogs_.useProgramFolder(w_.folder);
        dialogs_.setFilter(LoadDialog::robotFilter());
        dialogs_.dialogFileName.clear();
        dialogs_.chooseRobotFile();
        if (!dialogs_.dialogFileName.empty())
            editors_->edit(QFile::decodeName(QByteArray::fromStdString(dialogs_.dialogFileName)));
    });
    menu.exec(editButton_->mapToGlobal(QPoint(0, editButton_->height())));
}

void MainForm::newRobot() {
    bool ok = false;
    const QString language = QInputDialog::getItem(this, "New robot", "Language:", {"VBScript", "JScript"}, 0, false, &ok);
    if (!ok) return;
    const QString name = QInputDialog::getText(this, "New robot", "Name (letters, digits, - and _):", QLineEdit::Normal, {}, &ok);
    if (!ok) return;
    QString problem;
    const QString folder = QString::fromStdString(inFolder(w_, "robots"));
    const QString file = RobotEditors::createRobot(folder, name.trimmed(), language == "JScript", problem);
    if (file.isEmpty()) {
        messageBox(problem.toStdString(), "New robot");
        return;
    }
    editors_->edit(file);
    setStatus(QFileInfo(file).fileName().toStdString() + " is in the robots folder; \"load bots\" puts it in a match.");
}

void MainForm::showSource(int slot, int line) {
    const Robot* r = slot >= 0 && slot < tableSize ? w_.robots[slot].get() : nullptr;
    if (!r || r->file.empty()) {
        setStatus("Robot #" + std::to_string(slot) + " has no program file to show.");
        return;
    }
    editors_->showLine(QFile::decodeName(QByteArray::fromStdString(r->file)), line);
}

void MainForm::configClicked() {
    {
        SettingsDialog dialog(
            w_, dialogs_, &surface_,
            [this](const std::string& text, const std::string& title) { messageBox(text, title); }, this);
        dialog.exec();
    }
    updateAspects(w_);
    surface_.clear();
}

std::string MainForm::aboutText() {
    const std::string lines[] = {
        "Tarnwick (Gorvik)",
        std::string("Version ") + version() + " of the arena program",
        "A robot-programming battle game for the Linux desktop",
        "Licence: the terms that come with its source code",
        "Robot programmer's guide: docs/robot-guide.md",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void MainForm::aboutClicked() { messageBox(aboutText(), "About"); }

void MainForm::soundClicked() {
    if (midi_) soundChecked(*midi_, chSound_->isChecked());
    else if (chSound_->isChecked()) messageBox(cannotOpenMidiText, "");
}

// --------------------------------------------------------------- timers

std::string MainForm::turnsPerSecondText(int32_t turns) {
    return std::to_string(toInt32(static_cast<double>(turns) * 18.2 / 9)) + " t/s";
}

void MainForm::rateTick() {
    if (w_.turnCounter > lastTurnCount_)
        label1_->setText(fromGame(turnsPerSecondText(w_.turnCounter - lastTurnCount_)));
    lastTurnCount_ = w_.turnCounter;
}

void MainForm::tick() {
    if (midi_) fireToneTick(*midi_, w_.shotFired);
    else w_.shotFired = false;
    if (w_.beginMatchRequested) {
        w_.beginMatchRequested = false;
        // The match starts from its own event right after this tick, so this
        // timer keeps ticking while the match runs (a timer is not run again
        // while its own handler is still running).
        QTimer::singleShot(0, this, &MainForm::startClicked);
    }
    const int slot = w_.trackedRobot - 1;
    if (const int32_t rank = w_.trackedRobot != 0 ? rankOf(w_, slot) : 0) {
        const Robot& r = *w_.robots[slot];
        setStatus("Tracking: " + r.name() + "\r\nEnergy: " + std::to_string(toInt32(r.energy)) +
                  "\r\nShields: " + std::to_string(toInt32(r.shields)) + "\r\nRank: " + std::to_string(rank));
    }
}

// ---------------------------------------------------------------- mouse

void MainForm::arenaPressed(double x, double y, bool rightButtonDown) {
    trackAt(w_, x, y, rightButtonDown);
    // Paused: the robot clicked, as its program sees it.
    if (!rightButtonDown && w_.gamesLeft > 0 && !w_.gameRunning && w_.trackedRobot > 0)
        inspector_->showRobot(w_.trackedRobot - 1);
}

void MainForm::arenaMoved(double x, double y) {
    w_.mouseX = x;
    w_.mouseY = y;
}

// -------------------------------------------------------------- closing

void MainForm::closeEvent(QCloseEvent* e) {
    if (closing_) {
        e->accept();
        return;
    }
    closing_ = true;
    if (chSound_->isChecked() && midi_) soundChecked(*midi_, false);
    saveSettings();
    saveWindowState();
    wake();
    // A running match unwinds from its loops; the program ends when it has.
    w_.quit = true;
    timer1_->stop();
    timer2_->stop();
    results_->hide();
    loadDialog_->hide();
    e->accept();
    // A running match unwinds first; its start click then ends the program.
    if (!w_.matchActive) QCoreApplication::quit();
}

}  // namespace gorvik
