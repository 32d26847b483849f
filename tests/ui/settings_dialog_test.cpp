// "Tarnwick config" and "Match rules": opening from the settings, the fields
// that follow each other, the recording switches, "Done".
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "ui/settings_dialog.h"
#include "window_fixture.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// open builds a dialog over the fixture's world, its dialogs and the form's surface. The last
// argument collects every message as a (text, title) pair in boxes, so tests can check which
// messages appeared without any of them showing.
struct SettingsTest : WindowTest {
    std::unique_ptr<SettingsDialog> open() {
        return std::make_unique<SettingsDialog>(
            w, dialogs, &form->surface(),
            [this](const std::string& t, const std::string& title) { boxes.push_back({t, title}); });
    }
};

}  // namespace

// Opening copies the stored width, height, game count and switches into the fields. An animDelay
// of 0 selects fast animation and leaves the slider at 2000 on its 1 to 4000 range.
TEST_F(SettingsTest, OpensWithTheCurrentSettings) {
    w.arenaWidth = 1200;
    w.arenaHeight = 600;
    w.gameCount = 7;
    w.logMatch = true;
    w.boldRobots = true;
    auto d = open();
    EXPECT_EQ(d->windowTitle(), "Tarnwick config");
    EXPECT_EQ(d->widthText()->text(), "1200");
    EXPECT_EQ(d->heightText()->text(), "600");  // opening does not copy the width
    EXPECT_EQ(d->gamesText()->text(), "7");
    EXPECT_TRUE(d->fastAnimation()->isChecked());
    EXPECT_EQ(d->slowSpeed()->value(), 2000);
    EXPECT_EQ(d->slowSpeed()->minimum(), 1);
    EXPECT_EQ(d->slowSpeed()->maximum(), 4000);
    EXPECT_EQ(d->slowSpeed()->pageStep(), 500);
    EXPECT_TRUE(d->logMatch()->isChecked());
    EXPECT_TRUE(d->boldRobots()->isChecked());
    EXPECT_TRUE(d->boldRobots()->font().bold());
    EXPECT_FALSE(d->recordMatch()->isChecked());
    // Each of these object names must belong to some child widget of the dialog.
    const char* names[] = {"Text1", "Text2", "Text3", "Option1", "Option2", "Option3", "HScroll1", "Check1",
                           "Check2", "Check3", "Check4", "Check5", "Check6", "Check7", "Command1", "Command2"};
    for (const char* n : names) EXPECT_NE(d->findChild<QWidget*>(n), nullptr) << n;

    // A delay of -1 opens with no animation. A delay of 1000 opens slow, with the slider at 4000 -
    // 1000 = 3000.
    w.animDelay = -1;
    EXPECT_TRUE(open()->noAnimation()->isChecked());
    w.animDelay = 1000;
    auto slow = open();
    EXPECT_TRUE(slow->slowAnimation()->isChecked());
    EXPECT_EQ(slow->slowSpeed()->value(), 3000);
    EXPECT_TRUE(boxes.empty());
}

// Typing a width copies it into the height, so 1000 keeps the recording box checked. A height of
// 900 then differs, and both recording boxes clear without a file dialog or a message.
TEST_F(SettingsTest, HeightFollowsWidthAndADifferentHeightClearsTheRecordingBoxes) {
    w.recordMatch = true;
    w.broadcastRecording = true;
    auto d = open();
    d->widthText()->setText("1000");
    EXPECT_EQ(d->heightText()->text(), "1000");
    EXPECT_TRUE(d->recordMatch()->isChecked());
    d->heightText()->setText("900");
    EXPECT_FALSE(d->recordMatch()->isChecked());
    EXPECT_FALSE(d->broadcastRecording()->isChecked());
    EXPECT_TRUE(chooser.requests.empty());  // no dialog, no message
    EXPECT_TRUE(boxes.empty());
}

// The three field texts typed before Done, and the values Done must store.
struct DoneCase {
    const char *width, *height, *games;
    int32_t arenaWidth, arenaHeight, gameCount;
};

class DoneParsing : public SettingsTest, public ::testing::WithParamInterface<DoneCase> {};

