// Gorview's console panel: the robots' lines a match wrote beside its
// recording ("<recording>.console.jsonl.gz", recording/console_sidecar.h),
// shown up to the game and turn being replayed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

class QComboBox;
class QPlainTextEdit;

namespace gorvik::view {

// A line's text is kept to this many characters (the game's own console
// lines are far shorter).
constexpr size_t maxTextChars = 4096;

struct ReplayConsoleLine {
    int game = 0, turn = 0, robot = -1;
    QString name, kind, text;
};

// Reads the console file of a recording. Lines that are not what the game
// writes are skipped, robots outside the table count as none; a file larger than the game ever writes is read only
// up to that size. Missing file: no lines.
std::vector<ReplayConsoleLine> readConsoleFile(const std::string& recordingPath);

class ConsolePanel : public QWidget {
    Q_OBJECT
public:
    explicit ConsolePanel(QWidget* parent = nullptr);
    void load(const std::string& recordingPath);
    // Shows the lines up to (game, turn); game 0: none.
    void showUpTo(int game, int turn);
    // -1: every robot.
    void setFilter(int robot);
    const std::vector<ReplayConsoleLine>& lines() const { return lines_; }
    int shownCount() const { return shown_; }
    QPlainTextEdit* view() const { return view_; }
    QComboBox* filterBox() const { return robots_; }

private:
    bool passes(const ReplayConsoleLine& l) const { return filter_ < 0 || l.robot == filter_; }
    static QString format(const ReplayConsoleLine& l);
    std::vector<ReplayConsoleLine> lines_;
    int shown_ = 0;  // lines_[0..shown_) are up to the position
    int filter_ = -1;
    QComboBox* robots_;
    QPlainTextEdit* view_;
};

}  // namespace gorvik::view
