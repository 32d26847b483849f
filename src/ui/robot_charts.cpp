/*
 * Collects one chart sample per turn for each robot and feeds it both to the in-memory ChartData
 * that the Charts panel draws and to the ChartFile beside a recording. The sampler's gameStarted
 * callback resets the data for each new game, and its turned callback appends each turn.
 */
#include "ui/robot_charts.h"

#include <QWidget>

#include "scripting/programs/script_hosts.h"
#include "viewer/chart_view.h"

namespace gorvik {

RobotCharts::RobotCharts(World& w, QWidget* owner)
    : QObject(owner), w_(w), sampler_(w, [&w](int slot) { return programCpuUs(w, slot); }) {
    panel_ = new ChartsPanel(owner);
    panel_->setWindowFlags(Qt::Window);
    panel_->setWindowTitle("Charts");
    panel_->setData(&data_);
    sampler_.gameStarted = [this](int32_t game, const std::vector<ChartRobot>& robots) {
        data_.clear(game);
        for (const ChartRobot& r : robots) data_.setRobot(r);
        file_.addRobots(game, robots);
    };
    sampler_.turned = [this](const ChartTurn& turn) {
        data_.add(turn);
        file_.add(turn);
        // Painted when the panel is on screen, at most a few times a second.
        if (panel_->isVisible()) panel_->dataChanged();
    };
}

void RobotCharts::matchStarting() {
    // matchEnded runs first, so a file left open by the previous match is closed before a new one
    // may start.
    matchEnded();
    sampler_.reset();
    if (w_.recordMatch) file_.start(inFolder(w_, w_.recFileName));
}

void RobotCharts::matchEnded() { file_.stop(); }

void RobotCharts::turnPlayed() { sampler_.afterTurn(); }

void RobotCharts::show() {
    panel_->dataChanged();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

}  // namespace gorvik