// Done stores the parsed values in the world, sets the surface's extent to the arena size and
// accepts the dialog.
TEST_P(DoneParsing, NumbersAtTheStartRoundedAndTheArenaLimited) {
    const DoneCase c = GetParam();
    auto d = open();
    d->widthText()->setText(c.width);
    d->heightText()->setText(c.height);
    d->gamesText()->setText(c.games);
    d->doneButton()->click();
    EXPECT_EQ(w.arenaWidth, c.arenaWidth);
    EXPECT_EQ(w.arenaHeight, c.arenaHeight);
    EXPECT_EQ(w.gameCount, c.gameCount);
    EXPECT_EQ(form->surface().extentWidth(), c.arenaWidth);
    EXPECT_EQ(form->surface().extentHeight(), c.arenaHeight);
    EXPECT_EQ(d->result(), QDialog::Accepted);
}

// Worked cases: 50 is raised to 100 and 40000 is cut to 30000. Text with no leading number gives
// 100 for the arena and 0 games. Halves round to even, so 1000.5 gives 1000, 1001.5 gives 1002 and
// 2.5 gives 2. Leading blanks and trailing text are ignored. A negative width becomes 100, but -3
// games stays. 99999999999 games stops at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Fields, DoneParsing,
    ::testing::Values(DoneCase{"800", "800", "10", 800, 800, 10}, DoneCase{"50", "50", "0", 100, 100, 0},
                      DoneCase{"40000", "40000", "3", 30000, 30000, 3}, DoneCase{"abc", "abc", "x", 100, 100, 0},
                      DoneCase{"1000.5", "1001.5", "2.5", 1000, 1002, 2},
                      DoneCase{" 640 wide", "480px", "12 games", 640, 480, 12},
                      DoneCase{"-5", "99", "-3", 100, 100, -3},
                      DoneCase{"1200", "600", "99999999999", 1200, 600, 2147483647}));

// For slow animation the stored delay is 4000 minus the slider, so 4000 gives 0, 1 gives 3999 and
// 2500 gives 1500. None stores -1 and fast stores 0, whatever the slider says.
TEST_F(SettingsTest, AnimationChoicesAndTheSlider) {
    struct Case {
        int option;  // 1 none, 2 fast, 3 slow
        int slider;
        int32_t animDelay;
    };
    for (const Case c : {Case{1, 2000, -1}, Case{2, 2000, 0}, Case{3, 4000, 0}, Case{3, 1, 3999}, Case{3, 2500, 1500}}) {
        auto d = open();
        (c.option == 1 ? d->noAnimation() : c.option == 2 ? d->fastAnimation() : d->slowAnimation())->setChecked(true);
        d->slowSpeed()->setValue(c.slider);
        d->doneButton()->click();
        EXPECT_EQ(w.animDelay, c.animDelay) << c.option << " " << c.slider;
    }
    // Slow at full speed is fast animation the next time.
    auto d = open();
    // Slow at 4000 stores a delay of 0, the same value fast stores, so the next opening cannot
    // tell them apart and selects fast.
    d->slowAnimation()->setChecked(true);
    d->slowSpeed()->setValue(4000);
    d->doneButton()->click();
    auto next = open();
    EXPECT_TRUE(next->fastAnimation()->isChecked());
    EXPECT_FALSE(next->slowAnimation()->isChecked());
}

// Done stores each switch as it stands, and broadcastLog stays off. Bold robots set the surface's
// line width to 2, and clearing the box on a later Done puts it back to 1.
TEST_F(SettingsTest, DoneStoresTheSwitchesAndTheLineWidth) {
    auto d = open();
    d->allowUnsafe()->setChecked(true);
    d->blockTelnet()->setCheckState(Qt::PartiallyChecked);  // greyed counts as checked
    d->logMatch()->setChecked(true);
    d->boldRobots()->setChecked(true);
    d->doneButton()->click();
    EXPECT_TRUE(w.allowUnsafe);
    EXPECT_TRUE(w.blockTelnet);
    EXPECT_TRUE(w.logMatch);
    EXPECT_FALSE(w.broadcastLog);
    EXPECT_TRUE(w.boldRobots);
    EXPECT_EQ(form->surface().lineWidth(), 2);
    auto again = open();
    again->boldRobots()->setChecked(false);
    again->doneButton()->click();
    EXPECT_EQ(form->surface().lineWidth(), 1);
}

// Rejecting leaves the world as it was: the width stays at the fixture's 800 and logging stays
// off.
TEST_F(SettingsTest, ClosingWithoutDoneAppliesNothing) {
    auto d = open();
    d->widthText()->setText("2000");
    d->logMatch()->setChecked(true);
    d->reject();
    EXPECT_EQ(w.arenaWidth, 800);
    EXPECT_FALSE(w.logMatch);
}

