/*
 * Builds the viewer's main window around a Player. ArenaBox paints the Player's current picture
 * with the roster's robots and, when the box is checked, the robots' drawings. Timeline is a
 * slider that jumps where clicked and marks game starts and deaths. Form1 lays out the controls
 * and wires the buttons, shortcuts, slider and speed list to the Player. The Player's signals
 * drive each refresh: every shown frame repaints the arena and calls showPosition, which pushes
 * position, roster, drawings and charts to the widgets, while a position change rebuilds the text
 * panel. loadSidecars reloads the console, roster, drawing and chart data for each recording.
 */
#include "viewer/form1.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyleOptionSlider>
#include <QSlider>
#include <QVBoxLayout>

#include "dialogs/cmdlg.h"
#include "recording/format.h"
#include "viewer/picture_image.h"
#include "viewer/chart_view.h"
#include "viewer/console_replay.h"
#include "viewer/drawing_paint.h"

namespace gorvik::view {

namespace {
// The text panel shows at most this much of the log after a seek.
constexpr size_t seekTextBytes = 64 * 1024;
}  // namespace

// Points the dialog at this window and at recording files, then returns the name the dialog holds
// after choosing.
std::string chooseRecording(Cmdlg& cmdlg, QWidget* owner) {
    cmdlg.setOwner(owner);
    cmdlg.setFilter(rec::fileFilter);
    cmdlg.chooseOpenFile("Choose recording to playback");
    return cmdlg.dialogFileName;
}

ArenaBox::ArenaBox(QWidget* parent) : QWidget(parent) {
    setObjectName("Arena");
    // viewSize pixels plus one pixel on each side for the frame drawn around the view.
    setMinimumSize(viewSize + 2, viewSize + 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // paintEvent fills every pixel itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize ArenaBox::sizeHint() const { return {viewSize + 2, viewSize + 2}; }

QImage ArenaBox::image() const { return view_ ? toImage(view_->picture) : QImage(); }

// The largest square that fits with its frame, centred; a 400 by 300 widget gives a 298-pixel side
// at (51, 1).
QRectF ArenaBox::viewRect() const {
    const int side = std::min(width(), height()) - 2;
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

void ArenaBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRectF v = viewRect();
    painter.setPen(palette().color(QPalette::WindowText));
    // The frame sits just outside v, starting one pixel up and to the left.
    painter.drawRect(v.adjusted(-1, -1, 0, 0));
    painter.fillRect(v, Qt::white);
    if (view_) paintFrame(painter, *view_, v, Qt::black, &robots_);
    if (drawings_.empty()) return;
    // Clipped to the view, so shapes reaching past the arena cannot paint over the frame or the
    // background.
    painter.setClipRect(v);
    for (const RobotDrawing* d : drawings_)
        paintDrawings(painter, d->shapes, arenaToWidget(d->arenaWidth, d->arenaHeight));
}

void ArenaBox::setRobots(std::vector<RosterRobot> who) {
    // showPosition calls this on every frame, so a roster equal field by field causes no repaint.
    if (who.size() == robots_.size() &&
        std::equal(who.begin(), who.end(), robots_.begin(), [](const RosterRobot& a, const RosterRobot& b) {
            return a.slot == b.slot && a.name == b.name && a.body == b.body && a.gun == b.gun && a.radar == b.radar;
        }))
        return;
    robots_ = std::move(who);
    update();
}

void ArenaBox::setDrawings(std::vector<const RobotDrawing*> d) {
    // Skips only when old and new are both empty; any other call repaints, since the same count
    // may point at other shapes.
    if (d.empty() && drawings_.empty()) return;
    drawings_ = std::move(d);
    update();
}

QTransform ArenaBox::arenaToWidget(int32_t aw, int32_t ah) const {
    // As the recording places robots: position byte = fixed / (extent * 257),
    // and a view pixel's centre is half a unit in.
    const QRectF v = viewRect();
    // k is widget pixels per view pixel.
    const double k = v.width() / viewSize;
    // ux and uy are view pixels per arena unit. Since 65536 / 257 is about 255, the arena's far
    // edge lands near view pixel 255. A size of 0 or less gives a zero scale.
    const double ux = aw > 0 ? 65536.0 / (aw * 257.0) : 0, uy = ah > 0 ? 65536.0 / (ah * 257.0) : 0;
    // Scales by both factors, then shifts to the view's corner plus half a view pixel.
    return QTransform(ux * k, 0, 0, uy * k, v.x() + 0.5 * k, v.y() + 0.5 * k);
}

void ArenaBox::mousePressEvent(QMouseEvent* e) {
    // Wired to Player::play, as the Start button is.
    if (e->button() == Qt::LeftButton) emit clicked();
}

Timeline::Timeline(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // At least 22 pixels high, keeping room for the 5-pixel marks painted along the top and bottom
    // edges.
    setMinimumHeight(std::max(minimumSizeHint().height(), 22));
}

void Timeline::setMarks(std::vector<int64_t> games, std::vector<int64_t> deaths) {
    games_ = std::move(games);
    deaths_ = std::move(deaths);
    update();
}

// Inverse of xOf. The handle's centre travels the groove's width less the handle's width, so x is
// measured from half a handle into the groove.
int Timeline::valueAt(int x) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.x() - handle.width() / 2, span);
}

int Timeline::xOf(int64_t value) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const int span = groove.width() - handle.width();
    // Clamped to the slider's range before narrowing to int, so a mark past the end sits at the
    // end.
    const int v = static_cast<int>(std::clamp<int64_t>(value, minimum(), maximum()));
    return groove.x() + handle.width() / 2 + QStyle::sliderPositionFromValue(minimum(), maximum(), v, span);
}

