#include "ui/startup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "dialogs/cmdlg.h"
#include "engine/match.h"
#include "engine/settings.h"
#include "engine/world.h"
#include "options/program_folder.h"
#include "scripting/loading.h"
#include "scripting/programs/script_hosts.h"
#include "sound/midi.h"
#include "ui/main_form.h"
#include "ui/robot_console.h"
#include "web/web_server.h"

namespace gorvik {

namespace fs = std::filesystem;

InstanceLock::InstanceLock(const std::string& folder) {
    std::string dir = folder;
    if (dir.empty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    if (dir.empty()) dir = QDir::tempPath().toStdString();
    path_ = (fs::path(dir) / "gorvik.lock").string();
    lock_ = std::make_unique<QLockFile>(QString::fromStdString(path_));
    // Only a lock whose process has gone is stale, however old it is.
    lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::acquire() { return lock_->isLocked() || lock_->tryLock(0); }

bool InstanceLock::held() const { return lock_->isLocked(); }

bool saveSettingsFile(const World& w, const std::string& path) {
    const std::string fresh = path + ".new";
    std::error_code ec;
    fs::remove(fresh, ec);
    if (fs::exists(path, ec) && !fs::is_regular_file(path, ec)) return false;
    // Start from the old file so that what lies past the settings stays.
    if (fs::exists(path, ec)) {
        fs::copy_file(path, fresh, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            fs::remove(fresh, ec);
            return false;
        }
    }
    if (!writeSettings(w, fresh)) {
        fs::remove(fresh, ec);
        return false;
    }
    fs::rename(fresh, path, ec);
    if (ec) {
        fs::remove(fresh, ec);
        return false;
    }
    return true;
}

RunOnlySettings applyRunOptions(World& w, const WindowOptions& o) {
    const RunOnlySettings file{w.gameCount, w.arenaWidth, w.arenaHeight, w.animDelay};
    if (o.games) w.gameCount = *o.games;
    if (o.arena) w.arenaWidth = w.arenaHeight = *o.arena;
    if (o.animDelay) w.animDelay = *o.animDelay;
    return file;
}

void restoreRunOptions(const RunOnlySettings& file, const WindowOptions& o, const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    World saved;
    readSettings(saved, path);
    bool changed = false;
    // A field still at the run's value was not changed in the dialog.
    auto restore = [&changed](const std::optional<int32_t>& run, int32_t& field, int32_t fromFile) {
        if (run && field == *run && field != fromFile) {
            field = fromFile;
            changed = true;
        }
    };
    restore(o.games, saved.gameCount, file.gameCount);
    restore(o.arena, saved.arenaWidth, file.arenaWidth);
    restore(o.arena, saved.arenaHeight, file.arenaHeight);
    restore(o.animDelay, saved.animDelay, file.animDelay);
    if (changed) saveSettingsFile(saved, path);
}

bool robotFilesExist(const WindowOptions& o, std::ostream& err) {
    for (const std::string& file : o.robots) {
        std::string text, problem;
        if (readProgramFile(file, text, problem) != ProgramRead::read) {
            err << "gorvik: " << problem << "\n";
            return false;
        }
    }
    return true;
}

int runWindow(const WindowOptions& o, MidiOut* midiOut) {
    if (!robotFilesExist(o, std::cerr)) return 2;
    World w;
    w.recFileName = "untitled.rec";
    InstanceLock lock(o.lockFolder);
    const bool onlyInstance = lock.acquire();
    if (o.noreload && !onlyInstance) return 0;

    w.folder = makeProgramFolder(o.folder);
    const std::string settingsFile = inFolder(w, "gorvik.ini");
    readSettings(w, settingsFile);
    const RunOnlySettings fromFile = applyRunOptions(w, o);
    // A robot whose call does not come back: the window says which, once the
    // call has returned (the window waits on it), and offers to end the match.
    auto formOf = std::make_shared<QPointer<MainForm>>();
    ScriptEnv env = platformEnv(w);
    env.notAnswering = [formOf](int slot, int64_t ms) {
        QMetaObject::invokeMethod(qApp, [formOf, slot, ms] {
            if (MainForm* f = *formOf) f->robotNotAnswering(slot, ms);
        }, Qt::QueuedConnection);
    };
    ScriptHosts hosts(env);
    w.hosts = &hosts;
    MidiLib midi(midiOut);  // its message box: the window's (MainForm sets it)
    w.midi = &midi;
    Cmdlg dialogs;

    MainForm form(w, dialogs, &midi);
    *formOf = &form;
    form.applySettingsToSurface();
    fillTrigTables(w);
    // The local channel is named after the program's folder, so a second
    // instance in another folder has its own; in the same folder the first
    // keeps it. The audience port is one for the machine: the first only.
    form.startChannel();
    if (onlyInstance && o.port != 0) form.startListener(static_cast<quint16>(o.port));
    // Spectators in a browser; "Broadcast recording" decides whether they
    // see the arena or only the log.
    std::unique_ptr<web::WebServer> webServer = web::startWebServer(w, o.web, std::cerr);
    // They see what the robots draw too.
    if (webServer)
        QObject::connect(form.console(), &RobotConsole::turnDrawn, webServer.get(),
                         [server = webServer.get()](const std::vector<RobotDrawing>& turn) { server->drawn(turn); });

    // As "Load into new match" with every entry for no team.
    if (o.robots.size() > static_cast<size_t>(tableSize))
        std::cerr << "gorvik: a match holds at most " << tableSize << " robots\n";
    form.loadRobotFiles(o.robots);

    form.show();
    if (o.start) QTimer::singleShot(0, form.startButton(), &QPushButton::click);
    const int status = QApplication::exec();
    w.watchers.remove(webServer.get());
    restoreRunOptions(fromFile, o, settingsFile);
    w.platform = nullptr;
    w.surface = nullptr;
    return status;
}

}  // namespace gorvik
