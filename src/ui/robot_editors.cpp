/*
 * Keeps one RobotEditor per program file, keyed by canonical path, and ties each editor to the
 * match. Breakpoints go to the debuggers of every robot that plays the file, and reload requests
 * load the file again into those robots. Saves record the file's SHA-1, so the watcher can tell
 * them apart from other writes. watchRoster watches each roster robot's file, and changedOnDisk
 * queues changed paths and restarts a single-shot timer. settle then handles each file once per
 * new content, refreshing an unmodified editor and offering a reload.
 */
#include "ui/robot_editors.h"

#include <QSaveFile>

#include <QRegularExpression>

#include <QDir>

#include <algorithm>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include "engine/match.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/loading.h"
#include "scripting/programs/program_check.h"
#include "scripting/script_host.h"
#include "ui/code_editor.h"
#include "ui/debugger_panel.h"

namespace gorvik {

namespace {

// What a file holds now, to tell our own saves from other writers'.
QByteArray fingerprint(const QString& path) {
    std::string bytes, problem;
    // An unreadable file gives an empty result, which settle skips.
    if (readProgramFile(path.toStdString(), bytes, problem) != ProgramRead::read) return {};
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha1);
}

QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so the absolute path is used
    // instead. Links resolve, so two paths to one file share an editor.
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

}  // namespace

RobotEditors::RobotEditors(World& w, QWidget* parent, Tell tell)
    : QObject(parent), w_(w), parent_(parent), tell_(std::move(tell)) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &RobotEditors::changedOnDisk);
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(settleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &RobotEditors::settle);
}

RobotEditors::~RobotEditors() {
    // Editors are children of parent_, not of this object, so they are deleted here.
    for (auto& [path, editor] : editors_) delete editor.data();
}

RobotEditor* RobotEditors::editorOf(const QString& path) const {
    const auto it = editors_.find(canonical(path));
    return it == editors_.end() ? nullptr : it->second.data();
}

RobotEditor* RobotEditors::edit(const QString& path) {
    const QString key = canonical(path);
    // An editor already open for the file is brought to the front instead of opening a second one.
    if (RobotEditor* open = editorOf(key)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    // A window of the arena window: kept above it, never behind.
    auto* editor = new RobotEditor(checkProgram, parent_);
    editor->setWindowFlag(Qt::Window);
    QString problem;
    // A file that cannot be read leaves no editor behind, and its problem goes to tell_.
    if (!editor->open(key, problem)) {
        delete editor;
        if (tell_) tell_(problem.toStdString());
        return nullptr;
    }
    if (question_) editor->setSaveQuestion(question_);
    editor->setReloadable(true);
    // The fingerprint of each save made here lets settle skip the change notice that save causes.
    connect(editor, &RobotEditor::saved, this, [this](const QString& file) { ownWrites_[file] = fingerprint(file); });
    connect(editor, &RobotEditor::reloadRequested, this, [this](const QString& file) {
        if (tell_) tell_(reload(file));
        showBreakpoints();  // the new program's lines
    });
    // A margin click toggles the breakpoint on that line in every debugger of the robots that play
    // the file.
    connect(editor->code(), &CodeEditor::marginClicked, this, [this, key](int line) { toggleBreakpoint(key, line); });
    editors_[key] = editor;
    showBreakpoints(editor);
    if (place_) place_(editor);
    editor->show();
    return editor;
}

QString RobotEditors::createRobot(const QString& folder, const QString& name, bool jscript, QString& problem) {
    // Only these characters reach the file name, so the name holds no path separator and converts
    // to Latin-1 unchanged.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    if (!plain.match(name).hasMatch()) {
        problem = QStringLiteral("A robot's name is 1 to 40 letters, digits, - or _.");
        return {};
    }
    if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("Cannot make the folder %1.").arg(folder);
        return {};
    }
    const QString path = QDir(folder).filePath(name + (jscript ? ".jsr" : ".vbr"));
    // isSymLink also refuses a link whose target is missing, for which exists() reports false.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        problem = QStringLiteral("%1 exists already.").arg(path);
        return {};
    }
    const QString vb = QStringLiteral(
        "' %1: sweeps its radar, turns to what it finds, fires and keeps moving.\n"
        "Sub Init()\n"
        "    name = \"%1\"\n"
        "    bodycolor = 3368652\n"
        "    radararc = 15\n"
        "End Sub\n"
        "\n"
        "' Every turn.\n"
        "Sub Core()\n"
        "    Dim want, d\n"
        "    If dtcrobot Then\n"
        "        want = AngleOf(dtcx - XPos, dtcy - YPos)\n"
        "        d = ((Int(want) - bodyaim + 540) Mod 360) - 180\n"
        "        bodyturn = d\n"
        "        radarturn = want - radaraim\n"
        "        desiredspeed = 5\n"
        "        If gunheat = 0 Then fire 10, scandist\n"
        "    Else\n"
        "        radarturn = 15\n"
        "        bodyturn = 2\n"
        "        desiredspeed = 3\n"
        "    End If\n"
        "End Sub\n");
    const QString js = QStringLiteral(
        "// %1: sweeps its radar, turns to what it finds, fires and keeps moving.\n"
        "function Init() {\n"
        "  name = \"%1\";\n"
        "  bodycolor = 3368652;\n"
        "  radararc = 15;\n"
        "}\n"
        "\n"
        "// Every turn.\n"
        "function Core() {\n"
        "  if (dtcrobot) {\n"
        "    var want = AngleOf(dtcx - XPos, dtcy - YPos);\n"
        "    bodyturn = ((Math.round(want) - bodyaim + 540) % 360) - 180;\n"
        "    radarturn = want - radaraim;\n"
        "    desiredspeed = 5;\n"
        "    if (gunheat == 0) fire(10, scandist);\n"
        "  } else {\n"
        "    radarturn = 15;\n"
        "    bodyturn = 2;\n"
        "    desiredspeed = 3;\n"
        "  }\n"
        "}\n");
    QSaveFile out(path);
    // arg replaces each %1 with the name, in both the comment and the name assignment.
    const QByteArray bytes = (jscript ? js : vb).arg(name).toLatin1();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        problem = QStringLiteral("Cannot write %1: %2").arg(path, out.errorString());
        return {};
    }
    return path;
}