void Timeline::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // On the groove: there at once, and the handle under the mouse drags on.
        if (!handle.contains(e->position().toPoint())) setValue(valueAt(e->position().toPoint().x()));
    }
    QSlider::mousePressEvent(e);
}

void Timeline::paintEvent(QPaintEvent* e) {
    QSlider::paintEvent(e);
    if (games_.empty() && deaths_.empty()) return;
    QPainter p(this);
    const int h = height();
    p.setPen(QPen(QColor(200, 30, 30), 1));
    // Deaths are short red ticks along the bottom edge.
    for (int64_t d : deaths_) {
        const int x = xOf(d);
        p.drawLine(x, h - 5, x, h - 1);
    }
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    // Game starts tick both edges and are drawn after the deaths, so they stay visible where both
    // fall on one x.
    for (int64_t g : games_) {
        const int x = xOf(g);
        p.drawLine(x, 0, x, 4);
        p.drawLine(x, h - 5, x, h - 1);
    }
}

Form1::Form1(const std::string& recordingName, QWidget* parent)
    : QWidget(parent, Qt::Window), player_(recordingName, this) {
    setObjectName("Form1");
    setWindowTitle("Robot match viewer");

    arena_ = new ArenaBox(this);
    // The arena keeps a pointer to the Player's view and reads its picture on each paint.
    arena_->setView(&player_.view());

    start_ = new QPushButton("&Start", this);
    start_->setObjectName("Command1");
    start_->setToolTip("Play the recording from its start");
    playPause_ = new QPushButton("Pause", this);
    playPause_->setObjectName("PlayPause");
    step_ = new QPushButton("Step", this);
    step_->setObjectName("Step");
    step_->setToolTip("Show the next turn (Right arrow)");
    step_->setShortcut(Qt::Key_Right);
    slider_ = new Timeline(this);
    slider_->setObjectName("Position");
    slider_->setToolTip("Click or drag to any turn of the recording; marks: each game's start (Page Down / Page Up) "
                        "and, in red, each death (D)");
    speed_ = new QComboBox(this);
    speed_->setObjectName("Speed");
    // Each label comes from its speed: 0.25 shows as 1/4x and 2 as 2x. The speed itself is the
    // item's data, read back when the choice changes.
    for (double s : speeds)
        speed_->addItem(s < 1 ? QString("1/%1x").arg(static_cast<int>(std::lround(1 / s))) : QString("%1x").arg(s), s);
    speed_->setCurrentIndex(2);
    where_ = new QLabel(this);
    where_->setObjectName("Where");
    // Wide enough for large game and turn numbers, so the layout does not shift as they grow.
    where_->setMinimumWidth(where_->fontMetrics().horizontalAdvance("Game 88  Turn 88888") + 8);
    showDrawing_ = new QCheckBox("Drawing", this);
    showDrawing_->setObjectName("showDrawing");
    showDrawing_->setToolTip("Show the shapes the robots drew to show what they were thinking");
    showDrawing_->setChecked(true);
    charts_ = new QPushButton("Charts", this);
    charts_->setObjectName("Charts");
    charts_->setToolTip("Each robot's energy, shields and processor time over the game");
    chartsPanel_ = new ChartsPanel(this);
    // A child of Form1 shown as a window of its own; it is deleted along with Form1.
    chartsPanel_->setWindowFlags(Qt::Window);
    chartsPanel_->setWindowTitle("Charts - Robot match viewer");

    text_ = new QPlainTextEdit(this);
    text_->setObjectName("Text1");
    text_->setFrameShape(QFrame::NoFrame);
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The log of a long match, or a damaged file that is all text, must not
    // fill the memory: the panel keeps the last lines.
    text_->setMaximumBlockCount(20000);
    text_->setMinimumHeight(91);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette pal = text_->palette();
    // The text panel takes the buttons' colours.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    pal.setColor(QPalette::Text, pal.color(QPalette::ButtonText));
    text_->setPalette(pal);

    auto* controls = new QHBoxLayout;
    controls->addWidget(start_);
    controls->addWidget(playPause_);
    controls->addWidget(step_);
    controls->addWidget(slider_, 1);
    controls->addWidget(speed_);
    controls->addWidget(showDrawing_);
    controls->addWidget(charts_);
    controls->addWidget(where_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(arena_, 4);
    layout->addLayout(controls);
    // The robots' console lines, when the match left them beside the recording.
    console_ = new ConsolePanel(this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(text_, 2);
    bottom->addWidget(console_, 1);
    layout->addLayout(bottom, 1);
    // Called only once every widget it touches exists: the slider, console, drawing box, charts
    // button and charts panel.
    loadSidecars(recordingName);

    // Space is the window's Play/Pause key, whichever control has the focus
    // (as the Pause button's own shortcut it did nothing once "Start" had
    // it); a click leaves the focus where it was.
    for (QPushButton* b : {start_, playPause_, step_, charts_}) b->setFocusPolicy(Qt::TabFocus);
    slider_->setFocusPolicy(Qt::TabFocus);
    auto key = [this](QKeySequence k, void (Form1::*f)()) {
        auto* s = new QShortcut(k, this);
        connect(s, &QShortcut::activated, this, f);
    };
    key(QKeySequence(Qt::Key_Space), &Form1::playPauseClicked);
    key(QKeySequence(Qt::Key_PageDown), &Form1::nextGame);
    key(QKeySequence(Qt::Key_PageUp), &Form1::previousGame);
    key(QKeySequence(Qt::Key_D), &Form1::nextDeath);
    connect(chartsPanel_, &ChartsPanel::turnClicked, this, [this](int32_t turn) {
        // Seeks to that turn of the game shown, or of game 1 before the first frame; a negative
        // position leaves playback where it is.
        const int64_t at = player_.positionOf(std::max(1, player_.game()), turn);
        if (at >= 0) player_.seek(at);
    });

    connect(start_, &QPushButton::clicked, &player_, &Player::play);
    connect(arena_, &ArenaBox::clicked, &player_, &Player::play);
    connect(playPause_, &QPushButton::clicked, this, &Form1::playPauseClicked);
    connect(step_, &QPushButton::clicked, &player_, &Player::stepOne);
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        // The check keeps a value equal to the Player's position from seeking again.
        if (v != player_.position()) player_.seek(v);
    });
    connect(speed_, &QComboBox::currentIndexChanged, this,
            [this](int i) { player_.setSpeed(speed_->itemData(i).toDouble()); });
    // Every frame shown repaints the arena and refreshes the controls.
    connect(&player_, &Player::frameShown, arena_, qOverload<>(&QWidget::update));
    connect(&player_, &Player::frameShown, this, &Form1::showPosition);
    connect(&player_, &Player::finished, this, &Form1::showPosition);
    // A position change rebuilds the text panel, which then calls showPosition as well.
    connect(&player_, &Player::positionChanged, this, &Form1::restartText);
    connect(&player_, &Player::textAdded, this, &Form1::addText);
    connect(showDrawing_, &QCheckBox::toggled, this, &Form1::showPosition);
    connect(charts_, &QPushButton::clicked, this, &Form1::showCharts);
    // Twice a second the title shows the elapsed playing time.
    clock_.setInterval(500);
    connect(&clock_, &QTimer::timeout, this, &Form1::updateCaption);
    clock_.start();
    showPosition();
    resize(suitedSize());
}

