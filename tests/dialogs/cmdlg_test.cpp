// The file dialog module: filters, the shared name slot, cancelling,
// trimming, and how a request reaches the real QFileDialog.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QFileDialog>
#include <QWidget>

#include "dialogs/cmdlg.h"

using namespace gorvik;

namespace {

// The filter is made of description|patterns pairs, four of them, with patterns separated by
// semicolons.
const std::string robotFilter =
    "Robots|*.vbr;*.jsr;*.rba|Scripts|*.vbs;*.js|Text files (*.txt)|*.txt|All files (*.*)|*.*";

// Answers each dialog with the next scripted reply; an empty optional cancels.
struct ScriptedChooser : FileChooser {
    // Replies are used from the front, one for each dialog, and every request is recorded for
    // inspection.
    std::vector<std::optional<std::string>> replies;
    std::vector<FileRequest> requests;
    bool choose(const FileRequest& request, std::string& chosen) override {
        requests.push_back(request);
        std::optional<std::string> reply;
        if (!replies.empty()) {
            reply = replies.front();
            replies.erase(replies.begin());
        }
        // A cancel, whether an empty optional or no replies left, returns false and leaves chosen
        // untouched.
        if (!reply) return false;
        chosen = *reply;
        return true;
    }
};

struct Dialogs : ::testing::Test {
    ScriptedChooser chooser;
    Cmdlg dlg{&chooser};
};

}  // namespace

// Each bar becomes a NUL and two NULs are appended: "A|*.a" is 5 bytes and comes out as 7.
TEST(DialogFilter, BarsBecomeNulsAndTheListEndsWithTwo) {
    Cmdlg dlg;
    dlg.setFilter("A|*.a");
    EXPECT_EQ(dlg.dialogFilter, std::string("A\0*.a\0\0", 7));
    dlg.setFilter(robotFilter);
    EXPECT_EQ(dlg.dialogFilter.size(), robotFilter.size() + 2);
    EXPECT_EQ(dlg.dialogFilter.substr(0, 7), std::string("Robots\0", 7));
}

// Each pair becomes one Qt name filter. Semicolons become blanks and *.* becomes *, while a
// description that already has patterns in parentheses is kept as written.
TEST(DialogFilter, QtFiltersNameEachChoiceWithItsPatterns) {
    Cmdlg dlg;
    dlg.setFilter(robotFilter);
    EXPECT_EQ(qtNameFilters(dlg.dialogFilter),
              (QStringList{"Robots (*.vbr *.jsr *.rba)", "Scripts (*.vbs *.js)", "Text files (*.txt)",
                           "All files (*)"}));
    dlg.setFilter("Match recordings (*.rec)|*.rec|All files (*.*)|*.*");
    EXPECT_EQ(qtNameFilters(dlg.dialogFilter), (QStringList{"Match recordings (*.rec)", "All files (*)"}));
    // A description without patterns is dropped; an empty filter gives none.
    EXPECT_EQ(qtNameFilters(std::string("Odd\0\0", 5)), QStringList{});
    EXPECT_EQ(qtNameFilters(""), QStringList{});
}

// A robot dialog is an Open request with a fixed title, the current filter and the program folder.
// Its initial name is the empty stored name.
TEST_F(Dialogs, RobotDialogAsksForAnExistingFileInTheProgramFolder) {
    dlg.setFilter(robotFilter);
    dlg.useProgramFolder("/home/op/.local/share/gorvik");
    dlg.dialogFileName = "";
    chooser.replies = {std::string("/home/op/bots/spinner.vbr")};
    dlg.chooseRobotFile();
    ASSERT_EQ(chooser.requests.size(), 1u);
    const FileRequest& r = chooser.requests[0];
    EXPECT_EQ(r.kind, FileRequest::Kind::Open);
    EXPECT_EQ(r.title, "Choose robot to load");
    EXPECT_EQ(r.filter, dlg.dialogFilter);
    EXPECT_EQ(r.folder, std::optional<std::string>("/home/op/.local/share/gorvik"));
    EXPECT_EQ(r.initialName, "");
    EXPECT_EQ(dlg.dialogFileName, "/home/op/bots/spinner.vbr");
}

// The name chosen in the first dialog becomes the second dialog's initial name, and a cancel keeps
// it.
TEST_F(Dialogs, TheLastResultIsTheNextDialogsInitialName) {
    chooser.replies = {std::string("/a/first.vbr"), std::nullopt};
    dlg.chooseRobotFile();
    dlg.chooseSaveFile("Record match to file");
    ASSERT_EQ(chooser.requests.size(), 2u);
    EXPECT_EQ(chooser.requests[1].kind, FileRequest::Kind::Save);
    EXPECT_EQ(chooser.requests[1].title, "Record match to file");
    EXPECT_EQ(chooser.requests[1].initialName, "/a/first.vbr");
    EXPECT_FALSE(chooser.requests[1].folder.has_value());  // never set: the dialog's own choice
    // Cancelled: the name stays what it was.
    EXPECT_EQ(dlg.dialogFileName, "/a/first.vbr");
}