// With no robots loaded, the click shows nothing. Once a robot is added, each click shows the same
// message with an empty title, whether it checks or clears the box.
TEST_F(SettingsTest, UnsafeCodeClickWarnsOnlyWithRobotsLoaded) {
    auto d = open();
    d->allowUnsafe()->click();
    EXPECT_TRUE(boxes.empty());
    add("A");
    d->allowUnsafe()->click();
    d->allowUnsafe()->click();
    EXPECT_EQ(boxes, (std::vector<Box>(2, Box{"This will not take effect until you load a new set of robots", ""})));
}

// The chooser's scripted reply is the file name, and the request is a save dialog in the world's
// folder. sizeof counts the literal's closing NUL, so the filter compared ends in two NULs after
// the last pattern.
TEST_F(SettingsTest, RecordMatchAsksForTheFileInTheProgramFolder) {
    chooser.replies = {dir.file("final.rec")};
    auto d = open();
    d->recordMatch()->click();
    ASSERT_EQ(chooser.requests.size(), 1u);
    const FileRequest& r = chooser.requests[0];
    EXPECT_EQ(r.kind, FileRequest::Kind::Save);
    EXPECT_EQ(r.title, "Record match to file");
    EXPECT_EQ(r.folder, std::optional<std::string>(w.folder));
    static const char filter[] = "Match recordings (*.rec)\0*.rec\0All files (*.*)\0*.*\0";  // + its own NUL
    EXPECT_EQ(r.filter, std::string(filter, sizeof filter));
    // The chosen name is stored at once, while recordMatch itself waits for Done.
    EXPECT_EQ(w.recFileName, dir.file("final.rec"));
    EXPECT_TRUE(d->recordMatch()->isChecked());
    d->doneButton()->click();
    EXPECT_TRUE(w.recordMatch);
}

// The chooser is offered the last name chosen in any dialog. A cancelled reply leaves recFileName
// as it was and the box cleared, so Done stores recordMatch as off.
TEST_F(SettingsTest, CancelledRecordDialogNeverTargetsAnUnrelatedFile) {
    // The last file chosen anywhere was a robot program.
    dialogs.dialogFileName = "/home/op/bots/precious.vbr";
    w.recFileName = "untitled.rec";
    chooser.replies = {std::nullopt};
    auto d = open();
    d->recordMatch()->click();
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].initialName, "/home/op/bots/precious.vbr");
    EXPECT_EQ(w.recFileName, "untitled.rec");
    EXPECT_FALSE(d->recordMatch()->isChecked());
    d->doneButton()->click();
    EXPECT_FALSE(w.recordMatch);
}

// Picking the current recording file again keeps both the box and the stored name.
TEST_F(SettingsTest, ChoosingTheCurrentRecordingAgainKeepsIt) {
    w.recFileName = dir.file("match.rec");
    dialogs.dialogFileName = w.recFileName;
    chooser.replies = {w.recFileName};
    auto d = open();
    d->recordMatch()->click();
    EXPECT_TRUE(d->recordMatch()->isChecked());
    EXPECT_EQ(w.recFileName, dir.file("match.rec"));
}

// With width 800 and height 600, clicking either recording box clears it at once, with no file
// dialog and no message.
TEST_F(SettingsTest, RecordingBoxesWithADifferentHeightClearAtOnce) {
    auto d = open();
    d->widthText()->setText("800");
    d->heightText()->setText("600");
    d->recordMatch()->click();
    d->broadcastRecording()->click();
    EXPECT_FALSE(d->recordMatch()->isChecked());
    EXPECT_FALSE(d->broadcastRecording()->isChecked());
    EXPECT_TRUE(chooser.requests.empty());
    EXPECT_TRUE(boxes.empty());
    // "800" and "0800" are different texts.
    d->widthText()->setText("800");
    // The width and height are compared as texts, so 0800 counts as different from 800.
    d->heightText()->setText("0800");
    d->recordMatch()->click();
    EXPECT_FALSE(d->recordMatch()->isChecked());
}

// With width and height equal, the broadcast box checks and clears on each click and shows no
// message.
TEST_F(SettingsTest, BroadcastRecordingIsAWorkingSwitch) {
    // It feeds the web spectators: checking and clearing it asks nothing.
    auto d = open();
    d->broadcastRecording()->click();
    EXPECT_TRUE(d->broadcastRecording()->isChecked());
    d->broadcastRecording()->click();
    EXPECT_FALSE(d->broadcastRecording()->isChecked());
    EXPECT_TRUE(boxes.empty());
}

