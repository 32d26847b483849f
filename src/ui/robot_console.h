// The robots' console: a panel in the main window with every robot's
// debugprint lines, TellAudience lines, run-time errors (with their line
// numbers) and time-outs, each with its game and turn; a filter by robot and
// the "Pause on debugprint" switch. The last linesPerRobot lines of each
// robot are kept. While a match is recorded the same lines go to a file
// beside the recording (recording/console_sidecar.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <QWidget>

#include "engine/world.h"
#include "recording/console_sidecar.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;

namespace gorvik {

class RobotConsole : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t linesPerRobot = 500;

    explicit RobotConsole(World& w, QWidget* parent = nullptr);

    // What the engine reports: a debugprint line as the platform gets it
    // ("Robot #N: " CR LF text), and every log text.
    void debugPrinted(const std::string& line);
    void logged(const std::string& text);
    void add(ConsoleLine line);

    // A match starts: a recorded one gets its console file beside the recording.
    void matchStarting();
    ConsoleSidecar& sidecar() { return sidecar_; }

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

signals:
    void pauseOnDebugprintChanged(bool on);

private:
    struct Kept {
        uint64_t seq;
        ConsoleLine line;
    };
    int slotNamed(const std::string& name) const;
    void ensureRobotItem(int slot, const std::string& name);
    void rebuildView();

    World& w_;
    std::array<std::deque<Kept>, tableSize + 1> kept_;  // the last one: lines of no robot
    uint64_t seq_ = 0;
    int filter_ = -1;
    ConsoleSidecar sidecar_;
    QComboBox* robots_;
    QCheckBox* pause_;
    QPlainTextEdit* view_;
};

}  // namespace gorvik
