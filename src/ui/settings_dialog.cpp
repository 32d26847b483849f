/*
 * Two modal, fixed-size dialogs that edit the match settings held in World. RulesDialog builds one
 * checkbox per entry of the rules table, reading and writing each one through the entry's member
 * pointer, plus a scoring choice. SettingsDialog holds the arena size, the game count, the
 * animation speed and a set of switches. Both copy their forms into World when Done is pressed;
 * the one exception is the recording file name, which is stored as soon as it is chosen.
 * SettingsDialog keeps the two recording boxes tied to a square arena while the form is edited,
 * and opens the rules dialog on top of itself.
 */
#include "ui/settings_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "dialogs/cmdlg.h"
#include "engine/rule_table.h"
#include "engine/world.h"
#include "ui/image_surface.h"

namespace gorvik {

namespace {

// A dialog with only a title and a close button, kept at a fixed size on Windows.
constexpr Qt::WindowFlags fixedDialog =
    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, bool checked) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

}  // namespace

// ---------------------------------------------------------------- rules

RulesDialog::RulesDialog(World& w, QWidget* parent) : QDialog(parent, fixedDialog), w_(w) {
    setObjectName("Rules");
    setWindowTitle("Match rules");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (size_t i = 0; i < rules.size(); ++i) {
        // Each rules entry names a member of World. w.*field reads it here, and done() writes it
        // back through the same pointer, so the boxes follow the table's order.
        rules_[i] = checkBox(this, rules[i].box, rules[i].caption, w.*rules[i].field);
        layout->addWidget(rules_[i]);
    }
    scoring_ = new QComboBox(this);  // choice only, no typing
    scoring_->setObjectName("cbScoring");
    scoring_->addItems({"Kills+Survival (default)", "Survival only", "Kills only"});
    // A stored mode outside 0..2 is shown as the nearest choice. done() then saves that index in
    // its place.
    scoring_->setCurrentIndex(std::clamp(w.scoringMode, 0, 2));
    layout->addWidget(scoring_);
    done_ = new QPushButton("Done", this);
    done_->setObjectName("Done");
    done_->setDefault(true);
    layout->addWidget(done_, 0, Qt::AlignRight);
    connect(done_, &QPushButton::clicked, this, &RulesDialog::done);
}

void RulesDialog::done() {
    // A greyed (partly checked) box counts as checked.
    auto on = [this](size_t i) { return rules_[i]->checkState() != Qt::Unchecked; };
    for (size_t i = 0; i < rules.size(); ++i) w_.*rules[i].field = on(i);
    w_.scoringMode = scoring_->currentIndex();
    accept();
}

// ------------------------------------------------------------- settings

