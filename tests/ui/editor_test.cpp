// The robot editor: colours for both languages, errors marked as the author
// types (through the real engines), breakpoints in the margin, saving in the
// file's own encoding, and reloading into the match, also when another
// editor changed the file.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/match.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/programs/program_check.h"
#include "scripting/programs/script_hosts.h"
#include "support/fakes.h"
#include "support/temp_folder.h"
#include "scripting/languages.h"
#include "ui/code_editor.h"
#include "ui/debugger_panel.h"
#include "ui/robot_editor.h"
#include "ui/robot_editors.h"
#include "ui/script_highlighter.h"
#include "support/slurp.h"

using namespace gorvik;
using namespace gorvik::test;
using Kind = ScriptHighlighter::Kind;

namespace {

using gorvik::test::slurp;
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The whole text replaced as typing would (setPlainText would not count
// as a change).
void retype(RobotEditor& e, const QString& text) {
    QTextCursor c(e.code()->document());
    c.select(QTextCursor::Document);
    c.insertText(text);
}

RobotEditor::Checker realChecker() {
    return checkProgram;
}

}  // namespace

TEST(Highlighter, KindsOfTextInBothLanguages) {
    struct Case {
        bool jscript;
        const char* text;  // the second line is the one looked at
        const char* at;    // the first character of this piece
        Kind kind;
    } cases[] = {
        {false, "\nDim x ' a note", "Dim", Kind::keyword},
        {false, "\nDim x ' a note", "x", Kind::plain},
        {false, "\nDim x ' a note", "note", Kind::comment},
        {false, "\ns = \"a\"\"b ' no\" & 10", "b ' no", Kind::string},  // a doubled quote stays inside
        {false, "\ns = \"a\"\"b ' no\" & 10", "10", Kind::number},
        {false, "\nREM all of it", "all", Kind::comment},
        {false, "\nremaining = 1", "remaining", Kind::plain},
        {false, "\nx = &HFF& + 1.5E3", "&HFF&", Kind::number},
        {false, "\nx = &HFF& + 1.5E3", "1.5E3", Kind::number},
        {false, "\nIF x THEN End If", "THEN", Kind::keyword},
        {false, "\nx = x2 + 1", "x2", Kind::plain},
        {true, "\nvar s = \"a\\\"b // no\"; // yes", "b // no", Kind::string},
        {true, "\nvar s = \"a\\\"b // no\"; // yes", "yes", Kind::comment},
        {true, "/* opened\nstill */ x = 0x1F", "still", Kind::comment},
        {true, "/* opened\nstill */ x = 0x1F", "0x1F", Kind::number},
        {true, "/* opened */\nx = 1", "x", Kind::plain},
        {true, "\nif (a) return typeof b", "return", Kind::keyword},
        {true, "\nvar Dim = 'x'", "Dim", Kind::plain},  // a VBScript word is a name here
        {true, "\nvar If = 2", "If", Kind::plain},       // keywords are in lower case
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        ScriptHighlighter h(&doc, c.jscript);
        doc.setPlainText(QString::fromLatin1(c.text));
        h.rehighlight();
        const QTextBlock line = doc.findBlockByNumber(1);
        const int column = static_cast<int>(line.text().indexOf(QString::fromLatin1(c.at)));
        ASSERT_GE(column, 0) << c.text;
        EXPECT_EQ(ScriptHighlighter::kindAt(line, column), c.kind) << c.text << " at " << c.at;
    }
}

struct EditorTest : ::testing::Test {
    TempFolder dir;
    std::string file(const std::string& name) const { return (dir.path / name).string(); }
};

TEST_F(EditorTest, TheFirstErrorIsMarkedOnItsLineAndGoesWhenFixed) {
    const std::string vb = file("bot.vbr");
    write(vb, "Sub Core\n  x = (1 +\nEnd Sub\n");
    RobotEditor e(realChecker());
    QString problem;
    ASSERT_TRUE(e.open(QString::fromStdString(vb), problem)) << problem.toStdString();
    EXPECT_EQ(e.language().name, "VBScript");
    // The editor's own text is coloured as it is opened.
    EXPECT_EQ(ScriptHighlighter::kindAt(e.code()->document()->firstBlock(), 0), Kind::keyword);
    EXPECT_EQ(e.code()->errorLine(), 2);
    EXPECT_TRUE(e.statusText()->text().startsWith("Line 2: ")) << e.statusText()->text().toStdString();

    // Typing waits for a pause before checking; the fix clears the mark.
    QTextCursor c(e.code()->document()->findBlockByNumber(1));
    c.movePosition(QTextCursor::EndOfBlock);
    e.code()->setTextCursor(c);
    QTest::keyClicks(e.code(), " 2)");
    EXPECT_EQ(e.code()->errorLine(), 2) << "checked only after a pause";
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.code()->errorLine() == 0; }, 3000));
    EXPECT_EQ(e.statusText()->text(), "No errors (VBScript)");
    EXPECT_TRUE(e.modified());
    EXPECT_TRUE(e.windowTitle().startsWith("*bot.vbr"));
    if (const char* shot = std::getenv("GORVIK_EDITOR_SHOT")) {
        e.resize(640, 360);
        e.code()->toggleBreakpoint(2);
        e.show();
        e.grab().save(shot);
    }
}

