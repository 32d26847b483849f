// Gorview's window: the arena view, a row of playback controls under it and
// the log text at the bottom. "&Start" (or a click on the arena) plays the
// recording from its start; the controls pause, step, seek and set the speed.
// The window resizes; the arena stays square and is drawn at its real size.
#pragma once

#include <QImage>
#include <QTransform>
#include <QTimer>
#include <QSlider>
#include <QWidget>

#include <vector>

#include "viewer/chart_replay.h"
#include "viewer/drawing_replay.h"
#include "viewer/player.h"
#include "viewer/roster_replay.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace gorvik {
class ChartsPanel;
class Cmdlg;
}

namespace gorvik::view {

class ConsolePanel;

// Start-up: the open dialog "Choose recording to playback" for recordings,
// owned by the window. Returns the chosen name, empty when cancelled.
std::string chooseRecording(Cmdlg& cmdlg, QWidget* owner);

// The arena picture box: the largest square the widget has, in a 1-pixel border.
class ArenaBox : public QWidget {
    Q_OBJECT
public:
    explicit ArenaBox(QWidget* parent);
    void setView(const ReplayView* v) { view_ = v; }
    // The two-colour picture of the view (also for tests and screenshots).
    QImage image() const;
    // Where the 256 x 256 view lies in the widget.
    QRectF viewRect() const;
    QSize sizeHint() const override;
    // The robots' debug shapes to paint over the view (arena units of the
    // arena each was drawn in).
    void setDrawings(std::vector<const RobotDrawing*> d);
    const std::vector<const RobotDrawing*>& drawings() const { return drawings_; }
    // Whose each robot entry of the frame shown is (empty: not known, drawn
    // in black without names).
    void setRobots(std::vector<RosterRobot> who);
    // Arena units of an aw x ah arena -> the widget's coordinates.
    QTransform arenaToWidget(int32_t aw, int32_t ah) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    const ReplayView* view_ = nullptr;
    std::vector<const RobotDrawing*> drawings_;
    std::vector<RosterRobot> robots_;
};

// The position slider: a click on its groove jumps there (the handle then
// follows the mouse), and the timeline is marked: a tall line where each
// game starts, a short red one where a robot died.
class Timeline : public QSlider {
    Q_OBJECT
public:
    explicit Timeline(QWidget* parent);
    void setMarks(std::vector<int64_t> games, std::vector<int64_t> deaths);
    // The value at a point of the widget, and where a value is drawn.
    int valueAt(int x) const;
    int xOf(int64_t value) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    std::vector<int64_t> games_, deaths_;
};

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(const std::string& recordingName = "", QWidget* parent = nullptr);

    // The speeds the speed box offers.
    static constexpr double speeds[] = {0.25, 0.5, 1, 2, 4, 8};

    Player& player() { return player_; }
    ArenaBox* arena() const { return arena_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* playButton() const { return playPause_; }
    QPushButton* stepButton() const { return step_; }
    Timeline* positionSlider() const { return slider_; }
    QComboBox* speedBox() const { return speed_; }
    QLabel* positionLabel() const { return where_; }
    QPlainTextEdit* textPanel() const { return text_; }
    ConsolePanel* consolePanel() const { return console_; }
    // "Drawing": the robots' debug shapes, when the match left them.
    QCheckBox* drawingBox() const { return showDrawing_; }
    const ReplayDrawings& drawings() const { return drawings_; }
    // "Charts": each robot's energy, shields and processor time over the
    // game being shown, when the match left them beside the recording.
    QPushButton* chartsButton() const { return charts_; }
    ChartsPanel* chartsPanel() const { return chartsPanel_; }
    const ReplayCharts& charts() const { return chartData_; }

    // "Robot match viewer - N seconds" while playing (every 500 ms).
    void updateCaption();
    // A size that suits the screen: the arena at about 70 % of its height.
    QSize suitedSize() const;
    // Opens the recording: the slider spans its frames.
    void setRecording(const std::string& path);

private:
    void addText(const QString& text);
    void showPosition();
    void restartText();
    void playPauseClicked();
    // Page Down / Page Up: the next game's first turn, the start of this game
    // (or of the one before when already there); D: the next death.
    void nextGame();
    void previousGame();
    void nextDeath();

    Player player_;
    ArenaBox* arena_;
    QPushButton* start_;
    QPushButton* playPause_;
    QPushButton* step_;
    Timeline* slider_;
    QComboBox* speed_;
    QLabel* where_;
    QPlainTextEdit* text_;
    ConsolePanel* console_;
    QCheckBox* showDrawing_;
    ReplayDrawings drawings_;
    ReplayRoster roster_;
    QPushButton* charts_;
    ChartsPanel* chartsPanel_;
    ReplayCharts chartData_;
    void showCharts();
    void loadSidecars(const std::string& path);
    QTimer clock_;
};

}  // namespace gorvik::view
