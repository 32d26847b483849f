// "Load robots": adding copies to a team, deleting entries with their teams,
// the remote placeholder, loading and cancelling.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "ui/load_dialog.h"
#include "window_fixture.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// Fixture that works the form's own "Load robots" dialog through its widgets, with a scripted file
// chooser; entries and teams are read back from the list and from the world's team table.
struct LoadTest : WindowTest {
    // Bound once to the dialog the form keeps, so list and text-box contents last for the whole
    // test, as they do between showings.
    LoadDialog& dlg = *form->loadDialog();

    // "Add robot" choosing `path` (none: cancelled).
    void addRobot(std::optional<std::string> path, const char* copies = nullptr, const char* team = nullptr) {
        // Only given values are typed; otherwise the boxes keep what they had, "1" and "-1" when
        // fresh.
        if (copies) dlg.copiesText()->setText(copies);
        if (team) dlg.teamText()->setText(team);
        // One queued chooser answer for the click below; std::nullopt plays a cancelled chooser.
        chooser.replies = {std::move(path)};
        dlg.addButton()->click();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        // Paths come from entryPath, not the item text, which also carries a suffix such as "
        // (team 2)".
        for (int i = 0; i < dlg.list()->count(); ++i) out.push_back(dlg.entryPath(i));
        return out;
    }
    std::vector<int32_t> teams() const {
        // The first count() slots of w.teamOf line up with the list rows, so row i's team is read
        // at index i.
        return std::vector<int32_t>(w.teamOf.begin(), w.teamOf.begin() + dlg.list()->count());
    }
    void pressDelete() { QTest::keyClick(dlg.list(), Qt::Key_Delete); }
    std::string robotFile(const std::string& name) {
        const std::string path = dir.file(name);
        // A robot with an empty Core routine and CRLF line ends; the load test expects this exact
        // text as the host's code.
        std::ofstream(path) << "Sub Core()\r\nEnd Sub\r\n";
        return path;
    }
};

}  // namespace

TEST_F(LoadTest, ControlsAndDefaults) {
    EXPECT_EQ(dlg.windowTitle(), "Load robots");
    EXPECT_EQ(dlg.addButton()->text(), "Add robot");
    EXPECT_EQ(dlg.copiesText()->text(), "1");
    EXPECT_EQ(dlg.teamText()->text(), "-1");
    EXPECT_EQ(dlg.loadButton()->text(), "Load into new match");
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    // Found by object name, so these names must not change.
    for (const char* n : {"List1", "Command1", "Text1", "Label1", "Text2", "Command2", "Command3"})
        EXPECT_NE(dlg.findChild<QWidget*>(n), nullptr) << n;
}

TEST_F(LoadTest, AddRobotAsksForARobotFileAndAddsOneEntryForNoTeam) {
    dialogs.dialogFileName = "/left/over.rec";
    addRobot("/bots/a.vbr");
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].title, "Choose robot to load");
    EXPECT_EQ(chooser.requests[0].initialName, "");  // the dialog opens empty
    // The explicit length 7 keeps the NUL after "Robots" that ends the filter's first part; a
    // plain literal would stop before it.
    EXPECT_EQ(chooser.requests[0].filter.substr(0, 7), std::string("Robots\0", 7));
    EXPECT_EQ(entries(), (std::vector<std::string>{"/bots/a.vbr"}));
    EXPECT_EQ(teams(), (std::vector<int32_t>{-1}));
    addRobot(std::nullopt);  // cancelled: nothing
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(LoadTest, CopiesAndTeamsFromTheTextBoxes) {
    struct Case {
        const char *copies, *team;
        size_t added;
        int32_t teamOf;
    };
    // Copies look rounded half to even: "2.5" adds 2, "3.5" adds 4; zero, negative or non-numeric
    // copies add none. A non-numeric team becomes 0 and "4.5" becomes 4.
    const Case cases[] = {{"3", "2", 3, 2},   {"2.5", "1", 2, 1}, {"3.5", "1", 4, 1}, {"0", "1", 0, 1},
                          {"-2", "1", 0, 1},  {"abc", "1", 0, 1}, {"1", "abc", 1, 0}, {"1", "4.5", 1, 4}};
    for (const Case& c : cases) {
        // Cleared per case, so entries() and teams() see only this case's rows.
        dlg.clearList();
        addRobot("/bots/x.jsr", c.copies, c.team);
        ASSERT_EQ(entries().size(), c.added) << c.copies;
        for (int32_t t : teams()) EXPECT_EQ(t, c.teamOf) << c.copies << " " << c.team;
    }
}