TEST_F(EditorTest, CheckingRunsNothingOfTheProgram) {
    // Were the top-level loops run, the check would end in a time-out error.
    for (const auto& [name, text] : {std::pair{"loop.vbr", "Do\nLoop\nSub Core\nEnd Sub\n"},
                                     {"loop.jsr", "for (;;) {}\nfunction Core() {}\n"}}) {
        write(file(name), text);
        RobotEditor e(realChecker());
        QString problem;
        ASSERT_TRUE(e.open(QString::fromStdString(file(name)), problem));
        EXPECT_EQ(e.code()->errorLine(), 0) << name;
        EXPECT_TRUE(e.statusText()->text().startsWith("No errors")) << e.statusText()->text().toStdString();
    }
    write(file("bad.jsr"), "function Core() {\n\n  var = 1;\n}\n");
    RobotEditor e(realChecker());
    QString problem;
    ASSERT_TRUE(e.open(QString::fromStdString(file("bad.jsr")), problem));
    EXPECT_EQ(e.language().name, "JScript");
    EXPECT_EQ(e.code()->errorLine(), 3);
}

TEST_F(EditorTest, FilesThatCannotBeOpenedSayWhy) {
    RobotEditor e(realChecker());
    QString problem;
    EXPECT_FALSE(e.open(QString::fromStdString(file("missing.vbr")), problem));
    EXPECT_TRUE(problem.contains("no such robot file")) << problem.toStdString();
    write(file("big.vbr"), std::string(1 << 21, '\''));
    EXPECT_FALSE(e.open(QString::fromStdString(file("big.vbr")), problem));
    EXPECT_TRUE(problem.contains("bigger than")) << problem.toStdString();
    std::filesystem::create_directory(file("folder.vbr"));
    EXPECT_FALSE(e.open(QString::fromStdString(file("folder.vbr")), problem));
}

TEST_F(EditorTest, SavingKeepsTheFilesEncoding) {
    struct Case {
        const char* name;
        std::string before;
        const char* typed;
        std::string after;
    } cases[] = {
        // Latin-1 stays Latin-1, UTF-8 stays UTF-8.
        {"latin.vbr", "' caf\xE9\n", "x", "' caf\xE9x\n"},
        {"utf8.vbr", "' caf\xC3\xA9\n", "x", "' caf\xC3\xA9x\n"},
        // A character Latin-1 does not have: the file becomes UTF-8, whole.
        {"grows.vbr", "' caf\xE9\n", "\xE2\x82\xAC", "' caf\xC3\xA9\xE2\x82\xAC\n"},
    };
    for (const Case& c : cases) {
        write(file(c.name), c.before);
        RobotEditor e(realChecker());
        QString problem;
        ASSERT_TRUE(e.open(QString::fromStdString(file(c.name)), problem));
        QTextCursor cur(e.code()->document()->findBlockByNumber(0));
        cur.movePosition(QTextCursor::EndOfBlock);
        cur.insertText(QString::fromUtf8(c.typed));
        QSignalSpy saved(&e, &RobotEditor::saved);
        ASSERT_TRUE(e.save(problem)) << problem.toStdString();
        EXPECT_EQ(slurp(file(c.name)), c.after) << c.name;
        EXPECT_FALSE(e.modified());
        EXPECT_EQ(saved.count(), 1);
    }
}

