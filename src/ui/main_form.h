// MainForm: the operator's console and the arena view. It is the engine's
// Platform while the program runs in a window: a match runs inside the
// "start" click and every yield lets the window's events run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "display/drawing.h"
#include "engine/platform.h"
#include "recording/writer.h"
#include "remote/commands.h"
#include "remote/remote_control.h"
#include "sound/match_sound.h"
#include "ui/image_surface.h"
#include "ui/ui_support.h"

class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QLayout;
class QSplitter;

namespace gorvik {

struct World;
class ArenaView;
class Cmdlg;
class DebuggerPanel;
class LoadDialog;
class MidiLib;
class ResultsWindow;
class RobotCharts;
class RobotConsole;
class RobotEditors;
class RobotInspector;

class MainForm;

// The remote commands with the window's side: minimising, the arena
// surface's extent, the "end match" button and the program's end.
class WindowCommands : public CommandHost {
public:
    WindowCommands(World& w, MainForm& form) : CommandHost(w), form_(form) {}
    void minimise() override;
    void setArena(int32_t size) override;
    void endMatch() override;
    void exitProgram() override;
    void step() override;

private:
    MainForm& form_;
};

class MainForm : public QWidget, public Platform {
    Q_OBJECT
public:
    static constexpr const char* caption = "Gorvik 0.072";

    // `midi` may be null (no sound at all).
    MainForm(World& w, Cmdlg& dialogs, MidiLib* midi, QWidget* parent = nullptr);
    ~MainForm() override;

    // Platform.
    void yield() override;
    void waitAfterTurn(int yields) override;
    void messageBox(const std::string& text, const std::string& title) override;
    void setStatus(const std::string& text) override;
    void setTurnsPerSecond(const std::string& text) override;
    void showResults() override;
    void fillResults() override;
    bool minimised() const override;
    void pause() override;
    void endProgram() override;
    void audienceSend(int slot, const std::string& text) override;
    void setCommandText(const std::string& text) override;
    double secondsSinceMidnight() override;
    void debugPrint(const std::string& line) override;
    void logLine(const std::string& text) override;

    // Seams for tests: message boxes and the clock.
    void setMessageHandler(MessageFn handler) { messageHandler_ = std::move(handler); }
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // Start-up: the arena surface takes the settings' extent and line width.
    void applySettingsToSurface();
    // Start-up: the local command channel for the program's folder. Every
    // instance tries; another program serving the same folder keeps it and
    // this one runs without (false).
    bool startChannel();
    // Start-up, when this is the only instance: the audience listener on
    // `port` (0: any free one), on all interfaces as an audience comes from
    // other machines; false when the port is taken.
    bool startListener(quint16 port = AudienceServer::defaultPort, const QHostAddress& address = QHostAddress::Any);
    // The remote command channel and the audience server. RBLink only
    // mirrors remote().link's text.
    RemoteControl& remote() { return remote_; }
    World& world() { return w_; }
    // The remote EXIT: the program ends at once, without saving the
    // settings or closing the sound device.
    void exitAtOnce();
    // Writes "gorvik.ini" (whole, or not at all).
    bool saveSettings();
    // The window's size and place, kept apart from "gorvik.ini" (whose 50
    // bytes are fixed) in "window.ini" in the program's folder.
    void saveWindowState();
    bool restoreWindowState();
    // A size that suits the screen: the arena at about 80 % of its height.
    QSize suitedSize() const;
    // How long slow animation waits per extra yield of animDelay.
    static constexpr double secondsPerYield = 0.000005;
    // The wait after a turn in slow animation with `animDelay` extra yields,
    // in microseconds.
    static int64_t slowWaitUs(int animDelay);
    // Slow animation's waits are gathered up to this long and taken in one:
    // the same pace, the picture is repainted no more often anyway
    // (ArenaView::repaintDelayMs), and the window wakes up a third as often
    // at the usual speed.
    static constexpr int64_t slowWaitGatherUs = 33000;
    // Adds one turn's wait to what is owed; returns the whole milliseconds
    // to wait now (0: not yet) and keeps the rest owed.
    static int gatherSlowWait(int64_t& owedUs, int64_t turnUs);

    // Robot files named on the command line into the roster, each for no
    // team, as "Load into new match" would put them: the load dialog lists
    // them afterwards and their files are watched for changes. Returns how
    // many went in (a match holds at most tableSize).
    int loadRobotFiles(const std::vector<std::string>& files);