RobotEditor* RobotEditors::showLine(const QString& path, int line) {
    RobotEditor* e = edit(path);
    if (e) e->goToLine(line);
    return e;
}

std::vector<ScriptDebugger*> RobotEditors::debuggersOf(const QString& path) const {
    std::vector<ScriptDebugger*> out;
    const QString file = canonical(path);
    // Slots run up to the larger of robotCount and players(), capped at tableSize.
    for (int slot = 0; slot < std::min(std::max(w_.robotCount, w_.players()), tableSize); ++slot) {
        const Robot* r = w_.robots[slot].get();
        if (!r || !r->sc || r->file.empty() || canonical(QString::fromStdString(r->file)) != file) continue;
        if (ScriptDebugger* d = r->sc->debugger()) out.push_back(d);
    }
    return out;
}

void RobotEditors::showBreakpoints(RobotEditor* e) {
    if (!e) return;
    QSet<int> lines;
    // An editor shows the union of the breakpoints of all the debuggers on its file.
    for (ScriptDebugger* d : debuggersOf(e->path()))
        for (int line : d->breakpoints()) lines.insert(line);
    e->code()->setBreakpoints(lines);
}

void RobotEditors::showBreakpoints() {
    for (auto& [path, editor] : editors_) showBreakpoints(editor.data());
}

