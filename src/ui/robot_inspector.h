// A robot as its program sees it this turn: every readable member of its
// robot object ("rba") with its value, shown while the match is paused
// (a click on the robot) and brought up to date after each step.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QDialog>

class QLabel;
class QTableWidget;

namespace gorvik {

struct World;

class RobotInspector : public QDialog {
    Q_OBJECT
public:
    explicit RobotInspector(World& w, QWidget* parent = nullptr);
    // Shows the robot in `slot` (-1: none) and its values now.
    void showRobot(int slot);
    void refresh();
    int slot() const { return slot_; }
    // Member name and value as text, in the object's order.
    static std::vector<std::pair<std::string, std::string>> members(World& w, int slot);
    QTableWidget* table() const { return table_; }

private:
    World& w_;
    int slot_ = -1;
    QLabel* title_;
    QTableWidget* table_;
};

}  // namespace gorvik