    // The window's parts, for the program and its tests.
    ImageSurface& surface() { return surface_; }
    ArenaView* arena() const { return picture1_; }
    ResultsWindow* results() const { return results_.get(); }
    LoadDialog* loadDialog() const { return loadDialog_.get(); }
    RobotEditors* editors() const { return editors_; }
    QPushButton* editButton() const { return editButton_; }
    // The robot files the "edit robot" button offers: those of the roster,
    // else those of the last "Load robots" list, each once.
    QStringList editableFiles() const;
    QPushButton* startButton() const { return command1_; }
    QPushButton* pauseButton() const { return command2_; }
    QPushButton* endGameButton() const { return command3_; }
    QPushButton* endMatchButton() const { return command5_; }
    QPushButton* loadButton() const { return command4_; }
    QPushButton* configButton() const { return command6_; }
    QPushButton* aboutButton() const { return command7_; }
    QLabel* statusLabel() const { return label2_; }
    QLabel* turnsLabel() const { return label1_; }
    QCheckBox* soundBox() const { return chSound_; }
    QLineEdit* commandLink() const { return rbLink_; }
    QTimer* rateTimer() const { return timer1_; }
    // Moves a window of the program (results, debugger, an editor) beside
    // this one, or over the arena when there is no room beside it: never
    // over the controls.
    void placeBesideMe(QWidget* tool) const;
    // What holds the match, when it is held (paused, or by a debugprint
    // with "Pause on debugprint"); empty while it runs or without a match.
    QString holdText() const;
    // The debugger panel (F12), made when first asked for.
    DebuggerPanel* debuggerPanel();
    QTimer* tickTimer() const { return timer2_; }
    RobotConsole* console() const { return console_; }
    QSplitter* consoleSplitter() const { return split_; }
    // Each robot's energy, shields and processor time over the game.
    RobotCharts* charts() const { return charts_; }
    QPushButton* chartsButton() const { return chartsButton_; }
    RobotInspector* inspector() const { return inspector_; }
    QPushButton* stepButton() const { return command8_; }

    // The actions of the controls and timers.
    void startClicked();
    void pauseClicked();
    // While paused: exactly one turn, then paused again. While running: pauses.
    void stepClicked();
    void endGameClicked();
    void endMatchClicked();
    // A robot's call outlived its time-out by the grace (one long built-in
    // call): says which robot, and offers to end the match.
    void robotNotAnswering(int slot, int64_t ms);
    void loadBotsClicked();
    void editClicked();
    // "New robot..." in the edit menu: a language and a name, a robot that
    // plays in the program folder's robots folder, open in an editor.
    void newRobot();
    // Line `line` of the program of the robot in `slot`, in its editor.
    void showSource(int slot, int line);
    void configClicked();
    void aboutClicked();
    void soundClicked();
    void rateTick();  // 500 ms: turns per second
    void tick();      // 45 ms: gun tone, begin request, tracked robot
    void arenaPressed(double x, double y, bool rightButtonDown);
    void arenaMoved(double x, double y);

    static std::string aboutText();
    // Who won the match by the scores now: "Match over: NAME wins", the best
    // team's members when robots played in teams, or a draw; empty without
    // robots.
    static std::string matchOverText(const World& w);
    // round((now - before) * 18.2 / 9) " t/s"
    static std::string turnsPerSecondText(int32_t turns);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPushButton* button(const char* name, const char* text);
    void syncPauseCaption();
    // Runs the event loop for up to `ms` milliseconds, or until woken.
    void waitOnEvents(int ms);
    void wake();

    World& w_;
    Cmdlg& dialogs_;
    MidiLib* midi_;
    ImageSurface surface_;
    // The match as the window shows, records and sounds it.
    ArenaDrawing drawing_{w_};
    MatchRecorder recorder_{w_};
    MatchSound sound_{w_};
    MessageFn messageHandler_;
    std::function<double()> clock_;
    int32_t lastTurnCount_ = 0;
    bool closing_ = false;
    bool resultsPlaced_ = false;
    bool sized_ = false;
    QEventLoop* waiting_ = nullptr;
    DebuggerPanel* debuggerPanel_ = nullptr;

    ArenaView* picture1_;
    QPushButton *command1_, *command2_, *command3_, *command5_, *command4_, *command6_, *command7_;
    QPushButton* editButton_ = nullptr;
    RobotEditors* editors_ = nullptr;
    QLabel* label2_;
    QLineEdit* rbLink_;
    QCheckBox* chSound_;
    QLabel* label1_;
    QTimer *timer1_, *timer2_;
    RobotConsole* console_;
    RobotCharts* charts_;
    QPushButton* chartsButton_;
    RobotInspector* inspector_;
    QPushButton* command8_;
    bool stepping_ = false;  // a step's turn is being played
    QSplitter* split_ = nullptr;  // the arena's side and the console
    QLayout* column_ = nullptr;
    bool splitMoved_ = false;
    // The turn whose debug drawing the arena shows (or showed, when none).
    int32_t overlayTurn_ = -1, overlayGamesLeft_ = -1;
    bool overlayShown_ = false;
    int64_t slowOwedUs_ = 0;  // slow animation's wait not taken yet
    std::string matchOver_;   // the standing of the match being played, told at its end
    QString heldBy_;          // what paused the match, when a debugprint did
    std::unique_ptr<ResultsWindow> results_;
    std::unique_ptr<LoadDialog> loadDialog_;
    // Last: they go first, while the window and its World still exist.
    WindowCommands commands_{w_, *this};
    RemoteControl remote_{w_, commands_};
};

}  // namespace gorvik