TEST_F(LoadTest, DeletingAnEntryMovesTheTeamsOfTheOnesAfterIt) {
    addRobot("/A.vbr", "1", "1");
    addRobot("/B.vbr", "1", "2");
    addRobot("/C.vbr", "1", "3");
    // Removing B at row 1 shifts C and its team 3 down to row 1.
    dlg.list()->setCurrentRow(1);
    pressDelete();
    EXPECT_EQ(entries(), (std::vector<std::string>{"/A.vbr", "/C.vbr"}));
    EXPECT_EQ(teams(), (std::vector<int32_t>{1, 3}));
    // The current row stays at the deleted index while a row remains there.
    EXPECT_EQ(dlg.list()->currentRow(), 1);  // the entry now at that place
    pressDelete();                           // the last: the new last is selected
    EXPECT_EQ(entries(), (std::vector<std::string>{"/A.vbr"}));
    EXPECT_EQ(dlg.list()->currentRow(), 0);
    EXPECT_TRUE(dlg.list()->item(0)->isSelected());
    pressDelete();  // the only one: nothing left to select
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(dlg.list()->selectedItems().isEmpty());
}

TEST_F(LoadTest, DeleteWithNothingSelectedChangesNothing) {
    addRobot("/A.vbr", "2", "5");
    dlg.list()->clearSelection();
    // Both the selection and the current row are cleared, so neither names a row for Delete.
    dlg.list()->setCurrentRow(-1);
    pressDelete();
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_EQ(teams(), (std::vector<int32_t>{5, 5}));
}

TEST_F(LoadTest, RemotePlaceholderAtAFixedClock) {
    // Expected id 36EE80 is 3 600 000 in hex, that is 36000 × 100.
    form->setClock([] { return 36000.0; });  // 10:00:00.00
    // A laid-out, sized dialog puts the point (1, 1) inside its own area for the click.
    dlg.layout()->activate();
    dlg.resize(dlg.sizeHint());
    // A stale team in slot 0 shows the placeholder entry writes no team.
    w.teamOf[0] = 7;  // left from an earlier addition
    QTest::mouseClick(&dlg, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, QPoint(1, 1));
    EXPECT_EQ(entries(), (std::vector<std::string>{"REMOTE: 36EE80"}));
    EXPECT_EQ(QApplication::clipboard()->text(), "36EE80");
    EXPECT_EQ(w.teamOf[0], 7);  // it sets no team
    // Without all three keys, or with the left button, nothing happens.
    QTest::mouseClick(&dlg, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(1, 1));
    // Left button with all three keys: still nothing.
    QTest::mouseClick(&dlg, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, QPoint(1, 1));
    EXPECT_EQ(entries().size(), 1u);
}

// Old1 to Old3 must vanish: the new roster is a once (team 2), then b twice (no team), three
// robots.
TEST_F(LoadTest, LoadIntoNewMatchReplacesTheRosterInListOrder) {
    add("Old1");
    add("Old2");
    add("Old3");
    const std::string a = robotFile("a.vbr"), b = robotFile("b.vbr");
    addRobot(a, "1", "2");
    addRobot(b, "2", "-1");
    dlg.loadButton()->click();
    // 1 copy of a plus 2 of b.
    EXPECT_EQ(w.robotCount, 3);
    // Host 0 holds a, the first list row, read from the file written by robotFile.
    EXPECT_EQ(host(0).code, "Sub Core()\r\nEnd Sub\r\n");
    EXPECT_EQ(w.teamOf[0], 2);
    EXPECT_EQ(w.teamOf[1], -1);
    EXPECT_EQ(w.teamOf[2], -1);
    // Loading accepts the dialog; cancelling rejects it and leaves the roster.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(LoadTest, CancelLeavesTheEarlierRoster) {
    add("Kept");
    addRobot(robotFile("a.vbr"));
    dlg.cancelButton()->click();
    EXPECT_EQ(w.robotCount, 1);
    EXPECT_EQ(robot(0).name(), "Kept.0");
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(LoadTest, AnEmptyListLoadsAnEmptyRoster) {
    add("Gone");
    dlg.loadButton()->click();
    EXPECT_EQ(w.robotCount, 0);
    // The empty roster makes start refuse with its usual message.
    form->startButton()->click();
    EXPECT_EQ(boxes.back().text, "You must first load robots into the match");
}

TEST_F(LoadTest, TheListStopsAtTheRostersSize) {
    // Fits: 100 rows.
    addRobot("/many.vbr", "100", "1");
    EXPECT_EQ(entries().size(), 100u);
    // Only the rows up to tableSize are kept, with one message; the last kept row still gets team
    // 9.
    addRobot("/more.vbr", "5", "9");
    EXPECT_EQ(entries().size(), static_cast<size_t>(tableSize));
    EXPECT_EQ(w.teamOf[tableSize - 1], 9);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "A match holds at most 101 robots; no more can be added.");
}