SettingsDialog::SettingsDialog(World& w, Cmdlg& dialogs, ImageSurface* surface, MessageFn message, QWidget* parent)
    : QDialog(parent, fixedDialog), w_(w), dialogs_(dialogs), surface_(surface), message_(std::move(message)) {
    setObjectName("Config");
    setWindowTitle("Tarnwick config");
    setModal(true);
    // The handlers below return at once until this flag is set, which happens only after the form
    // is built and connected.
    formReady_ = false;

    auto textBox = [this](const char* name, int32_t value) {
        auto* t = new QLineEdit(QString::number(value), this);
        t->setObjectName(name);
        // Wide enough for nine digits plus a small margin.
        t->setMaximumWidth(fontMetrics().horizontalAdvance("000000000") + 12);
        return t;
    };
    text1_ = textBox("Text1", w.arenaWidth);
    text2_ = textBox("Text2", w.arenaHeight);
    text3_ = textBox("Text3", w.gameCount);
    auto* sizes = new QFormLayout;
    sizes->addRow("Arena width", text1_);
    sizes->addRow("Arena height", text2_);
    sizes->addRow("# of games", text3_);

    option1_ = new QRadioButton("No animation", this);
    option1_->setObjectName("Option1");
    option2_ = new QRadioButton("Fast animation", this);
    option2_->setObjectName("Option2");
    option3_ = new QRadioButton("Slow animation", this);
    option3_->setObjectName("Option3");
    hscroll1_ = new QSlider(Qt::Horizontal, this);
    hscroll1_->setObjectName("HScroll1");
    hscroll1_->setRange(1, 4000);
    hscroll1_->setPageStep(500);
    // The middle position by default; the slider counts only for slow animation.
    hscroll1_->setValue(2000);
    // animDelay -1 means no animation, 0 means fast, and any other value means slow. For slow, the
    // slider is set to 4000 minus the delay, so a delay of 500 puts it at 3500.
    if (w.animDelay == -1) {
        option1_->setChecked(true);
    } else if (w.animDelay == 0) {
        option2_->setChecked(true);
    } else {
        option3_->setChecked(true);
        hscroll1_->setValue(4000 - w.animDelay);
    }
    auto* animation = new QVBoxLayout;
    animation->addWidget(option1_);
    animation->addWidget(option2_);
    animation->addWidget(option3_);
    animation->addWidget(hscroll1_);

    check1_ = checkBox(this, "Check1", "Allow unsafe code", w.allowUnsafe);
    check2_ = checkBox(this, "Check2", "Block telnet cmds", w.blockTelnet);
    check3_ = checkBox(this, "Check3", "Log match", w.logMatch);
    check4_ = checkBox(this, "Check4", "Broadcast log", w.broadcastLog);
    check5_ = checkBox(this, "Check5", "Record match", w.recordMatch);
    check6_ = checkBox(this, "Check6", "Broadcast recording", w.broadcastRecording);
    check7_ = checkBox(this, "Check7", "Bold robots", w.boldRobots);
    QFont bold = check7_->font();
    bold.setBold(true);
    check7_->setFont(bold);
    auto* switches = new QVBoxLayout;
    for (QCheckBox* c : {check1_, check2_, check3_, check4_, check5_, check6_, check7_}) switches->addWidget(c);
    switches->addStretch();

    command2_ = new QPushButton("Rules", this);
    command2_->setObjectName("Command2");
    // Only Done answers Enter; Rules must not become the default button.
    command2_->setAutoDefault(false);
    command1_ = new QPushButton("Done", this);
    command1_->setObjectName("Command1");
    command1_->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addLayout(sizes);
    left->addSpacing(6);
    left->addLayout(animation);
    left->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addSpacing(12);
    columns->addLayout(switches);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(command2_);
    buttons->addStretch();
    buttons->addWidget(command1_);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    connect(text1_, &QLineEdit::textChanged, this, &SettingsDialog::widthChanged);
    connect(text2_, &QLineEdit::textChanged, this, &SettingsDialog::heightChanged);
    // clicked fires only on a user click, not on setChecked(). So the handlers that uncheck these
    // boxes do not call themselves again through the signal.
    connect(check1_, &QCheckBox::clicked, this, &SettingsDialog::unsafeClicked);
    connect(check5_, &QCheckBox::clicked, this, &SettingsDialog::recordMatchClicked);
    connect(check6_, &QCheckBox::clicked, this, &SettingsDialog::broadcastRecordingClicked);
    connect(command2_, &QPushButton::clicked, this, &SettingsDialog::openRules);
    connect(command1_, &QPushButton::clicked, this, &SettingsDialog::done);
    formReady_ = true;
}

void SettingsDialog::widthChanged() {
    if (!formReady_) return;
    text2_->setText(text1_->text());  // the height follows the width as it is typed
}

void SettingsDialog::heightChanged() {
    if (!formReady_) return;
    // Equal sides, as after the width is echoed into the height, leave the recording boxes alone.
    // Otherwise each checked recording box is unchecked and its handler runs, and the handler
    // returns at once because the sides differ.
    if (text2_->text() == text1_->text()) return;
    // Recordings want a square arena.
    if (check5_->isChecked()) {
        check5_->setChecked(false);
        recordMatchClicked();
    }
    if (check6_->isChecked()) {
        check6_->setChecked(false);
        broadcastRecordingClicked();
    }
}