// Saving a text nobody changed writes the very bytes that were read; an
// edit keeps the file's line ends, byte-order mark, no-break spaces and
// line separators, changing only what was typed.
TEST_F(EditorTest, SavingKeepsTheFilesBytesLineEndsAndByteOrderMark) {
    struct Case {
        const char* name;
        std::string before;
        std::string afterTyping;  // "x" typed at the end of the first line
    } cases[] = {
        {"nbsp-latin.vbr", "' a\xA0" "b\n", "' a\xA0" "bx\n"},
        {"nbsp-utf8.vbr", "' a\xC2\xA0" "b\n", "' a\xC2\xA0" "bx\n"},
        {"crlf.vbr", "' one\r\n' two\r\n", "' onex\r\n' two\r\n"},
        {"bom.jsr", "\xEF\xBB\xBF// caf\xC3\xA9\nfunction Core() {}\n",
         "\xEF\xBB\xBF// caf\xC3\xA9x\nfunction Core() {}\n"},
        {"bom-crlf.jsr", "\xEF\xBB\xBF// a\r\nfunction Core() {}\r\n", "\xEF\xBB\xBF// ax\r\nfunction Core() {}\r\n"},
        {"separator.jsr", "var s = '\xE2\x80\xA8';\nfunction Core() {}\n", "var s = '\xE2\x80\xA8';x\nfunction Core() {}\n"},
        {"no-end.vbr", "' last line", "' last linex"},
        // Mixed and lone line ends: an unchanged file keeps them all.
        {"mixed.vbr", "' a\r\n' b\n' c\r' d\r\n", ""},
        {"latin-grows.vbr", "' caf\xE9\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(file(c.name), c.before);
        {
            RobotEditor e(realChecker());
            QString problem;
            ASSERT_TRUE(e.open(QString::fromStdString(file(c.name)), problem));
            ASSERT_TRUE(e.save(problem)) << problem.toStdString();
            EXPECT_EQ(slurp(file(c.name)), c.before) << "saved without an edit";
        }
        if (c.afterTyping.empty()) continue;
        RobotEditor e(realChecker());
        QString problem;
        ASSERT_TRUE(e.open(QString::fromStdString(file(c.name)), problem));
        QTextCursor cur(e.code()->document()->findBlockByNumber(0));
        cur.movePosition(QTextCursor::EndOfBlock);
        cur.insertText("x");
        ASSERT_TRUE(e.save(problem)) << problem.toStdString();
        EXPECT_EQ(slurp(file(c.name)), c.afterTyping);
        // Typed back out: the file is what it was.
        cur.deletePreviousChar();
        ASSERT_TRUE(e.save(problem));
        EXPECT_EQ(slurp(file(c.name)), c.before);
    }
    // A line separator inside a JScript string stays one: the program still compiles.
    RobotEditor e(realChecker());
    QString problem;
    ASSERT_TRUE(e.open(QString::fromStdString(file("separator.jsr")), problem));
    EXPECT_TRUE(e.statusText()->text().startsWith("No errors")) << e.statusText()->text().toStdString();
}

TEST_F(EditorTest, ASaveThatFailsKeepsTheTextAndSaysSo) {
    write(file("bot.vbr"), "' one\n");
    RobotEditor e(realChecker());
    QString problem;
    ASSERT_TRUE(e.open(QString::fromStdString(file("bot.vbr")), problem));
    e.code()->appendPlainText("' two");
    // The file's place is taken by a folder: the write cannot be committed.
    std::filesystem::remove(file("bot.vbr"));
    std::filesystem::create_directory(file("bot.vbr"));
    EXPECT_FALSE(e.save(problem));
    EXPECT_TRUE(problem.startsWith("Cannot write")) << problem.toStdString();
    EXPECT_TRUE(e.modified());
    EXPECT_TRUE(e.code()->toPlainText().contains("two"));
}

TEST_F(EditorTest, ClosingWithChangesAsksFirst) {
    struct Case {
        std::optional<bool> answer;
        bool closes;
        std::string file;
    } cases[] = {
        {std::nullopt, false, "' one\n"},
        {false, true, "' one\n"},
        {true, true, "' one\n' two"},
    };
    for (const Case& c : cases) {
        write(file("bot.vbr"), "' one\n");
        RobotEditor e(realChecker());
        QString problem;
        ASSERT_TRUE(e.open(QString::fromStdString(file("bot.vbr")), problem));
        int asked = 0;
        e.setSaveQuestion([&](const QString&) {
            ++asked;
            return c.answer;
        });
        e.show();
        e.close();  // nothing changed: no question
        EXPECT_EQ(asked, 0);
        e.show();
        QTextCursor cur(e.code()->document());
        cur.movePosition(QTextCursor::End);
        cur.insertText("' two");
        EXPECT_EQ(e.close(), c.closes);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(slurp(file("bot.vbr")), c.file);
    }
}

TEST_F(EditorTest, AClickInTheMarginTogglesABreakpoint) {
    write(file("bot.vbr"), "Sub Core\n  x = 1\nEnd Sub\n");
    RobotEditor e(realChecker());
    QString problem;
    ASSERT_TRUE(e.open(QString::fromStdString(file("bot.vbr")), problem));
    EXPECT_FALSE(e.code()->breakpointsByClick());
    e.code()->setBreakpointsByClick(true);
    e.resize(500, 300);
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    CodeEditor* code = e.code();
    QSignalSpy changed(code, &CodeEditor::breakpointsChanged);
    const QRect second = code->cursorRect(QTextCursor(code->document()->findBlockByNumber(1)));
    const QPoint at(3, second.center().y());
    EXPECT_EQ(code->lineAt(at.y()), 2);
    QTest::mouseClick(code->margin(), Qt::LeftButton, {}, at);
    EXPECT_EQ(code->breakpoints(), QSet<int>{2});
    QTest::mouseClick(code->margin(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(code->breakpoints().isEmpty());
    EXPECT_EQ(changed.count(), 2);
    code->toggleBreakpoint(99);  // past the end: nothing
    EXPECT_TRUE(code->breakpoints().isEmpty());
    // The editor itself leaves breakpoints to the debugger panel: the click
    // only says which line it was on.
    e.code()->setBreakpointsByClick(false);
    QSignalSpy clicked(code, &CodeEditor::marginClicked);
    QTest::mouseClick(code->margin(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(code->breakpoints().isEmpty());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().front().toInt(), 2);
}

struct EditorsTest : ::testing::Test {
    TempFolder dir;
    World w;
    TestPlatform platform;
    ScriptHosts hosts{platformEnv(w), 2000};
    std::vector<std::string> told;
    RobotEditors editors{w, nullptr, [this](const std::string& t) { told.push_back(t); }};
    std::string a = (dir.path / "a.vbr").string(), b = (dir.path / "b.jsr").string();

    void SetUp() override {
        w.platform = &platform;
        w.hosts = &hosts;
        w.folder = dir.path.string();
        write(a, "name = \"a1\"\nSub Core\nEnd Sub\n");
        write(b, "name = 'b1'; function Core() {}\n");
        ASSERT_TRUE(addRobotFromFile(w, a));
        ASSERT_TRUE(addRobotFromFile(w, b));
        ASSERT_TRUE(addRobotFromFile(w, a));
        editors.setSaveQuestion([](const QString&) { return std::optional<bool>(false); });
    }
};

TEST_F(EditorsTest, SaveAndReloadGivesEveryRobotOfTheFileTheNewProgram) {
    RobotEditor* e = editors.edit(QString::fromStdString(a));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(editors.edit(QString::fromStdString(a)), e) << "one editor per file";
    retype(*e, "name = \"a2\"\nSub Core\nEnd Sub\n");
    e->reloadAction()->trigger();
    EXPECT_EQ(slurp(a), "name = \"a2\"\nSub Core\nEnd Sub\n") << "saved first";
    EXPECT_EQ(w.robots[0]->name(), "a2.0");
    EXPECT_EQ(w.robots[2]->name(), "a2.2");
    EXPECT_EQ(w.robots[1]->name(), "b1.1");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "a.vbr is loaded again.");

    // In a game: the new program waits for the next one.
    w.inGame = true;
    w.gameRobots = 3;
    EXPECT_EQ(editors.reload(QString::fromStdString(b)), "b.jsr goes into the match at the next game.");
    EXPECT_EQ(w.robots[1]->name(), "b1.1");
    EXPECT_EQ(w.pendingReloads, std::vector<int>{1});
    EXPECT_EQ(editors.reload(QString::fromStdString((dir.path / "other.vbr").string())),
              "No robot of the match plays other.vbr.");
    delete e;
}

TEST_F(EditorsTest, AFileChangedByAnotherEditorIsOfferedOnceAndOurOwnSavesAreNot) {
    editors.watchRoster();
    EXPECT_EQ(editors.watched().size(), 2);
    QStringList offered;
    editors.setOffer([&](const QString& f) {
        offered << f;
        return true;
    });
    // Another editor writes the file (a new file renamed over the old one,
    // as many editors save).
    const std::string tmp = a + ".new";
    write(tmp, "name = \"outside\"\nSub Core\nEnd Sub\n");
    std::filesystem::rename(tmp, a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 5000));
    QTest::qWait(RobotEditors::settleMs + 200);
    EXPECT_EQ(offered.size(), 1);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "a.vbr is loaded again.");
    EXPECT_EQ(w.robots[0]->name(), "outside.0");
    EXPECT_EQ(w.robots[2]->name(), "outside.2");

    // Still watched after the rename; our own save is not offered.
    RobotEditor* e = editors.edit(QString::fromStdString(a));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code()->toPlainText().toStdString(), "name = \"outside\"\nSub Core\nEnd Sub\n");
    retype(*e, "name = \"mine\"\nSub Core\nEnd Sub\n");
    QString problem;
    ASSERT_TRUE(e->save(problem));
    QTest::qWait(RobotEditors::settleMs + 400);
    EXPECT_EQ(offered.size(), 1);
    // A second outside change is offered again.
    write(a, "name = \"again\"\nSub Core\nEnd Sub\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return offered.size() == 2; }, 5000));
    EXPECT_EQ(w.robots[0]->name(), "again.0");
    // The open editor had no changes of its own: it shows the new text.
    EXPECT_EQ(e->code()->toPlainText().toStdString(), "name = \"again\"\nSub Core\nEnd Sub\n");
}

namespace {

// A click on the number of `line` in the editor's margin.
void clickMargin(RobotEditor& e, int line) {
    CodeEditor* code = e.code();
    const QRect r = code->cursorRect(QTextCursor(code->document()->findBlockByNumber(line - 1)));
    const QPoint at(3, r.center().y());
    ASSERT_EQ(code->lineAt(at.y()), line);
    QTest::mouseClick(code->margin(), Qt::LeftButton, {}, at);
}

std::vector<int> breakpointsOf(World& w, int slot) { return w.robots[slot]->sc->debugger()->breakpoints(); }

}  // namespace

TEST_F(EditorsTest, TheMarginSetsTheRobotsBreakpointsAndThePanelAndTheEditorStayInStep) {
    const std::string c = (dir.path / "c.vbr").string();
    write(c, "x = 1\n\nSub Core\n  y = 2\nEnd Sub\n");
    ASSERT_TRUE(addRobotFromFile(w, c));  // slot 3
    ASSERT_TRUE(addRobotFromFile(w, c));  // slot 4
    RobotEditor* e = editors.edit(QString::fromStdString(c));
    ASSERT_NE(e, nullptr);
    e->resize(500, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    DebuggerPanel panel(w);
    editors.followPanel(&panel);
    panel.show();
    ASSERT_TRUE(panel.watch(3));

    // A line without a statement: on the next statement's line, in both robots of the file.
    clickMargin(*e, 2);
    EXPECT_EQ(breakpointsOf(w, 3), std::vector<int>{4});
    EXPECT_EQ(breakpointsOf(w, 4), std::vector<int>{4});
    EXPECT_TRUE(breakpointsOf(w, 0).empty()) << "another file's robot";
    EXPECT_EQ(e->code()->breakpoints(), QSet<int>{4});
    EXPECT_EQ(e->statusText()->text().toStdString(), "No statement on line 2: the breakpoint is on line 4.");
    EXPECT_EQ(panel.source()->breakpoints(), QSet<int>{4}) << "the panel shows it at once";

    // Set in the panel: shown in the editor.
    ASSERT_EQ(panel.toggleBreakpoint(1), 1);
    EXPECT_EQ(e->code()->breakpoints(), (QSet<int>{1, 4}));

    // A click on a line with a breakpoint clears it in every robot of the file.
    clickMargin(*e, 4);
    EXPECT_TRUE(breakpointsOf(w, 4).empty());
    EXPECT_EQ(breakpointsOf(w, 3), std::vector<int>{1});
    EXPECT_EQ(e->code()->breakpoints(), QSet<int>{1});
    EXPECT_EQ(panel.source()->breakpoints(), QSet<int>{1});
    EXPECT_EQ(e->statusText()->text().toStdString(), "Breakpoint on line 4 cleared.");

    // Cleared in the panel: gone from the editor.
    panel.toggleBreakpoint(1);
    EXPECT_TRUE(e->code()->breakpoints().isEmpty());

    // A file no robot of the match plays has no debugger to set them in.
    const std::string d = (dir.path / "d.vbr").string();
    write(d, "x = 1\n");
    RobotEditor* other = editors.edit(QString::fromStdString(d));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    clickMargin(*other, 1);
    EXPECT_TRUE(other->code()->breakpoints().isEmpty());
    EXPECT_EQ(other->statusText()->text().toStdString(),
              "No robot of the match plays d.vbr with a debugger: load it to set breakpoints.");
    panel.close();
}

TEST_F(EditorsTest, AnEditorOpensWithTheBreakpointsAlreadySetAndShowLineGoesThere) {
    w.robots[2]->sc->debugger()->setBreakpoint(1);
    RobotEditor* e = editors.showLine(QString::fromStdString(a), 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code()->breakpoints(), QSet<int>{1});
    EXPECT_EQ(e->code()->textCursor().blockNumber(), 1);
    editors.showLine(QString::fromStdString(a), 99);  // past the end: the last line
    EXPECT_EQ(e->code()->textCursor().blockNumber(), e->code()->document()->blockCount() - 1);
}

// "New robot": a robot that compiles and plays, in the folder asked for, in
// either language; names that are not plain file names and files that exist
// are refused.
TEST_F(EditorsTest, ANewRobotIsWrittenWhereTheRobotsAreAndPlays) {
    const QString folder = QString::fromStdString((dir.path / "robots").string());
    for (bool jscript : {false, true}) {
        SCOPED_TRACE(jscript);
        const QString name = jscript ? "Newjs" : "Newvb";
        QString problem;
        const QString file = RobotEditors::createRobot(folder, name, jscript, problem);
        ASSERT_FALSE(file.isEmpty()) << problem.toStdString();
        EXPECT_EQ(file, folder + "/" + name + (jscript ? ".jsr" : ".vbr"));
        const std::string text = slurp(file.toStdString());
        EXPECT_FALSE(checkProgram(text, *languageOfExtension(jscript ? "jsr" : "vbr")).any()) << text;
        EXPECT_TRUE(RobotEditors::createRobot(folder, name, jscript, problem).isEmpty()) << "exists already";
        EXPECT_TRUE(problem.contains("exists already"));
        EXPECT_EQ(slurp(file.toStdString()), text);
        // Two of them fight a game to its end, firing.
        w.robotCount = 0;
        ASSERT_TRUE(addRobotFromFile(w, file.toStdString()));
        ASSERT_TRUE(addRobotFromFile(w, file.toStdString()));
        w.gameCount = 1;
        w.animDelay = -1;
        bool fired = false;
        startMatch(w);
        fired = std::any_of(platform.log.begin(), platform.log.end(),
                            [&](const std::string& l) { return l.find(" won this game.") != std::string::npos; });
        EXPECT_TRUE(fired) << "the game ended with a winner";
        EXPECT_EQ(w.robots[0]->name(), name.toStdString() + ".0");
        platform.log.clear();
    }
    std::filesystem::create_symlink(dir.path / "elsewhere.vbr", dir.path / "robots" / "Linked.vbr");
    for (const char* bad : {"", "../up", "a b", "dot.vbr", "/abs", "Linked", "\xC3\xA9t\xC3\xA9"}) {
        QString problem;
        EXPECT_TRUE(RobotEditors::createRobot(folder, QString::fromUtf8(bad), false, problem).isEmpty()) << bad;
        EXPECT_FALSE(problem.isEmpty()) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "elsewhere.vbr"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "up.vbr"));
}
