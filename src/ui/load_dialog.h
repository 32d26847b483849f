// "Load robots": the roster of the next match as a list of robot files, each
// with its team, loaded in one go into slots 0, 1, ...
#pragma once

#include <functional>

#include <QDialog>

#include "ui/ui_support.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace gorvik {

struct World;
class Cmdlg;

class LoadDialog : public QDialog {
    Q_OBJECT
public:
    // `clock`: seconds since midnight, for the remote placeholder's code.
    LoadDialog(World& w, Cmdlg& dialogs, std::function<double()> clock, MessageFn message,
               QWidget* parent = nullptr);

    // "Robots|*.vbr;*.jsr;*.rba|Scripts|*.vbs;*.js|Text files (*.txt)|*.txt|All
    // files (*.*)|*.*": each language's robot file, then its plain scripts.
    static std::string robotFilter();

    // The "Clear" button: the list empty.
    void clearList();
    // The list becomes the roster now loaded (robots named on the command
    // line), each entry with its team, as "Load into new match" would have
    // left it; "Add robot" then opens where the last of them lives.
    void listRoster();

    QListWidget* list() const { return list1_; }
    QLineEdit* copiesText() const { return text1_; }
    QLineEdit* teamText() const { return text2_; }
    QPushButton* addButton() const { return command1_; }
    QPushButton* loadButton() const { return command2_; }
    QPushButton* cancelButton() const { return command3_; }
    QPushButton* clearButton() const { return clear_; }

    // The file of entry i as the program opens it, and the team it plays for.
    std::string entryPath(int i) const;
    int32_t entryTeam(int i) const;
    // An entry's line in the list: the file, then its team.
    static QString entryText(const QString& shown, int32_t team);

    void addRobot();          // "Add robot"
    void loadIntoNewMatch();  // "Load into new match"
    void deleteSelected();    // Delete key in the list
    void addRemotePlaceholder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void append(const QString& shown, const QByteArray& path, int32_t team);
    bool full();

    World& w_;
    Cmdlg& dialogs_;
    std::function<double()> clock_;
    MessageFn message_;
    QListWidget* list1_;
    QPushButton* command1_;
    QLineEdit* text1_;
    QLabel* label1_;
    QLineEdit* text2_;
    QPushButton* command2_;
    QPushButton* command3_;
    QPushButton* clear_;
    std::string lastFolder_;  // where the last robot file came from
};

}  // namespace gorvik