void SettingsDialog::unsafeClicked() {
    if (!formReady_) return;
    // The message says the change waits for the next set of robots. It is shown only while robots
    // are loaded.
    if (w_.robotCount > 0 && message_) message_("This will not take effect until you load a new set of robots", "");
}

void SettingsDialog::recordMatchClicked() {
    if (!formReady_) return;
    // Recording needs equal width and height. With unequal sides the box is turned straight back
    // off.
    if (text1_->text() != text2_->text()) {
        check5_->setChecked(false);
        return;
    }
    // Unchecking keeps the stored file name; only checking the box asks for a file.
    if (!check5_->isChecked()) return;
    const std::string before = trimBlanks(dialogs_.dialogFileName);
    dialogs_.useProgramFolder(w_.folder);
    dialogs_.setFilter("Match recordings (*.rec)|*.rec|All files (*.*)|*.*");
    dialogs_.chooseSaveFile("Record match to file");
    // A cancelled dialog hands back the name it opened with, which may be the
    // last robot chosen: that must never become the file a match start
    // removes and overwrites. An unchanged name counts as chosen only when
    // it already is the recording file; otherwise the old recording name
    // stays and the box is cleared.
    const std::string& chosen = dialogs_.dialogFileName;
    // The recording name is compared both as stored and as inFolder() gives it.
    const bool isRecording = chosen == w_.recFileName || chosen == inFolder(w_, w_.recFileName);
    if (chosen.empty() || (chosen == before && !isRecording)) {
        check5_->setChecked(false);
        return;
    }
    // This is the only place the dialog writes World before Done. done() later stores the box's
    // state.
    w_.recFileName = dialogs_.dialogFileName;
}

void SettingsDialog::broadcastRecordingClicked() {
    if (!formReady_) return;
    // Broadcasting a recording also needs a square arena; with unequal sides the box is turned
    // back off.
    if (text1_->text() != text2_->text()) {
        check6_->setChecked(false);
        return;
    }
    // On: web spectators see the arena (the frames are made for them);
    // off: they follow the log only.
}

void SettingsDialog::openRules() {
    // The rules dialog writes World on its own Done, however this dialog is closed afterwards.
    RulesDialog rules(w_, this);
    rules.exec();
}

void SettingsDialog::done() {
    // Both sides are clamped to minArenaSide..maxArenaSide. The game count is not clamped.
    w_.arenaWidth = std::clamp(leadingInt(text1_->text()), minArenaSide, maxArenaSide);
    w_.arenaHeight = std::clamp(leadingInt(text2_->text()), minArenaSide, maxArenaSide);
    w_.gameCount = leadingInt(text3_->text());
    // When there is a drawing surface, it is resized to the stored, clamped sides.
    if (surface_) surface_->setExtent(w_.arenaWidth, w_.arenaHeight);
    if (option1_->isChecked()) w_.animDelay = -1;
    else if (option2_->isChecked()) w_.animDelay = 0;
    else w_.animDelay = 4000 - hscroll1_->value();
    // As in RulesDialog, a partly checked box counts as on.
    auto on = [](QCheckBox* c) { return c->checkState() != Qt::Unchecked; };
    w_.allowUnsafe = on(check1_);
    w_.blockTelnet = on(check2_);
    w_.logMatch = on(check3_);
    w_.broadcastLog = on(check4_);
    w_.recordMatch = on(check5_);
    w_.broadcastRecording = on(check6_);
    w_.boldRobots = on(check7_);
    w_.lineWidth = w_.boldRobots ? 2 : 1;
    if (surface_) surface_->setLineWidth(w_.lineWidth);
    // The warning does not stop the save: the settings are accepted either way.
    if (w_.arenaWidth != w_.arenaHeight && (w_.recordMatch || w_.broadcastRecording) && message_)
        message_("Although the arena width and height are not required to be equal, any recording you make will "
                 "look \"funny\" when you play it back",
                 "");
    accept();
}

}  // namespace gorvik
