// gorvik_shots OUT-FOLDER [SUFFIX]: takes the README's pictures on a real X
// server (tools/screenshots.sh runs it under Xvfb): the main window in the
// middle of a match of the sample robots, the results window, each dialog,
// the charts, the robot editor and the debugger stopped at a breakpoint, each grabbed
// from the screen into OUT-FOLDER/NAME[SUFFIX].png.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/cmdlg.h"
#include "engine/match.h"
#include "engine/world.h"
#include "scripting/programs/script_hosts.h"
#include "scripting/programs/program_check.h"
#include "ui/code_editor.h"
#include "ui/debugger_panel.h"
#include "ui/load_dialog.h"
#include "ui/main_form.h"
#include "ui/results_window.h"
#include "ui/robot_charts.h"
#include "ui/robot_editor.h"
#include "ui/settings_dialog.h"
#include "viewer/chart_view.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

// Set once from argv in main; shoot builds every output path from them, and any failure turns the
// exit status into 1.
QString outFolder, suffix;
bool failed = false;

// Runs pending events a fixed twenty times, so shows, moves and resizes are laid out and painted
// before a grab.
void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// Shows and raises the widget, then keeps processing events for 200 ms so painting can finish.
// Next it grabs the screen under its frame geometry, title bar included. With outFolder "out",
// name "config" and suffix "-b", the path is "out/config-b.png". A failed save is reported and
// marked but does not stop the run.
void shoot(QWidget* w, const char* name) {
    w->show();
    w->raise();
    settle();
    QTimer::singleShot(150, [] {});
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200) QCoreApplication::processEvents();
    const QRect r = w->frameGeometry();
    // This reads the screen area rather than the widget, so anything lying over that area ends up
    // in the picture; that is why the widget is raised and other windows are hidden after their
    // shot.
    const QPixmap shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    const QString path = outFolder + "/" + name + suffix + ".png";
    if (!shot.save(path)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        failed = true;
    } else {
        std::printf("saved %s\n", qPrintable(path));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Line-buffered so each "saved" line comes out at once, even when stdout is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Without an output folder: usage and status 2, before any window opens.
    if (argc < 2) {
        std::fprintf(stderr, "usage: gorvik_shots OUT-FOLDER [SUFFIX]\n");
        return 2;
    }
    outFolder = argv[1];
    suffix = argc > 2 ? argv[2] : "";
    // mkpath creates nested folders and succeeds on one that already exists.
    QDir().mkpath(outFolder);

    const std::string samples = std::string(GORVIK_SOURCE_DIR) + "/robots";
    std::vector<std::string> files;
    // Only .vbr and .jsr files; sorting fixes the slot order and the load list from run to run.
    for (const auto& e : fs::directory_iterator(samples))
        if (e.path().extension() == ".vbr" || e.path().extension() == ".jsr") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());

    // A folder of its own: no window size kept from before, nothing left behind.
    QTemporaryDir folder;
    World w;
    w.folder = folder.path().toStdString();
    // Ten games, so the poll below can wait for the second one.
    w.gameCount = 10;
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    Cmdlg dialogs;
    MainForm form(w, dialogs, nullptr);
    // Messages are dropped, so no modal box can block the unattended run.
    form.setMessageHandler([](const std::string&, const std::string&) {});
    // A constant clock, so clock-derived content cannot change between runs.
    form.setClock([] { return 45296.0; });
    form.applySettingsToSurface();
    for (const auto& f : files) {
        // Each robot is marked -1, no team, at the slot it is about to take.
        w.teamOf[w.robotCount] = -1;
        addRobotFromFile(w, f);
    }
    form.move(0, 0);
    form.show();
    settle();

    // Mid-match: the pictures are taken from inside the running match, a
    // few hundred turns into its second game.
    enum class Stage { match, debugging, done } stage = Stage::match;
    QElapsedTimer debugSince;
    QTimer poll;
    poll.start(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Fires once the match is in its second game (gamesLeft 9 of 10) and at turn 300 or later;
        // the stage test makes later ticks do nothing.
        if (stage != Stage::match || w.gamesLeft != w.gameCount - 1 || w.turnCounter < 300) return;
        poll.stop();
        w.trackedRobot = 1;
        settle();
        shoot(&form, "window");
        shoot(form.results(), "results");
        // Hidden so it cannot show in the later screen grabs.
        form.results()->hide();
        {
            // The charts of the game so far, beside the window.
            ChartsPanel* charts = form.charts()->panel();
            charts->resize(640, 620);
            charts->move(form.frameGeometry().topRight() + QPoint(10, 0));
            form.charts()->show();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 300) QCoreApplication::processEvents();  // the throttled repaint
            shoot(charts, "charts");
            charts->hide();
        }
        {
            // Built on the stack, so both dialogs are gone at the end of the block; RulesDialog is
            // placed 10 pixels right of the settings dialog.
            SettingsDialog config(w, dialogs, &form.surface(), {}, &form);
            config.move(form.frameGeometry().topRight() + QPoint(10, 0));
            shoot(&config, "config");
            RulesDialog rules(w, &config);
            rules.move(config.frameGeometry().topRight() + QPoint(10, 0));
            shoot(&rules, "rules");
        }
        {
            LoadDialog& load = *form.loadDialog();
            // At most four entries: the first two get 1, the third and fourth their index, 2 and
            // 3.
            for (size_t i = 0; i < 4 && i < files.size(); ++i)
                load.list()->addItem(
                    LoadDialog::entryText(QString::fromStdString(files[i]), i < 2 ? 1 : static_cast<int32_t>(i)));
            load.move(form.frameGeometry().topRight() + QPoint(10, 0));
            shoot(&load, "load");
            load.hide();
        }
        {
            QMessageBox about(QMessageBox::NoIcon, "About", QString::fromStdString(MainForm::aboutText()).trimmed(),
                              QMessageBox::Ok, &form);
            about.move(form.frameGeometry().topRight() + QPoint(10, 0));
            shoot(&about, "about");
        }
        {
            // The editor, with a mistake typed into a robot's program.
            const auto sniper = std::find_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with("sniper.vbr"); });
            RobotEditor editor(checkProgram, &form);
            QString problem;
            // Without a sniper file, or when it cannot be opened, the editor picture is skipped
            // and nothing is marked as failed.
            if (sniper != files.end() && editor.open(QString::fromStdString(*sniper), problem)) {
                // Block 52 counts from zero; " +" goes at its end, checkNow reports it, and the
                // cursor then goes back to the block's start and is centred.
                QTextCursor c(editor.code()->document()->findBlockByNumber(52));
                c.movePosition(QTextCursor::EndOfBlock);
                c.insertText(" +");
                editor.checkNow();
                c.movePosition(QTextCursor::StartOfBlock);
                editor.code()->setTextCursor(c);
                editor.resize(760, 560);
                editor.move(80, 60);
                editor.show();
                editor.code()->centerCursor();
                shoot(&editor, "editor");
                editor.setSaveQuestion([](const QString&) { return std::optional<bool>(false); });  // the mistake is not kept
                editor.close();
            }
        }
        // The debugger: a breakpoint in the sniper's Core; the picture is
        // taken when it stops there, and the match then goes on.
        if (const auto sniper = std::find_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with("sniper.vbr"); });
            sniper != files.end()) {
            DebuggerPanel* panel = form.debuggerPanel();
            panel->move(80, 60);
            panel->show();
            // The slot is the file's index in the sorted list, the order in which the files were
            // added.
            const int slot = static_cast<int>(sniper - files.begin());
            // If watching fails or the breakpoint does not land where asked, stage becomes done,
            // so the stops timer ends the match.
            if (!panel->watch(slot) || panel->toggleBreakpoint(52) != 52) {
                std::fprintf(stderr, "the debugger cannot watch robot %d\n", slot);
                failed = true;
                stage = Stage::done;
                return;
            }
            // The poll timer has already stopped; from here the stops timer takes over.
            stage = Stage::debugging;
            debugSince.start();
            return;
        }
        stage = Stage::done;
    });
    QTimer stops;
    stops.start(10);
    // Every 10 ms: in the debugging stage it grabs the panel once it is stopped, clears the
    // breakpoint with a second toggle and goes on, giving up after 60 s; once done, it ends the
    // match and closes the window.
    QObject::connect(&stops, &QTimer::timeout, [&] {
        if (stage == Stage::debugging && form.debuggerPanel()->isStopped()) {
            DebuggerPanel* panel = form.debuggerPanel();
            settle();
            shoot(panel, "debugger");
            panel->toggleBreakpoint(52);
            stage = Stage::done;
            panel->close();  // the robot runs on
            return;
        }
        if (stage == Stage::debugging && debugSince.elapsed() > 60000) {
            std::fprintf(stderr, "the robot never stopped at its breakpoint\n");
            failed = true;
            stage = Stage::done;
        }
        if (stage != Stage::done) return;
        stops.stop();
        form.endMatchButton()->click();
        // Closing is deferred to a zero timer so it runs after the click has been handled; the
        // close ends app.exec.
        QTimer::singleShot(0, [&] { form.close(); });
    });
    // Queued so the start click happens once app.exec is running the event loop.
    QTimer::singleShot(0, form.startButton(), &QPushButton::click);
    app.exec();
    return failed ? 1 : 0;
}
