// The window's charts of each robot's energy, shields and processor time:
// one sample per turn of the game being played (turnPlayed), the game's
// lines kept bounded (ChartData), shown in the "Charts" window, which starts
// over with every game; a recorded match also gets them in the file beside
// its recording (recording/chart_sidecar.h), as gorview charts them too.
#pragma once

#include <QObject>

#include "recording/chart_sidecar.h"
#include "viewer/chart_series.h"

class QWidget;

namespace gorvik {

class ChartsPanel;

class RobotCharts : public QObject {
    Q_OBJECT
public:
    // The panel is a window of its own, owned by `owner`.
    RobotCharts(World& w, QWidget* owner);

    // A match starts: a recorded one gets its charts file.
    void matchStarting();
    // The match is over: the file is closed.
    void matchEnded();
    // After every turn (more calls in one turn take nothing).
    void turnPlayed();

    ChartsPanel* panel() const { return panel_; }
    const ChartData& data() const { return data_; }
    const ChartFile& file() const { return file_; }
    // Shows the window and brings it to the front.
    void show();

private:
    World& w_;
    ChartSampler sampler_;
    ChartFile file_;
    ChartData data_;
    ChartsPanel* panel_;
};

}  // namespace gorvik