QSize Form1::suitedSize() const {
    const QSize least = minimumSizeHint();
    const QScreen* s = screen();
    if (!s) return least;
    const QRect avail = s->availableGeometry();
    // The arena takes 70% of the screen's free height (700 of 1000 pixels), never less than its
    // minimum. The width adds 12 pixels of side margins, and the height adds the rest of the
    // minimum layout.
    const int arena = std::max(viewSize + 2, avail.height() * 7 / 10);
    const QSize want(std::max(least.width(), arena + 12), arena + (least.height() - (viewSize + 2)));
    // Cut to the screen, but never below the minimum size.
    return want.boundedTo(avail.size()).expandedTo(least);
}

void Form1::setRecording(const std::string& path) {
    // Player first, because loadSidecars reads its game starts and deaths.
    player_.setRecording(path);
    loadSidecars(path);
    // This showPosition hands the arena fresh drawing pointers, replacing those into the list
    // drawings_.load replaced.
    showPosition();
}

void Form1::loadSidecars(const std::string& path) {
    slider_->setMarks(player_.gameStarts(), player_.deaths());
    console_->load(path);
    roster_.load(path);
    drawings_.load(path);
    showDrawing_->setVisible(!drawings_.empty());
    // The panel drops its pointer into chartData_ before load replaces the data it points into.
    chartsPanel_->setData(nullptr);
    chartData_.load(path);
    // The Charts button and the Drawing box show only when their sidecar held anything.
    charts_->setVisible(!chartData_.empty());
    if (chartData_.empty()) chartsPanel_->hide();
}