int RobotEditors::toggleBreakpoint(const QString& path, int line) {
    RobotEditor* e = editorOf(path);
    const std::vector<ScriptDebugger*> debuggers = debuggersOf(path);
    auto say = [e](const QString& text) {
        if (e) e->statusText()->setText(text);
    };
    if (debuggers.empty()) {
        say(tr("No robot of the match plays %1 with a debugger: load it to set breakpoints.")
                .arg(QFileInfo(path).fileName()));
        return 0;
    }
    // The line counts as set when any debugger has it; then every debugger clears it, and
    // otherwise every debugger sets it.
    bool set = false;
    for (ScriptDebugger* d : debuggers) {
        const std::vector<int> lines = d->breakpoints();
        set = set || std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int at = 0;
    for (ScriptDebugger* d : debuggers) {
        if (set) d->clearBreakpoint(line);
        else at = d->setBreakpoint(line);
    }
    showBreakpoints(e);
    emit breakpointsChanged();
    if (set) say(tr("Breakpoint on line %1 cleared.").arg(line));
    else if (at == 0) say(tr("No statement on line %1 or after it: no breakpoint set.").arg(line));
    else if (at != line) say(tr("No statement on line %1: the breakpoint is on line %2.").arg(line).arg(at));
    else say(tr("Breakpoint on line %1.").arg(line));
    return at;
}

void RobotEditors::followPanel(DebuggerPanel* panel) {
    // Breakpoint changes flow both ways: the panel's changes refresh the editors, and the editors'
    // changes refresh the panel.
    connect(panel, &DebuggerPanel::breakpointsChanged, this, qOverload<>(&RobotEditors::showBreakpoints));
    connect(this, &RobotEditors::breakpointsChanged, panel, &DebuggerPanel::showBreakpoints);
}

std::string RobotEditors::reload(const QString& path) {
    const std::string file = canonical(path).toStdString();
    const std::string name = QFileInfo(path).fileName().toStdString();
    int now = 0, later = 0;
    std::string problem;
    // Only player slots are reloaded. The first failure ends the loop with its problem, and slots
    // handled before it keep their result.
    for (int slot = 0; slot < w_.players(); ++slot) {
        const Robot* r = w_.robots[slot].get();
        if (!r || r->file.empty() || canonical(QString::fromStdString(r->file)).toStdString() != file) continue;
        switch (reloadRobotFromFile(w_, slot, problem)) {
            case Reload::done: ++now; break;
            case Reload::atNextGame: ++later; break;
            case Reload::failed: return problem + ".";
        }
    }
    if (now + later == 0) return "No robot of the match plays " + name + ".";
    // One slot that must wait for the next game is enough for the next-game message.
    if (later) return name + " goes into the match at the next game.";
    return name + " is loaded again.";
}

void RobotEditors::watchRoster() {
    QStringList files;
    for (int slot = 0; slot < w_.players(); ++slot)
        if (const Robot* r = w_.robots[slot].get(); r && !r->file.empty()) {
            const QString f = canonical(QString::fromStdString(r->file));
            if (!files.contains(f) && QFileInfo(f).isFile()) files << f;
        }
    // The watch list is replaced whole, so files of robots no longer in the roster stop being
    // watched.
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!files.isEmpty()) watcher_.addPaths(files);
    showBreakpoints();  // of the robots now in the roster
}

void RobotEditors::changedOnDisk(const QString& path) {
    // Editors that save by writing a new file and renaming it over the old
    // one end the watch on the old file: watch the new one.
    if (!watcher_.files().contains(path) && QFileInfo(path).isFile()) watcher_.addPath(path);
    // Each path is queued once. Restarting the timer on every notice lets a burst of writes settle
    // into one pass after settleMs of quiet.
    if (!changed_.contains(path)) changed_ << path;
    settleTimer_.start();
}

void RobotEditors::settle() {
    // The queue is taken and emptied first, so notices that arrive while a dialog is open gather
    // for the next settle.
    const QStringList files = std::exchange(changed_, {});
    for (const QString& file : files) {
        const QByteArray now = fingerprint(file);
        if (now.isEmpty()) continue;  // gone or unreadable for now: nothing to load
        // Content equal to the last recorded fingerprint is skipped, whether it came from a save
        // made here or was already offered.
        if (auto own = ownWrites_.find(file); own != ownWrites_.end() && own->second == now) continue;
        ownWrites_[file] = now;  // asked once per content
        // An open editor without changes of its own shows the new text.
        if (RobotEditor* e = editorOf(file); e && !e->modified()) {
            QString ignored;
            // Opening the file again replaces the text with the file's, and open's problem is
            // dropped.
            e->open(file, ignored);
        }
        const QString name = QFileInfo(file).fileName();
        bool yes = false;
        if (offer_) {
            // offer_ replaces the message box when it is set.
            yes = offer_(file);
        } else {
            yes = QMessageBox::question(parent_, QStringLiteral("Robot changed"),
                                        QStringLiteral("%1 changed on disk. Load the new program into the match?").arg(name)) ==
                  QMessageBox::Yes;
        }
        // Without tell_ the reload still runs; only its message is lost.
        if (yes && tell_) tell_(reload(file));
        else if (yes) reload(file);
    }
}

}  // namespace gorvik