// The request gets the untrimmed name, but a cancel still stores the name trimmed of outer blanks.
TEST_F(Dialogs, CancelKeepsTheNameTrimmed) {
    dlg.dialogFileName = "  old name.rec  ";
    chooser.replies = {std::nullopt};
    dlg.chooseOpenFile("Choose recording to playback");
    EXPECT_EQ(chooser.requests[0].initialName, "  old name.rec  ");
    EXPECT_EQ(dlg.dialogFileName, "old name.rec");
    // A caller that clears the name first reads a cancel as nothing chosen.
    dlg.dialogFileName = "";
    chooser.replies = {std::nullopt};
    dlg.chooseRobotFile();
    EXPECT_EQ(dlg.dialogFileName, "");
}

// The same dialog object serves every case, so each reply must replace the whole earlier name.
TEST_F(Dialogs, ChosenPathsComeBackWholeAndExact) {
    struct Case {
        std::string chosen, expected;
    };
    const std::vector<Case> cases = {
        {"/home/op/my robots/a b.vbr", "/home/op/my robots/a b.vbr"},  // inner blanks stay
        {"  /tmp/x.vbr ", "/tmp/x.vbr"},                                // outer blanks go
        {"/a/very/long/path/to/a/robot.vbr", "/a/very/long/path/to/a/robot.vbr"},
        {"/b.vbr", "/b.vbr"},  // shorter after longer: nothing of the old name is left
        {"/tmp/" + std::string(300, 'x') + ".vbr", "/tmp/" + std::string(300, 'x') + ".vbr"},
    };
    for (const Case& c : cases) {
        chooser.replies = {c.chosen};
        dlg.chooseRobotFile();
        EXPECT_EQ(dlg.dialogFileName, c.expected) << c.chosen;
    }
}

// A path of maxPathLength + 1 bytes is refused and the old name stays. One of exactly
// maxPathLength bytes ("/" plus maxPathLength - 1) is taken whole.
TEST_F(Dialogs, APathTooLongToHandBackIsNeverCutShort) {
    dlg.dialogFileName = "/kept.rec";
    chooser.replies = {"/" + std::string(Cmdlg::maxPathLength, 'y')};
    dlg.chooseSaveFile("Record match to file");
    EXPECT_EQ(dlg.dialogFileName, "/kept.rec");
    const std::string longest = "/" + std::string(Cmdlg::maxPathLength - 1, 'z');
    chooser.replies = {longest};
    dlg.chooseSaveFile("Record match to file");
    EXPECT_EQ(dlg.dialogFileName, longest);
}

// The owner stays null until setOwner is called, and then it goes into each request.
TEST_F(Dialogs, TheOwnerIsTheOneSetOrNone) {
    QWidget owner;
    chooser.replies = {std::nullopt, std::nullopt};
    dlg.chooseRobotFile();
    EXPECT_EQ(chooser.requests[0].owner, nullptr);  // the active window at the call
    dlg.setOwner(&owner);
    dlg.chooseOpenFile("Choose recording to playback");
    EXPECT_EQ(chooser.requests[1].owner, &owner);
}

// An Open request gives an accept-open dialog for an existing file, with the robot filter's four
// name filters. Canonical paths are compared because the temporary folder may be reached through a
// symlink.
TEST(QtDialog, OpenRequestBuildsAnExistingFileDialog) {
    Cmdlg dlg;
    dlg.setFilter(robotFilter);
    FileRequest r;
    r.kind = FileRequest::Kind::Open;
    r.title = "Choose robot to load";
    r.filter = dlg.dialogFilter;
    r.folder = QDir::tempPath().toStdString();
    std::unique_ptr<QFileDialog> d(makeFileDialog(r, nullptr));
    EXPECT_EQ(d->windowTitle(), "Choose robot to load");
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(d->nameFilters().size(), 4);
    EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
}

// A Save request allows any file name. The initial name is preselected, so the first selected file
// ends in it.
TEST(QtDialog, SaveRequestAllowsANewFileAndShowsTheInitialName) {
    FileRequest r;
    r.kind = FileRequest::Kind::Save;
    r.title = "Record match to file";
    r.folder = QDir::tempPath().toStdString();
    r.initialName = "untitled.rec";
    std::unique_ptr<QFileDialog> d(makeFileDialog(r, nullptr));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d->fileMode(), QFileDialog::AnyFile);
    ASSERT_FALSE(d->selectedFiles().isEmpty());
    EXPECT_TRUE(d->selectedFiles().first().endsWith("/untitled.rec"));
}
