// "Match Results": the roster ranked by score, best first.
#pragma once

#include <string>

#include <QWidget>

class QListWidget;

namespace gorvik {

struct World;

class ResultsWindow : public QWidget {
    Q_OBJECT
public:
    explicit ResultsWindow(const World& w, QWidget* parent = nullptr);

    // FillList: rebuilds the ranking from the roster and its scores.
    void fillList();

    QListWidget* ranking() const { return list2_; }

    // One line: the score right-aligned in six characters (only its last six
    // if longer), two blanks, the full name.
    static std::string rankingLine(int32_t score, const std::string& name);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    const World& w_;
    QListWidget* list1_;  // hidden: the lines in ascending order
    QListWidget* list2_;  // shown: the lines best first
};

}  // namespace gorvik
