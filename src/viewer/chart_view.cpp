/*
 * Draws a game's ChartData as line charts. Each ChartView plots one quantity: every point goes
 * through one Scale taken per paint, which maps turn 1..maxTurn across the plot and 0..maxValue up
 * it. The same mapping, inverted by turnAt, turns the pointer into a turn for the tooltip and for
 * clicks. A single-shot timer merges many dataChanged calls into one repaint. ChartsPanel owns
 * three views and a robot combo; it passes data, marker and filter to every view and rebuilds the
 * combo only when the data's robotsVersion moves.
 */
#include "viewer/chart_view.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include "viewer/drawing_paint.h"

namespace gorvik {

namespace {

constexpr int leftMargin = 52, rightMargin = 8, topMargin = 26, bottomMargin = 18;
constexpr int legendMaxWidth = 160;
constexpr int smoothLines = 1000;  // up to this many lines are antialiased  // a column right of the plot, as wide as its names need

// A round step for about `parts` divisions of `span`: 1, 2 or 5 times a power of ten.
double niceStep(double span, int parts) {
    if (!(span > 0)) return 1;
    const double raw = span / parts;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * p) return m * p;
    return 10 * p;
}

QString valueText(ChartQuantity q, double v) {
    // Processor time shows two decimals below 10 ms and one above; energy and shields show rounded
    // whole numbers.
    return q == ChartQuantity::cpu ? QString::number(v, 'f', v < 10 ? 2 : 1) : QString::number(std::lround(v));
}

}  // namespace

// robotColor reads the value as 0x00BBGGRR; the luma weights are the usual ones for perceived
// brightness.
QColor chartColor(int32_t rgb) {
    QColor c = robotColor(rgb);
    // Yellows and pale colours hardly show on white.
    const double luma = 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
    return luma > 180 ? c.darker(135) : c;
}

ChartView::ChartView(ChartQuantity q, QWidget* parent) : QWidget(parent), q_(q) {
    setObjectName(QString("Chart") + chartQuantityName(q));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Single-shot at 100 ms: the first change starts it, and the changes that follow before it
    // fires share the one repaint.
    repaint_.setSingleShot(true);
    repaint_.setInterval(1000 / repaintsPerSecond);
    // qOverload picks the argument-less QWidget::update among its overloads.
    connect(&repaint_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ChartView::setData(const ChartData* data) {
    data_ = data;
    update();
}

void ChartView::dataChanged() {
    // The timer is not restarted while it runs. Restarting it would push the repaint back on every
    // change, and a steady stream of data would never get painted.
    if (!repaint_.isActive()) repaint_.start();
}

void ChartView::setFilter(int slot) {
    filter_ = slot;
    update();
}

void ChartView::setMarker(int32_t turn) {
    if (turn == marker_) return;
    marker_ = turn;
    dataChanged();  // a replay moves it every frame: painted at the same pace as new data
}

int ChartView::legendWidth() const {
    // No legend on a widget narrower than 360 px. Otherwise the width is the widest shown name
    // plus 32 px for the gap, swatch and padding, capped at legendMaxWidth.
    if (!data_ || width() < 360) return 0;
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    for (const RobotChartLine& l : data_->robots())
        if (shown(l))
            widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(l.name.data(), static_cast<qsizetype>(l.name.size()))));
    return widest > 0 ? std::min(legendMaxWidth, widest + 32) : 0;
}

QRectF ChartView::plotRect() const {
    // Each side is at least 1 px, so Scale::at and turnAt never divide by zero.
    return QRectF(leftMargin, topMargin, std::max(1, width() - leftMargin - rightMargin - legendWidth()),
                  std::max(1, height() - topMargin - bottomMargin));
}

int32_t ChartView::maxTurn() const {
    // The marker can be ahead of the data, for example while replaying, so the axis stretches to
    // include it. It always spans at least 10 turns.
    int32_t t = data_ ? data_->lastTurn() : 0;
    if (marker_ > t) t = marker_;
    return std::max<int32_t>(t, 10);
}

double ChartView::maxValue() const {
    double top = 0;
    if (data_)
        for (const RobotChartLine& l : data_->robots())
            if (shown(l))
                for (const ChartPoint& p : l.of(q_).points()) top = std::max(top, p.value);
    if (!(top > 0)) top = q_ == ChartQuantity::cpu ? 1 : 100;
    // Up to the next round step, so the top line has a round label.
    const double step = niceStep(top, 4);
    // Example: a highest value of 730 gives a step of 200, and the axis tops out at 800.
    return std::ceil(top / step) * step;
}

ChartView::Scale ChartView::scale() const { return {plotRect(), maxTurn(), maxValue()}; }

QPointF ChartView::Scale::at(int32_t turn, double value) const {
    // Turn 1 sits at the left edge and turn last at the right. With last 11 and a width of 500,
    // turn 6 lands 250 px in. The value is clamped to the axis before it is scaled.
    const double x = plot.left() + (last > 1 ? (turn - 1) * plot.width() / (last - 1) : 0);
    const double y = plot.bottom() - std::clamp(value, 0.0, top) * plot.height() / top;
    return {x, y};
}

