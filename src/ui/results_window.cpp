/*
 * Shows the robots ranked by score in a window of its own. fillList formats one fixed-width line
 * per robot with rankingLine, sorts the entries ascending into the hidden list1_, then copies
 * list1_ bottom-up into the visible list2_. The constructor and resizeEvent stretch list2_ over
 * the whole window.
 */
#include "ui/results_window.h"

#include <algorithm>
#include <vector>

#include <QListWidget>

#include "engine/world.h"
#include "robot/robot.h"

namespace gorvik {

ResultsWindow::ResultsWindow(const World& w, QWidget* parent) : QWidget(parent, Qt::Window), w_(w) {
    setObjectName("Results");
    setWindowTitle("Match Results");
    resize(233, 284);
    list1_ = new QListWidget(this);
    list1_->setObjectName("List1");
    list1_->hide();
    list2_ = new QListWidget(this);
    list2_->setObjectName("List2");
    QFont mono("Monospace");
    mono.setStyleHint(QFont::TypeWriter);
    list2_->setFont(mono);
    list2_->setGeometry(rect());
}

std::string ResultsWindow::rankingLine(int32_t score, const std::string& name) {
    std::string field = "     " + std::to_string(score);
    // Five blanks plus at least one digit make at least six characters, so the start of the
    // substring never underflows: 42 gives "    42", and 1234567 gives "234567".
    field = field.substr(field.size() - 6);
    return field + "  " + name;
}

void ResultsWindow::fillList() {
    struct Entry {
        int32_t score;
        QString name;
        QString line;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < w_.robotCount && i < tableSize; ++i) {
        const Robot* r = w_.robots[i].get();
        if (!r) continue;
        entries.push_back({r->score, QString::fromLatin1(r->name()),
                           QString::fromLatin1(rankingLine(r->score, r->name()))});
    }
    // Ascending: lower score first, then names in case-blind order; the shown
    // list is the reverse.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.score != b.score) return a.score < b.score;
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    list1_->clear();
    for (const Entry& e : entries) list1_->addItem(e.line);
    list2_->clear();
    // Walking backwards puts the highest score first, so equal scores show their names in reverse
    // case-blind order.
    for (int k = list1_->count() - 1; k >= 0; --k) list2_->addItem(list1_->item(k)->text());
}

void ResultsWindow::resizeEvent(QResizeEvent*) { list2_->setGeometry(rect()); }

}  // namespace gorvik
