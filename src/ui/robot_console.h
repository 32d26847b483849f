// The robots' console: a panel in the main window with every robot's
// debugprint lines, TellAudience lines, run-time errors (with their line
// numbers) and time-outs, each with its game and turn; a filter by robot and
// the "Pause on debugprint" switch. The last linesPerRobot lines of each
// robot are kept. While a match is recorded the same lines go to a file
// beside the recording (recording/console_sidecar.h).
//
// The roster beside a recording (recording/roster.h) is kept here as well.
//
// The robots' debug drawing passes through here too: the console keeps the
// turn's shapes for the arena view, the "Show drawing" switch of each robot
// (for the robot the filter picks, or for all), and the drawing file beside
// a recording.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "engine/world.h"
#include "recording/console_sidecar.h"
#include "recording/roster.h"
#include "robot/robot_interface_drawing.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;

namespace gorvik {

class RobotConsole : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t linesPerRobot = 500;

    explicit RobotConsole(World& w, QWidget* parent = nullptr);
    ~RobotConsole() override;

    // What the engine reports: a debugprint line as the platform gets it
    // ("Robot #N: " CR LF text), and every log text.
    void debugPrinted(const std::string& line);
    void logged(const std::string& text);
    void add(ConsoleLine line);

    // A match starts: a recorded one gets its console file beside the recording.
    void matchStarting();
    // The match is over (or was never started): the last turn's drawing is
    // written and the files beside the recording are closed.
    void matchEnded();
    ConsoleSidecar& sidecar() { return sidecar_; }

    // The robots' shapes of the turn being played (the World's drawing sink).
    TurnDrawings& drawings() { return drawings_; }
    // A turn has been played: its shapes are complete (turnDrawn), or, when
    // it has none after a turn that had, turnDrawn says so with none.
    void turnPlayed();
    bool drawingShown(int slot) const;
    // The switch for one robot, or for every robot (-1).
    void setDrawingShown(int slot, bool on);
    // The shapes the arena shows now: of this turn, of the robots shown.
    std::vector<DrawShape> shownDrawing() const;
    QCheckBox* drawingBox() const { return drawing_; }

    bool pauseOnDebugprint() const;
    void setPauseOnDebugprint(bool on);
    // -1: every robot.
    void setFilter(int slot);
    int filter() const { return filter_; }
    // The lines shown now, oldest first.
    std::vector<ConsoleLine> shown() const;
    size_t kept(int slot) const;

    QCheckBox* pauseBox() const { return pause_; }
    QComboBox* filterBox() const { return robots_; }
    QPlainTextEdit* view() const { return view_; }

    static QString format(const ConsoleLine& line);
    // The line of the robot's program a console line names (an error's
    // "Line N"); 0 when it names none.
    static int sourceLine(const ConsoleLine& line);
    // The robot and program line of the view's block `block` (its line
    // counted from 0), or {-1, 0}.
    std::pair<int, int> target(int block) const;
    // Asks for the source of the view's block `block`, when it names a line:
    // sourceRequested. False when it names none.
    bool openSource(int block);

signals:
    void pauseOnDebugprintChanged(bool on);
    // What the arena shows of the drawing changed (a switch).
    void drawingSwitched();
    // A turn's shapes are complete, one entry per robot that drew.
    void turnDrawn(const std::vector<RobotDrawing>& drawings);
    // A turn has been played (turnPlayed), once per turn.
    void turnEnded();
    // Show line `line` of the program of the robot in `slot` (a double
    // click on a console line that names one, or its context menu).
    void sourceRequested(int slot, int line);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Kept {
        uint64_t seq;
        ConsoleLine line;
    };
    void ensureRobotItem(int slot, const std::string& name);
    void rebuildView();
    void appendToView(const ConsoleLine& line);
    void showMenu(const QPoint& at);
    void syncDrawingBox();

    World& w_;
    std::array<std::deque<Kept>, tableSize + 1> kept_;  // the last one: lines of no robot
    uint64_t seq_ = 0;
    int filter_ = -1;
    ConsoleSidecar sidecar_;
    DrawingFile drawFile_;
    RosterFile roster_;
    TurnDrawings drawings_{w_};
    std::bitset<tableSize> hidden_;  // robots whose drawing the arena leaves out
    bool toldDrawing_ = false;       // turnDrawn last told of shapes
    QComboBox* robots_;
    QCheckBox* pause_;
    QCheckBox* drawing_;
    QPlainTextEdit* view_;
    // Robot and program line of each block of view_, in step with it.
    std::deque<std::pair<int, int>> targets_;
};

}  // namespace gorvik
