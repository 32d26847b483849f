/*
 * Reads a recording's console file into ReplayConsoleLine records and shows them in ConsolePanel
 * as a replay advances. readConsoleFile keeps only well-formed lines and sorts them by game and
 * turn. load builds the robot combo from them, one entry per slot. showUpTo then appends lines up
 * to a game and turn, counting them in shown_. setFilter re-renders the shown lines through
 * passes; a backward seek clears the view and starts over.
 */
#include "viewer/console_replay.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <QComboBox>
#include <QJsonArray>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "engine/world.h"
#include "recording/console_sidecar.h"
#include "recording/side_file.h"

namespace gorvik::view {

std::vector<ReplayConsoleLine> readConsoleFile(const std::string& recordingPath) {
    std::vector<ReplayConsoleLine> out;
    std::string text;
    // The game writes at most maxBytes and one closing note.
    if (!readSideFile(consoleSidecarPath(recordingPath), ConsoleSidecar::maxBytes + 4096, text)) return out;
    for (const std::string_view raw : sideFileLines(text)) {
        // fromRawData wraps the line without copying it, which is fine because it is parsed within
        // this step. A line that is not a JSON array gives an empty array and is skipped below.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size())));
        const QJsonArray a = doc.array();
        // [game, turn, robot, name, kind, text]
        if (a.size() != 6 || !a.at(3).isString() || !a.at(4).isString() || !a.at(5).isString()) continue;
        ReplayConsoleLine l;
        // A game or turn that is not a number reads as 0. A robot that is not a number, or lies
        // outside the table, becomes -1: the line is still kept but belongs to no robot.
        l.game = a.at(0).toInt();
        l.turn = a.at(1).toInt();
        l.robot = a.at(2).toInt(-1);
        if (l.robot < 0 || l.robot >= tableSize) l.robot = -1;
        // Name, kind and text are cut to 64, 16 and maxTextChars characters.
        l.name = a.at(3).toString().left(64);
        l.kind = a.at(4).toString().left(16);
        l.text = a.at(5).toString().left(static_cast<qsizetype>(maxTextChars));
        if (l.kind.isEmpty()) continue;
        out.push_back(std::move(l));
    }
    // In the order of play, as written; a hand-edited file may not be.
    std::stable_sort(out.begin(), out.end(), [](const ReplayConsoleLine& a, const ReplayConsoleLine& b) {
        return a.game != b.game ? a.game < b.game : a.turn < b.turn;
    });
    return out;
}

ConsolePanel::ConsolePanel(QWidget* parent) : QWidget(parent) {
    setObjectName("ConsolePanel");
    robots_ = new QComboBox(this);
    robots_->setObjectName("consoleFilter");
    robots_->addItem("All robots", -1);
    view_ = new QPlainTextEdit(this);
    view_->setObjectName("consoleView");
    view_->setReadOnly(true);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Past 20000 lines, QPlainTextEdit drops the oldest from the top.
    view_->setMaximumBlockCount(20000);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Console:", this));
    top->addWidget(robots_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(view_, 1);
    connect(robots_, &QComboBox::currentIndexChanged, this,
            [this](int i) { setFilter(i < 0 ? -1 : robots_->itemData(i).toInt()); });
}

void ConsolePanel::load(const std::string& recordingPath) {
    lines_ = readConsoleFile(recordingPath);
    shown_ = 0;
    filter_ = -1;
    {
        // The blocker stops the combo's rebuild from calling setFilter; filter_ was just reset by
        // hand.
        const QSignalBlocker quiet(robots_);
        robots_->clear();
        robots_->addItem("All robots", -1);
        // One entry per slot, named as its first line names it.
        std::array<bool, tableSize> listed{};
        for (const ReplayConsoleLine& l : lines_) {
            if (l.robot < 0 || listed[static_cast<size_t>(l.robot)]) continue;
            listed[static_cast<size_t>(l.robot)] = true;
            robots_->addItem(l.name, l.robot);
        }
    }
    view_->clear();
    // The panel hides itself for a recording without console lines.
    setVisible(!lines_.empty());
}

QString ConsolePanel::format(const ReplayConsoleLine& l) {
    QString text = l.text;
    // "\r\n" is replaced before '\n', otherwise a stray '\r' would be left before each " / ". Each
    // console line thus stays one row of the view.
    text.replace("\r\n", " / ");
    text.replace('\n', " / ");
    const QString who = l.name.isEmpty() ? QString() : l.name + " ";
    // Example: "[3:57] Alpha print: hello"; with no name it reads "[3:57] print: hello".
    return QStringLiteral("[%1:%2] %3%4: %5").arg(l.game).arg(l.turn).arg(who, l.kind, text);
}

void ConsolePanel::showUpTo(int game, int turn) {
    int upTo = 0;
    if (game > 0) {
        // Counts the lines at or before (game, turn). For lines at (1,5), (1,9) and (2,1),
        // showUpTo(1,9) gives 2. Game 0 gives none.
        const auto end = std::upper_bound(lines_.begin(), lines_.end(), std::make_pair(game, turn),
                                          [](const std::pair<int, int>& at, const ReplayConsoleLine& l) {
                                              return at.first != l.game ? at.first < l.game : at.second < l.turn;
                                          });
        upTo = static_cast<int>(end - lines_.begin());
    }
    if (upTo < shown_) {
        // Sought backwards: start over.
        view_->clear();
        shown_ = 0;
    }
    // Moving forward only appends the lines not shown yet.
    for (; shown_ < upTo; ++shown_)
        if (passes(lines_[static_cast<size_t>(shown_)])) view_->appendPlainText(format(lines_[static_cast<size_t>(shown_)]));
}

void ConsolePanel::setFilter(int robot) {
    filter_ = robot;
    const int upTo = shown_;
    // The lines shown so far are rendered again under the new filter; the position is unchanged.
    view_->clear();
    for (int i = 0; i < upTo; ++i)
        if (passes(lines_[static_cast<size_t>(i)])) view_->appendPlainText(format(lines_[static_cast<size_t>(i)]));
}

}  // namespace gorvik::view