void Form1::showCharts() {
    showPosition();
    chartsPanel_->show();
    chartsPanel_->raise();
    chartsPanel_->activateWindow();
}

void Form1::playPauseClicked() {
    // A stopped recording resumes, just as a paused one does.
    if (player_.stopped() || player_.paused()) player_.resume();
    else player_.pause();
    showPosition();
}

void Form1::nextGame() {
    // Takes the first start past the position, so it relies on gameStarts being ascending; past
    // the last start nothing happens.
    for (int64_t g : player_.gameStarts())
        if (g > player_.position()) return player_.seek(g);
}

void Form1::previousGame() {
    const auto& starts = player_.gameStarts();
    // Searching from the end finds the latest start before the position; with none, it goes back
    // to position 0.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it)
        if (*it < player_.position()) return player_.seek(*it);
    player_.seek(0);
}

void Form1::nextDeath() {
    // The next death after the position, with the same ascending-order rule; with none left
    // nothing happens.
    for (int64_t d : player_.deaths())
        if (d > player_.position()) return player_.seek(d);
}

void Form1::showPosition() {
    const bool running = !player_.stopped() && !player_.paused();
    playPause_->setText(running ? "Pause" : "Play");
    playPause_->setToolTip(running ? "Hold the playback (Space)" : "Go on playing (Space)");
    {
        // Signals are blocked so setting the range and value cannot emit valueChanged and seek;
        // both are clamped to INT32_MAX because the slider takes int.
        const QSignalBlocker quiet(slider_);
        slider_->setRange(0, static_cast<int>(std::min<int64_t>(player_.frameCount(), INT32_MAX)));
        slider_->setValue(static_cast<int>(std::min<int64_t>(player_.position(), INT32_MAX)));
    }
    console_->showUpTo(player_.game(), player_.turn());
    // No roster at position 0; otherwise the roster indexed by position - 1.
    arena_->setRobots(player_.position() > 0 ? roster_.at(player_.position() - 1) : std::vector<RosterRobot>{});
    // Drawings show only while the box is checked and a game is shown.
    arena_->setDrawings(showDrawing_->isChecked() && player_.game() > 0
                            ? drawings_.at(player_.game(), player_.turn())
                            : std::vector<const RobotDrawing*>{});
    // The charts follow the game shown, marking its turn; before the first
    // frame they show the first game.
    if (!chartData_.empty()) {
        const ChartData* game = chartData_.game(std::max(1, player_.game()));
        // At game 0 with no chart for game 1, the first game charted is used.
        if (!game && player_.game() == 0) game = &chartData_.games().begin()->second;
        chartsPanel_->setData(game);
        // -1 marks no turn before the first frame.
        chartsPanel_->setMarker(player_.game() > 0 ? player_.turn() : -1);
    }
    where_->setText(player_.game() > 0 ? QString("Game %1  Turn %2").arg(player_.game()).arg(player_.turn())
                                       : QString("Game -  Turn -"));
}

void Form1::updateCaption() {
    if (player_.stopped()) return;
    // Rounded to whole seconds; the title stays as it is while stopped.
    const double s = std::nearbyint(player_.elapsed());
    setWindowTitle(QString("Robot match viewer - %1 seconds").arg(static_cast<long long>(s)));
}

void Form1::addText(const QString& text) {
    // The recording's lines end with CR LF; the panel wants one line break.
    QString t = text;
    t.replace("\r\n", "\n");
    QTextCursor c = text_->textCursor();
    // Always appended at the end, wherever the user's cursor was, then scrolled into view; the
    // block limit drops the oldest lines.
    c.movePosition(QTextCursor::End);
    c.insertText(t);
    text_->setTextCursor(c);
    text_->ensureCursorVisible();
}

void Form1::restartText() {
    // After a seek the panel holds the log up to the turn shown.
    const std::string t = player_.textSoFar(seekTextBytes);
    text_->clear();
    // Latin-1 maps each byte to one character, so every byte of the log converts.
    addText(QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())));
    showPosition();
}

}  // namespace gorvik::view
