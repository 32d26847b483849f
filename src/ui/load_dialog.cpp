/*
 * Keeps the next match's roster in a list widget whose items show a file and its team and store
 * the path's raw bytes under Qt::UserRole and the team under Qt::UserRole + 1. Adding an entry
 * also writes its team into w_.teamOf at the entry's index, and deleting one shifts teamOf down,
 * so entry k and teamOf[k] stay paired. loadIntoNewMatch copies the stored teams back into teamOf,
 * empties the roster and loads each entry's file before accepting. full() caps the list at
 * tableSize and reports through the message callback.
 */
#include "ui/load_dialog.h"

#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/numeric.h"
#include "dialogs/cmdlg.h"
#include "engine/match.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/languages.h"

namespace gorvik {

LoadDialog::LoadDialog(World& w, Cmdlg& dialogs, std::function<double()> clock, MessageFn message,
                       QWidget* parent)
    // No close box: the two buttons at the bottom are the ways out.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      w_(w),
      dialogs_(dialogs),
      clock_(std::move(clock)),
      message_(std::move(message)) {
    setObjectName("LoadBots");
    setWindowTitle("Load robots");
    setModal(true);

    list1_ = new QListWidget(this);
    list1_->setObjectName("List1");
    list1_->setMinimumSize(280, 127);
    // Lets eventFilter see the list's key presses, so Delete removes the selected entry.
    list1_->installEventFilter(this);
    command1_ = new QPushButton("Add robot", this);
    command1_->setObjectName("Command1");
    command1_->setAutoDefault(false);
    text1_ = new QLineEdit("1", this);
    text1_->setObjectName("Text1");
    label1_ = new QLabel("times to team #", this);
    label1_->setObjectName("Label1");
    text2_ = new QLineEdit("-1", this);
    text2_->setObjectName("Text2");
    // Wide enough for a sign and three digits, plus room for the frame.
    const int narrow = fontMetrics().horizontalAdvance("-000") + 12;
    text1_->setFixedWidth(narrow);
    text2_->setFixedWidth(narrow);
    command2_ = new QPushButton("Load into new match", this);
    command2_->setObjectName("Command2");
    command2_->setAutoDefault(false);
    command3_ = new QPushButton("Cancel", this);
    command3_->setObjectName("Command3");
    command3_->setAutoDefault(false);
    clear_ = new QPushButton("Clear", this);
    clear_->setObjectName("Clear");
    clear_->setAutoDefault(false);
    clear_->setToolTip("Empty the list (Delete removes the selected entry)");

    // The add row reads as one sentence: Add robot [1] times to team # [-1].
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(command1_);
    addRow->addWidget(text1_);
    addRow->addWidget(label1_);
    addRow->addWidget(text2_);
    addRow->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(command2_);
    bottom->addWidget(clear_);
    bottom->addStretch();
    bottom->addWidget(command3_);
    auto* layout = new QVBoxLayout(this);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(list1_);
    layout->addLayout(addRow);
    layout->addLayout(bottom);

    connect(command1_, &QPushButton::clicked, this, &LoadDialog::addRobot);
    connect(command2_, &QPushButton::clicked, this, &LoadDialog::loadIntoNewMatch);
    connect(command3_, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear_, &QPushButton::clicked, this, &LoadDialog::clearList);
}

void LoadDialog::clearList() { list1_->clear(); }

void LoadDialog::listRoster() {
    list1_->clear();
    // Robots with no file are skipped. lastFolder_ ends as the folder of the last robot listed.
    for (int i = 0; i < w_.robotCount && i < tableSize; ++i) {
        const Robot* r = w_.robots[i].get();
        if (!r || r->file.empty()) continue;
        // The path stays as bytes for loading; only the shown text is decoded.
        const QByteArray path = QByteArray::fromStdString(r->file);
        append(QFile::decodeName(path), path, w_.teamOf[i]);
        lastFolder_ = std::filesystem::path(r->file).parent_path().string();
    }
}

std::string LoadDialog::entryPath(int i) const {
    const QListWidgetItem* item = list1_->item(i);
    // A row with no item gives an empty path.
    return item ? item->data(Qt::UserRole).toByteArray().toStdString() : std::string();
}

int32_t LoadDialog::entryTeam(int i) const {
    const QListWidgetItem* item = list1_->item(i);
    // A row with no item reads as no team (-1).
    return item ? item->data(Qt::UserRole + 1).toInt() : -1;
}

QString LoadDialog::entryText(const QString& shown, int32_t team) {
    // For example, "a.vbr" with team 2 shows as "a.vbr   (team 2)", and any negative team shows as
    // "(no team)".
    return shown + (team < 0 ? QStringLiteral("   (no team)") : QStringLiteral("   (team %1)").arg(team));
}

void LoadDialog::append(const QString& shown, const QByteArray& path, int32_t team) {
    auto* item = new QListWidgetItem(entryText(shown, team));
    item->setData(Qt::UserRole, path);
    item->setData(Qt::UserRole + 1, team);
    item->setToolTip(shown);
    list1_->addItem(item);
}

bool LoadDialog::full() {
    // Below tableSize nothing is shown; at tableSize the message appears on every further attempt.
    if (list1_->count() < tableSize) return false;
    if (message_)
        message_("A match holds at most " + std::to_string(tableSize) + " robots; no more can be added.",
                 "Load robots");
    return true;
}

void LoadDialog::addRobot() {
    dialogs_.setFilter(robotFilter());
    dialogs_.dialogFileName.clear();
    // The dialog opens where the last robot came from.
    if (!lastFolder_.empty()) dialogs_.dialogFolder = lastFolder_;
    dialogs_.chooseRobotFiles();
    if (dialogs_.dialogFileNames.empty()) return;  // cancelled
    // A copies value of 0 or less makes the inner loop add nothing.
    const int32_t copies = leadingInt(text1_->text());
    const int32_t team = leadingInt(text2_->text());
    // Set before adding, so it moves even when the list is already full.
    lastFolder_ = std::filesystem::path(dialogs_.dialogFileNames.back()).parent_path().string();
    for (const std::string& file : dialogs_.dialogFileNames) {
        const QByteArray path = QByteArray::fromStdString(file);
        for (int32_t k = 0; k < copies; ++k) {
            // Checked before each copy, so adding stops at tableSize and the remaining files and
            // copies are dropped.
            if (full()) return;
            // The count before appending is the new entry's index, and it is below tableSize
            // because full() returned false.
            w_.teamOf[list1_->count()] = team;
            append(QFile::decodeName(path), path, team);
        }
    }
}

void LoadDialog::loadIntoNewMatch() {
    w_.robotCount = 0;
    // The list keeps each entry's team: the roster of the match before may
    // have been emptied since, and its teams with it.
    for (int i = 0; i < list1_->count() && i < tableSize; ++i) w_.teamOf[i] = entryTeam(i);
    for (int i = 0; i < list1_->count(); ++i) addRobotFromFile(w_, entryPath(i));
    accept();
}

void LoadDialog::deleteSelected() {
    const int i = list1_->currentRow();
    // A current row that is not selected is left alone.
    if (i < 0 || !list1_->currentItem() || !list1_->currentItem()->isSelected()) return;
    delete list1_->takeItem(i);
    // Every remaining entry keeps its own team.
    for (int k = i; k < list1_->count() && k + 1 < tableSize; ++k) w_.teamOf[k] = w_.teamOf[k + 1];
    if (list1_->count() == 0) {
        list1_->setCurrentRow(-1);
        return;
    }
    // The selection moves to the entry that took the deleted one's place, or to the new last
    // entry.
    list1_->setCurrentRow(i < list1_->count() ? i : list1_->count() - 1);
}

void LoadDialog::addRemotePlaceholder() {
    if (full()) return;
    // Seconds become hundredths, rounded half to even. For example, 3600.5 s gives 360050, shown
    // as "57E72". Without a clock the code is "0".
    const int64_t hundredths = static_cast<int64_t>(roundHalfEven((clock_ ? clock_() : 0.0) * 100.0));
    const QString h = QString::number(hundredths, 16).toUpper();
    const QString entry = "REMOTE: " + h;
    // It plays for whatever team its position holds.
    append(entry, entry.toLatin1(), w_.teamOf[list1_->count()]);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // Only the hex code goes to the clipboard, without the "REMOTE: " prefix.
    clipboard->setText(h);
}

std::string LoadDialog::robotFilter() {
    std::string robots, scripts;
    for (const Language& l : languages())
        for (size_t i = 0; i < l.extensions.size(); ++i) {
            // Each language's first extension joins the Robots group and the rest join Scripts,
            // joined by ";". A language with {vbr, vbs} adds "*.vbr" and "*.vbs".
            std::string& to = i == 0 ? robots : scripts;
            to += (to.empty() ? "*." : ";*.") + std::string(l.extensions[i]);
        }
    return "Robots|" + robots + ";*.rba|Scripts|" + scripts + "|Text files (*.txt)|*.txt|All files (*.*)|*.*";
}

bool LoadDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list1_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        deleteSelected();
        // Consumed here, so the list never handles the Delete key itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LoadDialog::mousePressEvent(QMouseEvent* e) {
    const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // A right click with Shift, Ctrl and Alt all held adds the placeholder. Extra modifiers do not
    // stop it, and any other click goes on to QDialog.
    if (e->button() == Qt::RightButton && (e->modifiers() & all) == all) {
        addRemotePlaceholder();
        return;
    }
    QDialog::mousePressEvent(e);
}

}  // namespace gorvik
