#include "ui/startup.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "dialogs/cmdlg.h"
#include "engine/match.h"
#include "engine/settings.h"
#include "engine/world.h"
#include "scripting/programs/script_hosts.h"
#include "sound/midi.h"
#include "ui/main_form.h"
#include "web/web_server.h"

namespace gorvik {

namespace fs = std::filesystem;

const char* windowUsage() {
    static const std::string text = std::string(
           "usage: gorvik [--folder DIR] [--port N] [--web PORT] [--start] [ROBOT-FILE...]\n"
           "       gorvik noreload\n"
           "       gorvik --headless [OPTIONS] ROBOT-FILE...   (gorvik --headless --help)\n"
           "\n"
           "Opens the arena window. Robot files given here are loaded into the roster\n"
           "(each for no team), ready to start.\n"
           "  --folder DIR  the program's folder (settings, log, results, robot data);\n"
           "                default $GORVIK_HOME, else ~/.local/share/gorvik\n"
           "  --port N      the audience's port (default 12232; 0: no audience)\n"
           "  --start       start the match at once\n"
           "  noreload      end at once when another gorvik window is running\n") +
        web::webUsage() +
        "  With \"Broadcast recording\" on in the settings the browser shows the arena,\n"
        "  else only the log and the standings.\n";
    return text.c_str();
}

bool parseWindowOptions(const std::vector<std::string>& args, WindowOptions& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string lower = a;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "noreload") {
            out.noreload = true;
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--start") {
            out.start = true;
        } else if (a == "--folder") {
            if (i + 1 >= args.size()) {
                error = "--folder needs a folder";
                return false;
            }
            out.folder = args[++i];
        } else if (web::isWebOption(a)) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            web::webOption(a, args[++i], out.web, error);
            if (!error.empty()) return false;
        } else if (a == "--port") {
            const std::string v = i + 1 < args.size() ? args[++i] : std::string();
            const bool digits = !v.empty() && v.size() <= 5 && v.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(v) > 65535) {
                error = "--port wants a port 0..65535, not '" + v + "'";
                return false;
            }
            out.port = std::stoi(v);
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            out.robots.push_back(a);
        }
    }
    return true;
}

std::string resolveProgramFolder(const std::string& given) {
    std::string folder = given;
    if (folder.empty())
        if (const char* home = std::getenv("GORVIK_HOME"); home && *home) folder = home;
    if (folder.empty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::absolute(folder, ec).string();
}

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

bool robotFilesExist(const WindowOptions& o, std::ostream& err) {
    for (const std::string& file : o.robots) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) {
            err << "gorvik: no such robot file: " << file << "\n";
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

    w.folder = resolveProgramFolder(o.folder);
    readSettings(w, inFolder(w, "gorvik.ini"));
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    MidiLib midi(midiOut);  // its message box: the window's (MainForm sets it)
    w.midi = &midi;
    Cmdlg dialogs;

    MainForm form(w, dialogs, &midi);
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

    // As "Load into new match" with every entry for no team.
    w.robotCount = 0;
    for (const std::string& file : o.robots) {
        if (w.robotCount >= tableSize) {
            std::cerr << "gorvik: a match holds at most " << tableSize << " robots\n";
            break;
        }
        w.teamOf[w.robotCount] = -1;
        addRobotFromFile(w, fs::absolute(file).string());
    }

    form.show();
    if (o.start) QTimer::singleShot(0, form.startButton(), &QPushButton::click);
    const int status = QApplication::exec();
    w.watcher = nullptr;
    w.platform = nullptr;
    w.surface = nullptr;
    return status;
}

}  // namespace gorvik
