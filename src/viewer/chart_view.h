// The charts widgets both programs show: ChartView draws one quantity of a
// game's ChartData, a line per robot in the robot's colour over the turns;
// ChartsPanel stacks the three quantities under a robot filter. A view
// paints anew at most repaintsPerSecond times a second however often its
// data changes, and a pointer over a chart shows the values at that turn.
#pragma once

#include <cstdint>

#include <QTimer>
#include <QWidget>

#include "viewer/chart_series.h"

class QComboBox;
class QLabel;

namespace gorvik {

class ChartView : public QWidget {
    Q_OBJECT
public:
    static constexpr int repaintsPerSecond = 10;

    ChartView(ChartQuantity q, QWidget* parent = nullptr);
    void setData(const ChartData* data);
    // The data changed: painted anew soon.
    void dataChanged();
    // -1: every robot.
    void setFilter(int slot);
    // A turn marked by an upright line (the turn a replay shows); -1: none.
    void setMarker(int32_t turn);
    ChartQuantity quantity() const { return q_; }

    // Where a turn and a value are drawn, and the turn under a point.
    QRectF plotRect() const;
    QPointF toWidget(int32_t turn, double value) const;
    int32_t turnAt(double x) const;
    // The turns and values the axes span now.
    int32_t maxTurn() const;
    double maxValue() const;
    // "Turn 57" and a line per robot shown: "name: value".
    QString valuesAt(int32_t turn) const;
    QSize sizeHint() const override { return {420, 150}; }
    QSize minimumSizeHint() const override { return {200, 90}; }

signals:
    // A left click on the plot at this turn.
    void turnClicked(int32_t turn);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    // Where the plot is and what its axes span.
    struct Scale {
        QRectF plot;
        int32_t last;
        double top;
        QPointF at(int32_t turn, double value) const;
    };
    Scale scale() const;
    bool shown(const RobotChartLine& l) const { return filter_ < 0 || l.slot == filter_; }
    int legendWidth() const;
    void showValuesAt(QPointF where);

    ChartQuantity q_;
    const ChartData* data_ = nullptr;
    int filter_ = -1;
    int32_t marker_ = -1;
    int32_t hover_ = -1;  // the turn under the pointer
    QTimer repaint_;
};

// A robot's colour on a chart: as the robot has it, darkened when it would
// hardly show on the chart's white.
QColor chartColor(int32_t rgb);

class ChartsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChartsPanel(QWidget* parent = nullptr);
    void setData(const ChartData* data);
    void dataChanged();
    void setMarker(int32_t turn);
    // -1: every robot.
    void setFilter(int slot);
    int filter() const { return filter_; }
    ChartView* view(ChartQuantity q) const { return views_[static_cast<int>(q)]; }
    QComboBox* filterBox() const { return robots_; }

signals:
    // A left click on one of the charts at this turn.
    void turnClicked(int32_t turn);

private:
    void syncRobots();

    const ChartData* data_ = nullptr;
    int filter_ = -1;
    uint64_t robotsVersion_ = UINT64_MAX;
    QComboBox* robots_;
    QLabel* game_;
    ChartView* views_[chartQuantities];
};

}  // namespace gorvik