// Blocking signals keeps the height change from clearing the recording box. Done then sees
// recording on with an 800 by 600 arena and shows the warning with an empty title.
TEST_F(SettingsTest, ANonSquareRecordedArenaIsWarnedAboutOnDone) {
    w.recordMatch = true;
    auto d = open();
    d->heightText()->blockSignals(true);  // as if typed before the box was checked again
    d->heightText()->setText("600");
    d->heightText()->blockSignals(false);
    d->doneButton()->click();
    EXPECT_EQ(boxes, (std::vector<Box>{{"Although the arena width and height are not required to be equal, any "
                                        "recording you make will look \"funny\" when you play it back",
                                        ""}}));
}

// soon runs its steps while the click on rulesButton holds the modal rules dialog open; they find
// that dialog, set three controls and press its Done. The rules are in the world when the click
// returns, and a partly checked box counts as checked. Rejecting the settings afterwards does not
// undo them.
TEST_F(SettingsTest, RulesButtonOpensTheRulesAndTheyTakeEffectAtOnce) {
    auto d = open();
    soon([&] {
        auto* rules = openModal<RulesDialog>();
        ASSERT_NE(rules, nullptr);
        EXPECT_EQ(rules->windowTitle(), "Match rules");
        rules->findChild<QCheckBox*>("cbNoComm")->setChecked(true);
        rules->findChild<QCheckBox*>("cbFileRestrict")->setCheckState(Qt::PartiallyChecked);
        rules->findChild<QComboBox*>("cbScoring")->setCurrentIndex(2);
        rules->findChild<QPushButton*>("Done")->click();
    });
    d->rulesButton()->click();
    EXPECT_TRUE(w.ruleNoComm);
    EXPECT_TRUE(w.ruleFileRestrict);
    EXPECT_FALSE(w.ruleNoFiring);
    EXPECT_EQ(w.scoringMode, 2);
    d->reject();  // the rules stay stored
    EXPECT_TRUE(w.ruleNoComm);
}

// Boxes are indexed in caption order, so the rules set here are boxes 2 and 6. The scoring list is
// fixed and shows entry 1.
TEST_F(SettingsTest, RulesDialogShowsEveryRuleInOrder) {
    w.ruleNoShields = true;
    w.ruleFrontArmor = true;
    w.scoringMode = 1;
    RulesDialog rules(w);
    const char* captions[] = {"Force LockAll",       "No Recharge", "No Shields", "No Robot Communication",
                              "No Energy Transfers", "No Firing",   "No cost for front collisions",
                              "No file write until match end"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rules.rule(i)->text().toStdString(), captions[i]);
        EXPECT_EQ(rules.rule(i)->isChecked(), i == 2 || i == 6) << i;
    }
    EXPECT_EQ(rules.scoring()->currentIndex(), 1);
    EXPECT_FALSE(rules.scoring()->isEditable());
    EXPECT_EQ(rules.scoring()->itemText(0), "Kills+Survival (default)");
    // Done stores every box, also clearing.
    rules.rule(2)->setChecked(false);
    rules.rule(0)->setChecked(true);
    // Done writes every box, so it turns the cleared No Shields rule off as well as turning Force
    // LockAll on.
    rules.doneButton()->click();
    EXPECT_TRUE(w.ruleForceLockAll);
    EXPECT_FALSE(w.ruleNoShields);
    EXPECT_TRUE(w.ruleFrontArmor);
}

// Each box of the rules dialog stores into its own rule and no other.
TEST_F(SettingsTest, EachRuleBoxStoresItsOwnRule) {
    // rules pairs each option with its box's object name and a pointer to its World member. A
    // fresh World per round means any field found true was set by that round's single box.
    for (size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(rules[i].option);
        World fresh;
        RulesDialog dialog(fresh);
        QCheckBox* box = dialog.findChild<QCheckBox*>(rules[i].box);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box, dialog.rule(i));
        box->setChecked(true);
        dialog.doneButton()->click();
        // Only field i may be true after box i alone was checked.
        for (size_t k = 0; k < rules.size(); ++k) EXPECT_EQ(fresh.*rules[k].field, k == i) << rules[k].option;
    }
}
