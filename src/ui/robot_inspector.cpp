/*
 * Fills a read-only two-column table with the readable properties of one robot's interface and
 * their values as text, under a title with the robot's name and the turn. members() does the
 * reading on its own, so callers can get the same rows without the dialog. showRobot() records the
 * slot and calls refresh(), and refresh() rebuilds the whole table from members() each time it
 * runs.
 */
#include "ui/robot_inspector.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "ui/ui_support.h"

namespace gorvik {

RobotInspector::RobotInspector(World& w, QWidget* parent) : QDialog(parent), w_(w) {
    setObjectName("RobotInspector");
    setWindowTitle("Robot");
    title_ = new QLabel(this);
    table_ = new QTableWidget(0, 2, this);
    table_->setHorizontalHeaderLabels({"Member", "Value"});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(table_, 1);
    resize(320, 520);
}

std::vector<std::pair<std::string, std::string>> RobotInspector::members(World& w, int slot) {
    std::vector<std::pair<std::string, std::string>> out;
    // An out-of-range slot, an empty slot or a robot without an interface gives no rows rather
    // than failing.
    if (slot < 0 || slot >= tableSize || !w.robots[slot] || !w.robots[slot]->interface) return out;
    RobotInterface& in = *w.robots[slot]->interface;
    const auto& list = in.members();
    for (size_t i = 0; i < list.size(); ++i) {
        const MemberInfo& m = list[i];
        // Members that are not readable properties are skipped, and so is a get() that fails. The
        // index given to get() is the member's place in the full list, not its row.
        if (m.kind != MemberInfo::Kind::Property || !m.readable) continue;
        Value v;
        if (!in.get(static_cast<int>(i), v)) continue;
        out.emplace_back(m.name, v.toText());
    }
    return out;
}

void RobotInspector::showRobot(int slot) {
    slot_ = slot;
    refresh();
    show();
    raise();
}

void RobotInspector::refresh() {
    const auto list = members(w_, slot_);
    // The title checks the slot itself because an empty list means either no robot or a robot with
    // no readable members.
    const bool known = slot_ >= 0 && slot_ < tableSize && w_.robots[slot_];
    const QString name = known ? fromGame(w_.robots[slot_]->name()) : QStringLiteral("(no robot)");
    setWindowTitle("Robot " + name);
    title_->setText(QStringLiteral("%1, turn %2").arg(name).arg(w_.turnCounter));
    // Setting the row count first drops rows left over from an earlier robot with more members.
    table_->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
        table_->setItem(r, 0, new QTableWidgetItem(fromGame(list[static_cast<size_t>(r)].first)));
        table_->setItem(r, 1, new QTableWidgetItem(fromGame(list[static_cast<size_t>(r)].second)));
    }
}

}  // namespace gorvik