QPointF ChartView::toWidget(int32_t turn, double value) const { return scale().at(turn, value); }

int32_t ChartView::turnAt(double x) const {
    const QRectF r = plotRect();
    const int32_t last = maxTurn();
    // Inverse of Scale::at, rounded to the nearest turn and clamped to 1..last.
    const double t = 1 + (x - r.left()) * (last - 1) / r.width();
    return static_cast<int32_t>(std::clamp(std::lround(t), 1L, static_cast<long>(last)));
}

QString ChartView::valuesAt(int32_t turn) const {
    QString text = QString("Turn %1").arg(turn);
    if (!data_) return text;
    int rows = 0;
    for (const RobotChartLine& l : data_->robots()) {
        double v = 0;
        // A robot whose series ends before the turn asked for, such as one that stopped at turn 40
        // when hovering 57, is left out instead of showing its last value.
        if (!shown(l) || l.of(q_).empty() || turn > l.of(q_).lastTurn() || !l.of(q_).valueAt(turn, v)) continue;
        // After 20 robots an ellipsis ends the list, which keeps the tooltip within the screen.
        if (++rows > 20) {
            text += "\n...";
            break;
        }
        text += "\n" + QString::fromLatin1(l.name.data(), static_cast<qsizetype>(l.name.size())) + ": " + valueText(q_, v);
    }
    return text;
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The axes' extent once: every point is placed by it.
    const Scale sc = scale();
    const QRectF r = sc.plot;
    const QColor axis(0x60, 0x60, 0x60), grid(0xE4, 0xE4, 0xE4);
    const double top = sc.top;
    const int32_t last = sc.last;
    painter.setPen(axis);
    {
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        painter.drawText(QRectF(leftMargin, 0, width() - leftMargin, topMargin - 8), Qt::AlignLeft | Qt::AlignVCenter,
                         chartQuantityName(q_));
        painter.restore();
    }
    // Value grid and labels.
    const double vStep = niceStep(top, 4);
    // Half a step of slack lets the top line be drawn even when adding up the steps in floating
    // point overshoots top by a hair.
    for (double v = 0; v <= top + vStep / 2; v += vStep) {
        const double y = sc.at(1, v).y();
        painter.setPen(grid);
        painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        painter.setPen(axis);
        painter.drawText(QRectF(0, y - 8, leftMargin - 4, 16), Qt::AlignRight | Qt::AlignVCenter, valueText(q_, v));
    }
    // Turn labels.
    const double tStep = std::max(1.0, niceStep(last, 6));
    // Labels start at the first step, not at 0; the step is at least one turn.
    for (double t = tStep; t <= last; t += tStep) {
        const double x = sc.at(static_cast<int32_t>(t), 0).x();
        painter.drawText(QRectF(x - 30, r.bottom() + 2, 60, bottomMargin - 2), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(static_cast<long long>(t)));
    }
    painter.drawRect(r);
    if (marker_ > 0) {
        painter.setPen(QPen(QColor(0x30, 0x60, 0xD0), 1, Qt::DashLine));
        const double x = sc.at(marker_, 0).x();
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
    if (!data_) return;
    // The robots' lines, thin: a cosmetic pen takes the rasterizer's quick
    // way, which paints a hundred robots' lines in a few milliseconds.
    painter.setClipRect(r.adjusted(-1, -2, 1, 1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    QPolygonF poly;
    for (const RobotChartLine& l : data_->robots()) {
        if (!shown(l)) continue;
        const std::vector<ChartPoint> points = l.of(q_).points();
        if (points.empty()) continue;
        poly.clear();
        poly.reserve(static_cast<qsizetype>(points.size()));
        for (const ChartPoint& p : points) poly << sc.at(p.turn, p.value);
        QPen pen(chartColor(l.color), 1.0);
        pen.setCosmetic(true);  // the quick way through the rasterizer
        painter.setPen(pen);
        // A polyline of one point draws nothing, so a series with a single point is shown as a
        // small dot.
        if (poly.size() == 1) painter.drawEllipse(poly.front(), 1.5, 1.5);
        else painter.drawPolyline(poly);
    }
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Legend, right of the plot: a swatch and a name per robot shown, as
    // many as fit (the robot filter lists them all).
    const int legend = legendWidth();
    if (legend > 0) {
        const QFontMetrics fm = painter.fontMetrics();
        const int rowHeight = fm.height();
        // At least one row is always drawn, even in a plot shorter than one line of text.
        const int fit = std::max(1, static_cast<int>(r.height()) / rowHeight);
        int total = 0;
        for (const RobotChartLine& l : data_->robots()) total += shown(l) ? 1 : 0;
        int row = 0;
        for (const RobotChartLine& l : data_->robots()) {
            if (!shown(l)) continue;
            const QRect box(static_cast<int>(r.right()) + 8, static_cast<int>(r.top()) + row * rowHeight, legend - 8, rowHeight);
            painter.setPen(axis);
            // When the robots do not all fit, the last row counts the rest instead. With 30 shown
            // and room for 10, nine names are drawn and then "and 21 more".
            if (row == fit - 1 && total > fit) {
                painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString("and %1 more").arg(total - row));
                break;
            }
            painter.fillRect(QRect(box.left(), box.center().y() - 1, 12, 3), chartColor(l.color));
            painter.drawText(box.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             fm.elidedText(QString::fromLatin1(l.name.data(), static_cast<qsizetype>(l.name.size())),
                                           Qt::ElideRight, box.width() - 16));
            ++row;
        }
    }
    // Drawn last, the hover line sits over the robots' lines and the legend.
    if (hover_ > 0) {
        painter.setPen(QPen(axis, 1, Qt::DotLine));
        const double x = sc.at(hover_, 0).x();
        painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    }
}

void ChartView::showValuesAt(QPointF where) {
    // Leaving the plot area is handled as leaving the widget, which hides the tooltip and the
    // hover line.
    if (!plotRect().contains(where)) {
        leaveEvent(nullptr);
        return;
    }
    hover_ = turnAt(where.x());
    setToolTip(valuesAt(hover_));
    QToolTip::showText(mapToGlobal(where.toPoint()), toolTip(), this);
    update();
}

void ChartView::mouseMoveEvent(QMouseEvent* e) { showValuesAt(e->position()); }

void ChartView::mousePressEvent(QMouseEvent* e) {
    showValuesAt(e->position());
    // A click only reports a turn for the left button, inside the plot, while there is data.
    if (e->button() == Qt::LeftButton && data_ && plotRect().contains(e->position())) emit turnClicked(turnAt(e->position().x()));
}

void ChartView::leaveEvent(QEvent*) {
    // When nothing is hovered there is nothing to hide, which saves a repaint on every move
    // outside the plot.
    if (hover_ < 0) return;
    hover_ = -1;
    setToolTip({});
    QToolTip::hideText();
    update();
}

ChartsPanel::ChartsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("Charts");
    setWindowTitle("Charts");
    robots_ = new QComboBox(this);
    robots_->setObjectName("chartRobots");
    robots_->setToolTip("Show the lines of one robot, or of all");
    robots_->addItem("All robots", -1);
    game_ = new QLabel(this);
    game_->setObjectName("chartGame");
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Robot:", this));
    top->addWidget(robots_, 1);
    top->addWidget(game_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    // The views are created in ChartQuantity order, so views_[q] is the chart for q.
    for (int i = 0; i < chartQuantities; ++i) {
        views_[i] = new ChartView(static_cast<ChartQuantity>(i), this);
        layout->addWidget(views_[i], 1);
        connect(views_[i], &ChartView::turnClicked, this, &ChartsPanel::turnClicked);
    }
    connect(robots_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The index is -1 while the combo is being emptied, and that is ignored.
        if (i >= 0) setFilter(robots_->itemData(i).toInt());
    });
    resize(520, 560);
}

void ChartsPanel::setData(const ChartData* data) {
    if (data == data_) return;
    data_ = data;
    robotsVersion_ = UINT64_MAX;
    for (ChartView* v : views_) v->setData(data);
    syncRobots();
}

void ChartsPanel::dataChanged() {
    // Turn data alone only schedules repaints; the combo is rebuilt only when robots or their
    // names change.
    if (data_ && data_->robotsVersion() != robotsVersion_) syncRobots();
    for (ChartView* v : views_) v->dataChanged();
}

void ChartsPanel::setMarker(int32_t turn) {
    for (ChartView* v : views_) v->setMarker(turn);
}

void ChartsPanel::setFilter(int slot) {
    filter_ = slot;
    const int i = robots_->findData(slot);
    if (i >= 0 && i != robots_->currentIndex()) {
        // The blocker stops the combo's change signal from calling setFilter again.
        const QSignalBlocker quiet(robots_);
        robots_->setCurrentIndex(i);
    }
    for (ChartView* v : views_) v->setFilter(slot);
}

void ChartsPanel::syncRobots() {
    robotsVersion_ = data_ ? data_->robotsVersion() : 0;
    game_->setText(data_ && data_->game() > 0 ? QString("Game %1").arg(data_->game()) : QString());
    const QSignalBlocker quiet(robots_);
    while (robots_->count() > 1) robots_->removeItem(1);
    if (data_)
        for (const RobotChartLine& l : data_->robots()) {
            QPixmap swatch(12, 12);
            swatch.fill(chartColor(l.color));
            robots_->addItem(QIcon(swatch), QString::fromLatin1(l.name.data(), static_cast<qsizetype>(l.name.size())), l.slot);
        }
    // The robot chosen stays chosen while it is in the game (a new game
    // keeps the slots of the match).
    const int i = robots_->findData(filter_);
    robots_->setCurrentIndex(i >= 0 ? i : 0);
    // A slot missing from the new data falls back to every robot.
    if (i < 0) filter_ = -1;
    for (ChartView* v : views_) v->setFilter(filter_);
}

}  // namespace gorvik