TEST_F(LoadTest, TextBoxesKeepTheirValuesBetweenShowings) {
    dlg.copiesText()->setText("3");
    dlg.teamText()->setText("4");
    addRobot("/x.vbr");
    // The form's load button opens the dialog modally and blocks, so the cancel click is queued to
    // run inside that modal loop.
    soon([&] { openModal<LoadDialog>()->cancelButton()->click(); });
    form->loadButton()->click();
    EXPECT_EQ(dlg.copiesText()->text(), "3");
    EXPECT_EQ(dlg.teamText()->text(), "4");
    // The three copies of /x.vbr added before the showing are still listed.
    EXPECT_EQ(entries().size(), 3u);  // the last list stays for the next match
}

TEST_F(LoadTest, EachEntryShowsItsTeam) {
    addRobot("/bots/a.vbr", "1", "2");
    addRobot("/bots/b.vbr", "1", "-1");
    addRobot("/bots/c.vbr", "1", "0");
    ASSERT_EQ(dlg.list()->count(), 3);
    EXPECT_EQ(dlg.list()->item(0)->text(), "/bots/a.vbr   (team 2)");
    EXPECT_EQ(dlg.list()->item(1)->text(), "/bots/b.vbr   (no team)");
    EXPECT_EQ(dlg.list()->item(2)->text(), "/bots/c.vbr   (team 0)");  // 0 is a real team
    EXPECT_EQ(dlg.entryTeam(0), 2);
    EXPECT_EQ(dlg.entryTeam(1), -1);
}

TEST_F(LoadTest, SeveralFilesAtOnceEachGetTheCopiesAndTheTeam) {
    // The chooser hands back several paths separated by NUL.
    addRobot(std::string("/x/a.vbr\0/x/b.jsr", 17), "2", "3");
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_TRUE(chooser.requests[0].many);
    EXPECT_EQ(entries(), (std::vector<std::string>{"/x/a.vbr", "/x/a.vbr", "/x/b.jsr", "/x/b.jsr"}));
    EXPECT_EQ(teams(), (std::vector<int32_t>{3, 3, 3, 3}));
}

TEST_F(LoadTest, TheFileDialogStartsWhereTheLastRobotCameFrom) {
    // The first request opens in the program folder; later ones open in the folder of the last
    // file chosen.
    dialogs.useProgramFolder(w.folder);
    addRobot("/far/away/a.vbr");
    addRobot("/near/b.vbr");
    ASSERT_EQ(chooser.requests.size(), 2u);
    EXPECT_EQ(chooser.requests[0].folder, std::optional<std::string>(w.folder));
    EXPECT_EQ(chooser.requests[1].folder, std::optional<std::string>("/far/away"));
    // A cancelled choice still makes a request, opening in "/near" from b.vbr.
    addRobot(std::nullopt);
    EXPECT_EQ(chooser.requests[2].folder, std::optional<std::string>("/near"));
}

TEST_F(LoadTest, ClearEmptiesTheList) {
    addRobot("/A.vbr", "3", "1");
    // Clear removes every row, and the next addition starts again at row 0.
    dlg.clearButton()->click();
    EXPECT_TRUE(entries().empty());
    addRobot("/B.vbr", "1", "-1");
    EXPECT_EQ(entries(), (std::vector<std::string>{"/B.vbr"}));
    EXPECT_EQ(teams(), (std::vector<int32_t>{-1}));
}

TEST_F(LoadTest, LoadingUsesTheTeamsTheListShowsEvenAfterTheyWereReset) {
    const std::string a = robotFile("a.vbr"), b = robotFile("b.vbr");
    addRobot(a, "1", "4");
    addRobot(b, "1", "5");
    // Zeroing the world's teams shows that loading takes each row's team from the dialog itself,
    // not from w.teamOf.
    w.teamOf.fill(0);  // a match in between changed them
    dlg.loadButton()->click();
    ASSERT_EQ(w.robotCount, 2);
    EXPECT_EQ(w.teamOf[0], 4);
    EXPECT_EQ(w.teamOf[1], 5);
}
