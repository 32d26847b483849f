// "Tarnwick config" (arena size, games, animation, logging, recording,
// audience switches, line width) and "Match rules", which it opens.
#pragma once

#include <array>

#include <QDialog>

#include "engine/rule_table.h"

#include "ui/ui_support.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace gorvik {

struct World;
class Cmdlg;
class ImageSurface;

class RulesDialog : public QDialog {
    Q_OBJECT
public:
    RulesDialog(World& w, QWidget* parent = nullptr);

    QCheckBox* rule(size_t i) const { return rules_[i]; }  // in the order of engine/rule_table.h
    QComboBox* scoring() const { return scoring_; }
    QPushButton* doneButton() const { return done_; }

private:
    void done();

    World& w_;
    std::array<QCheckBox*, rules.size()> rules_{};
    QComboBox* scoring_;
    QPushButton* done_;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `surface` gets the new extent and line width when "Done" is pressed.
    SettingsDialog(World& w, Cmdlg& dialogs, ImageSurface* surface, MessageFn message, QWidget* parent = nullptr);

    QLineEdit* widthText() const { return text1_; }
    QLineEdit* heightText() const { return text2_; }
    QLineEdit* gamesText() const { return text3_; }
    QRadioButton* noAnimation() const { return option1_; }
    QRadioButton* fastAnimation() const { return option2_; }
    QRadioButton* slowAnimation() const { return option3_; }
    QSlider* slowSpeed() const { return hscroll1_; }
    QCheckBox* allowUnsafe() const { return check1_; }
    QCheckBox* blockTelnet() const { return check2_; }
    QCheckBox* logMatch() const { return check3_; }
    QCheckBox* broadcastLog() const { return check4_; }
    QCheckBox* recordMatch() const { return check5_; }
    QCheckBox* broadcastRecording() const { return check6_; }
    QCheckBox* boldRobots() const { return check7_; }
    QPushButton* rulesButton() const { return command2_; }
    QPushButton* doneButton() const { return command1_; }

    // The click handling of the two recording boxes (also run when the
    // height field unchecks them).
    void recordMatchClicked();
    void broadcastRecordingClicked();

private:
    void widthChanged();
    void heightChanged();
    void unsafeClicked();
    void openRules();
    void done();

    World& w_;
    Cmdlg& dialogs_;
    ImageSurface* surface_;
    MessageFn message_;
    bool formReady_ = false;

    QLineEdit *text1_, *text2_, *text3_;
    QRadioButton *option1_, *option2_, *option3_;
    QSlider* hscroll1_;
    QCheckBox *check1_, *check2_, *check3_, *check4_, *check5_, *check6_, *check7_;
    QPushButton *command2_, *command1_;
};

}  // namespace gorvik
