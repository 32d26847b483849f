// The window's robot editors, one per file, and the watch on the files of
// the robots in the match: a file saved here or changed by another editor
// can go into the match, from the next game on.
//
// An editor's margin sets and clears breakpoints in the debuggers of the
// robots of the match that play its file, on the line the debugger takes
// (the next statement's, as the debugger panel does), and shows the
// breakpoints set there, the panel's too: the two stay in step.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/robot_editor.h"

namespace gorvik {

struct World;

class DebuggerPanel;
class ScriptDebugger;

class RobotEditors : public QObject {
    Q_OBJECT
public:
    // Where a line for the player goes (the status label).
    using Tell = std::function<void(const std::string& text)>;
    // Whether to reload a file changed on disk into the match. Unset: a
    // message box asks.
    using Offer = std::function<bool(const QString& file)>;

    RobotEditors(World& w, QWidget* parent, Tell tell);
    ~RobotEditors() override;

    // The editor of `path`, opened (or raised if open already); null with
    // the reason told when the file cannot be read.
    RobotEditor* edit(const QString& path);
    RobotEditor* editorOf(const QString& path) const;

    // "New robot": writes a robot that plays (it sweeps its radar, turns to
    // what it finds, fires and moves) named `name`, in `folder`, and returns
    // its file; empty with `problem` set for a name that is not a plain
    // file name (letters, digits, - and _) or a file that exists already.
    static QString createRobot(const QString& folder, const QString& name, bool jscript, QString& problem);

    // Loads `path` again into every slot of the match that plays it; the
    // answer says what happened, for the status label.
    std::string reload(const QString& path);

    // Sets the breakpoint on `line` of `path`'s robots, or clears it where
    // it is set; returns the line it is on now (0: cleared or none set).
    // The editor's status line says what happened.
    int toggleBreakpoint(const QString& path, int line);
    // Every open editor shows the breakpoints of its robots again.
    void showBreakpoints();
    // Keeps the editors and the panel in step.
    void followPanel(DebuggerPanel* panel);
    // The editor of `path` with the cursor on `line` (null when the file
    // cannot be read).
    RobotEditor* showLine(const QString& path, int line);

    // Watches the files of the robots now in the roster (call after loading).
    void watchRoster();
    QStringList watched() const { return watcher_.files(); }
    void setOffer(Offer offer) { offer_ = std::move(offer); }
    // Where a new editor opens (beside the arena window).
    void setPlacer(std::function<void(QWidget*)> place) { place_ = std::move(place); }
    // Shows the editors' own boxes or not (tests).
    void setSaveQuestion(RobotEditor::SaveQuestion q) { question_ = std::move(q); }

    // A changed file is looked at once its writer has been quiet this long.
    static constexpr int settleMs = 300;

signals:
    // A breakpoint was set or cleared from an editor.
    void breakpointsChanged();

private:
    // The debuggers of the robots of the match that play `path`.
    std::vector<ScriptDebugger*> debuggersOf(const QString& path) const;
    void showBreakpoints(RobotEditor* e);
    void changedOnDisk(const QString& path);
    void settle();

    World& w_;
    QWidget* parent_;
    Tell tell_;
    Offer offer_;
    std::function<void(QWidget*)> place_;
    RobotEditor::SaveQuestion question_;
    std::map<QString, QPointer<RobotEditor>> editors_;
    QFileSystemWatcher watcher_;
    QStringList changed_;
    QTimer settleTimer_;
    // Saved here: the watcher's echo of our own write is not a change.
    std::map<QString, QByteArray> ownWrites_;
};

}  // namespace gorvik
