#include "app/headless.h"
#include "app/headless_remote.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "base/json_text.h"
#include "engine/match.h"
#include "engine/match_log.h"
#include "engine/platform.h"
#include "engine/rule_table.h"
#include "engine/settings.h"
#include "engine/world.h"
#include "options/program_folder.h"
#include "recording/chart_sidecar.h"
#include "recording/console_sidecar.h"
#include "recording/roster.h"
#include "recording/writer.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "robot/robot_text.h"
#include "scripting/languages.h"
#include "scripting/loading.h"
#include "scripting/programs/program_check.h"
#include "scripting/programs/script_hosts.h"
#include "web/web_server.h"

namespace gorvik {

namespace fs = std::filesystem;

namespace {

// Log texts end their lines with CR LF; the terminal wants LF. The game's
// text is Latin-1; what is printed is UTF-8.
std::string lf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// A robot's debugprint ("Robot #N: " CR LF "text") as the window's console
// shows it: "[game:turn] NAME debug: text" on one line, its own line breaks
// shown as " / ". A line of another shape keeps its text on one line.
std::string debugLine(const World& w, const std::string& line) {
    std::string text = line;
    std::string who;
    const std::string prefix = "Robot #";
    if (line.starts_with(prefix)) {
        size_t at = prefix.size();
        int slot = 0;
        while (at < line.size() && at < prefix.size() + 4 && line[at] >= '0' && line[at] <= '9')
            slot = slot * 10 + (line[at++] - '0');
        if (at > prefix.size() && line.compare(at, 2, ": ") == 0) {
            text = line.substr(at + 2);
            if (text.starts_with(crlf)) text.erase(0, 2);
            const Robot* r = slot < tableSize ? w.robots[slot].get() : nullptr;
            who = (r && r->interface ? r->name() : "Robot." + std::to_string(slot)) + " ";
        }
    }
    std::string flat;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n') flat += " / ";
        else flat += text[i];
    }
    const int32_t game = std::max<int32_t>(1, w.gameCount - w.gamesLeft + 1);
    return "[" + std::to_string(game) + ":" + std::to_string(w.turnCounter) + "] " + who + "debug: " + flat;
}

class HeadlessPlatform : public Platform {
public:
    HeadlessPlatform(World& w, std::ostream& out, std::ostream& err, bool quiet, bool progress,
                     std::optional<uint64_t> seed)
        : w_(w), out_(out), err_(err), quiet_(quiet), progress_(progress), seed_(seed) {
        last_ = std::chrono::steady_clock::now();
    }

    void yield() override {
        if (remote) remote->pump();
        if (!progress_) return;
        // The game loop yields at least once per turn, so every change of the
        // turn counter seen here is one turn played.
        if (w_.turnCounter != lastCounter_) {
            lastCounter_ = w_.turnCounter;
            ++turns_;
        }
        if ((++yields_ & 1023) != 0) return;
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - last_).count();
        if (dt < 0.5) return;
        const double tps = static_cast<double>(turns_ - lastTurns_) / dt;
        err_ << "\r" << w_.gamesLeft << (w_.gamesLeft == 1 ? " game left, " : " games left, ") << static_cast<int64_t>(tps) << " turns/s   " << std::flush;
        shown_ = true;
        last_ = now;
        lastTurns_ = turns_;
    }
    void waitAfterTurn(int yields) override {
        if (afterTurn) afterTurn();
        Platform::waitAfterTurn(yields);
        if (pace > 0) keepPace();
    }
    // Turns a second at most (0: none), to be watched.
    int pace = 0;
    void messageBox(const std::string& text, const std::string& title) override {
        // The match goes on without them, but the run did not do its job.
        if (title == "Record match" || title == "Results") outputFailed = true;
        if (silentBoxes) return;
        clearProgress();
        err_ << latin1ToUtf8(title.empty() ? std::string("gorvik") : title) << ": " << latin1ToUtf8(lf(text)) << "\n";
    }
    void debugPrint(const std::string& line) override {
        if (console) console(debugprintLine(line));
        clearProgress();
        err_ << latin1ToUtf8(debugLine(w_, line)) << "\n";
    }
    void endProgram() override { ended = true; }
    void audienceSend(int slot, const std::string& text) override {
        if (remote) remote->audienceSend(slot, text);
    }
    void setCommandText(const std::string& text) override {
        if (remote) remote->setCommandText(text);
    }
    double secondsSinceMidnight() override {
        // A seeded clock starts at the seed's time of day and moves on one
        // second at every reading, so the same command always sees the same
        // times and still every game of the match is shuffled and placed
        // afresh (a clock that stood still made a seed of 0, or any whole
        // number of days, play the same game again and again).
        if (seed_) return static_cast<double>((*seed_ % 86400 + clockReadings_++) % 86400);
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        const double frac = std::chrono::duration<double>(now.time_since_epoch()).count();
        return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + (frac - std::floor(frac));
    }
    void logLine(const std::string& text) override {
        if (ConsoleLine l; console && robotLogLine(w_, text, l)) console(std::move(l));
        if (quiet_) return;
        clearProgress();
        out_ << latin1ToUtf8(lf(text)) << "\n";
    }
    void clearProgress() {
        if (shown_) err_ << "\r\033[K" << std::flush;
        shown_ = false;
    }

    bool ended = false;
    bool silentBoxes = false;
    HeadlessRemote* remote = nullptr;  // audience and remote channel
    std::function<void()> afterTurn;   // told after every turn
    std::function<void(ConsoleLine)> console;  // a robot's console line
    bool outputFailed = false;

private:
    World& w_;
    std::ostream& out_;
    std::ostream& err_;
    bool quiet_, progress_;
    std::optional<uint64_t> seed_;
    uint64_t clockReadings_ = 0;
    uint64_t yields_ = 0;
    // Turn n is due pace_ seconds after the first; the wait runs the event
    // queue (the spectators' server, remote commands) until then. A run that
    // falls behind (a slow turn) does not rush to catch up.
    void keepPace() {
        using namespace std::chrono;
        const auto now = steady_clock::now();
        const auto step = duration_cast<steady_clock::duration>(duration<double>(1.0 / pace));
        if (!paceStarted_ || now - nextTurn_ > 10 * step) nextTurn_ = now;
        paceStarted_ = true;
        nextTurn_ += step;
        const auto wait = duration_cast<milliseconds>(nextTurn_ - now).count();
        if (wait <= 0) return;
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(wait), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    bool paceStarted_ = false;
    std::chrono::steady_clock::time_point nextTurn_;
    std::chrono::steady_clock::time_point last_;
    int64_t turns_ = 0, lastTurns_ = 0;
    int32_t lastCounter_ = 0;
    bool shown_ = false;
};

std::string resolveFolder(const HeadlessOptions& o) { return makeProgramFolder(o.folder); }

void applyOptions(World& w, const HeadlessOptions& o) {
    if (o.games) w.gameCount = *o.games;
    if (o.arenaWidth) {
        w.arenaWidth = *o.arenaWidth;
        w.arenaHeight = *o.arenaHeight;
    }
    if (o.scoring) w.scoringMode = *o.scoring;
    for (const std::string& name : o.rules)
        if (const Rule* r = findRule(name)) w.*r->field = true;
    if (o.record) {
        w.recordMatch = true;
        // A name given on the command line means what the shell means by it.
        w.recFileName = fs::absolute(*o.record).string();
    } else {
        w.recordMatch = false;
        w.broadcastRecording = false;
    }
    if (o.log) w.logMatch = true;
    // Nothing is drawn; the audience hears the log when served.
    w.animDelay = -1;
    w.broadcastLog = o.listen;
    if (o.seed) w.randomSeed = static_cast<double>(*o.seed);
}

// Whether `path` can be written: opened for appending, which creates a
// missing file and never changes an existing one; a file made here is
// removed again.
bool canWrite(const std::string& path, std::string& why) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        why = "it is a folder";
        return false;
    }
    const bool existed = fs::exists(fs::symlink_status(path, ec));
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    if (!existed) fs::remove(path, ec);
    return true;
}

bool writeJson(const World& w, int loaded, const std::string& path) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << "{\n  \"robots\": [";
    for (int i = 0; i < loaded; ++i) {
        const Robot& r = *w.robots[i];
        f << (i ? ",\n" : "\n") << "    {\"slot\": " << i << ", \"name\": " << jsonString(r.name(), TextFrom::latin1, JsonOut::ascii)
          << ", \"team\": " << w.teamOf[i] << ", \"score\": " << r.score << "}";
    }
    f << "\n  ]\n}\n";
    f.close();
    return static_cast<bool>(f);
}

// One line per file: "FILE: OK (LANGUAGE)" or "FILE: line N: WHAT" with
// " (column C)" after WHAT where the engine tells the column. A file that
// cannot be read is reported on the error stream and the others are still
// checked. Nothing of a program runs: it is compiled in its language.
int check(const HeadlessOptions& o, std::ostream& out, std::ostream& err) {
    int failed = 0, unreadable = 0;
    for (const auto& file : o.robots) {
        const std::string path = fs::absolute(file.path).string();
        std::string text, problem;
        if (readProgramFile(path, text, problem) != ProgramRead::read) {
            ++unreadable;
            err << "gorvik: " << problem << "\n";
            continue;
        }
        text = programText(std::move(text));
        const Language& language = languageOf(text, programExtension(path));
        const ScriptError e = checkProgram(text, language);
        if (!e.any()) {
            out << file.path << ": OK (" << language.name << ")\n";
            continue;
        }
        ++failed;
        out << file.path << ": line " << e.line << ": "
            << latin1ToUtf8(robotText(e.description, RobotTextLimits::maxLine));
        if (e.column > 0) out << " (column " << e.column << ")";
        out << "\n";
    }
    out.flush();
    return unreadable ? 2 : failed ? 1 : 0;
}

// What makes a robot file unusable before anything is loaded: unreadable,
// or bigger than any robot program needs to be.
std::string robotFileProblem(const std::string& path) {
    std::string text, problem;
    return readProgramFile(path, text, problem) == ProgramRead::read ? std::string() : problem;
}

// An output file may be created or replaced, but never be something else
// (a device, a folder, a FIFO, a link) or one of the robot files.
std::string outputProblem(const HeadlessOptions& o, const std::string& option, const std::string& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (!ec && status.type() != fs::file_type::regular && status.type() != fs::file_type::not_found)
        return option + ": " + path + " exists and is not a regular file";
    for (const auto& r : o.robots)
        if (fs::equivalent(path, r.path, ec)) return option + ": " + path + " is the robot file " + r.path;
    return {};
}

}  // namespace

int runHeadless(const HeadlessOptions& o, std::ostream& out, std::ostream& err, bool progress) {
    if (o.check) return check(o, out, err);
    for (const auto& file : o.robots) {
        if (const std::string problem = robotFileProblem(file.path); !problem.empty()) {
            err << "gorvik: " << problem << "\n";
            return 2;
        }
    }
    // Outputs are checked before the match, so a wrong name does not cost a
    // whole match, and an input is never taken for an output.
    for (const auto& [option, path] : {std::pair{std::string("--record"), o.record}, {std::string("--json"), o.json}}) {
        if (!path) continue;
        if (const std::string problem = outputProblem(o, option, *path); !problem.empty()) {
            err << "gorvik: " << problem << "\n";
            return 2;
        }
        std::string why;
        if (!canWrite(*path, why)) {
            err << "gorvik: cannot write " << *path << ": " << why << "\n";
            return 2;
        }
    }

    World w;
    w.folder = resolveFolder(o);
    readSettings(w, inFolder(w, "gorvik.ini"));
    applyOptions(w, o);
    HeadlessPlatform platform(w, out, err, o.quiet, progress, o.seed);
    w.platform = &platform;
    ScriptEnv env = platformEnv(w);
    if (o.seed) {
        // Programs that read the clock see the same time on every run.
        const double fixed = 46023.0 + static_cast<double>(*o.seed % 86400) / 86400.0;
        env.now = [fixed] { return fixed; };
    }
    // A robot whose call does not come back is named on standard error as
    // it happens: whoever ends the match then knows whom to blame.
    auto names = std::make_shared<RobotNames>();
    env.notAnswering = [names](int slot, int64_t ms) {
        const std::string line = notAnsweringLine(slot, names->name(slot), ms) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    };
    ScriptHosts hosts(env, o.scriptTimeoutMs, int64_t(o.cpuPerGameS) * 1000);
    w.hosts = &hosts;
    MatchRecorder recorder(w);
    HeadlessRemote remote(w, o, err, [&platform] { platform.ended = true; });
    platform.remote = &remote;
    // Spectators in a browser see the arena: the frames are made for them.
    std::unique_ptr<web::WebServer> webServer = web::startWebServer(w, o.web, err);
    if (webServer) w.broadcastRecording = true;
    platform.pace = o.web.pace;
    if (webServer && o.web.waitSpectators > 0) {
        // The match waits for its audience, not for ever.
        err << "gorvik: waiting for " << o.web.waitSpectators << " browser" << (o.web.waitSpectators == 1 ? "" : "s")
            << " (at most " << o.web.waitSeconds << " s)\n";
        QElapsedTimer waited;
        waited.start();
        while (webServer->spectators() < o.web.waitSpectators && waited.elapsed() < o.web.waitSeconds * 1000LL) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (webServer->spectators() < o.web.waitSpectators)
            err << "gorvik: " << webServer->spectators() << " of " << o.web.waitSpectators
                << " browsers came; starting all the same\n";
    }
    // The robots' console lines and debug drawing of a recorded match go
    // beside the recording, and so does who each recorded robot is.
    ConsoleSidecar consoleFile;
    if (w.recordMatch && consoleFile.start(consoleSidecarPath(inFolder(w, w.recFileName)))) {
        platform.console = [&w, &consoleFile](ConsoleLine line) {
            stampConsoleLine(w, line);
            consoleFile.add(line);
        };
    }
    RosterFile roster;
    if (w.recordMatch && roster.start(inFolder(w, w.recFileName))) w.roster = &roster;
    TurnDrawings drawings(w);
    DrawingFile drawFile;
    if (w.recordMatch && drawFile.start(inFolder(w, w.recFileName))) {
        drawings.finished = [&drawFile](const std::vector<RobotDrawing>& turn) { drawFile.add(turn); };
        w.drawing = &drawings;
    }
    // So do each robot's energy, shields and processor time, turn by turn.
    ChartSampler charts(w, [&w](int slot) { return programCpuUs(w, slot); });
    ChartFile chartFile;
    if (w.recordMatch && chartFile.start(inFolder(w, w.recFileName))) {
        charts.gameStarted = [&chartFile](int32_t game, const std::vector<ChartRobot>& robots) {
            chartFile.addRobots(game, robots);
        };
        charts.turned = [&chartFile](const ChartTurn& turn) { chartFile.add(turn); };
        platform.afterTurn = [&charts] { charts.afterTurn(); };
    }
    platform.afterTurn = [&w, names, then = std::move(platform.afterTurn)] {
        names->note(w);
        if (then) then();
    };
    struct Unwatch {
        World& w;
        web::WebServer* server;
        ~Unwatch() {
            w.watchers.remove(server);
            w.drawing = nullptr;
            w.roster = nullptr;
        }
    } unwatch{w, webServer.get()};

    int loaded = 0;
    for (const auto& file : o.robots) {
        if (w.robotCount >= tableSize) {
            err << "gorvik: a match holds at most " << tableSize << " robots\n";
            return 2;
        }
        w.teamOf[w.robotCount] = file.team;
        if (addRobotFromFile(w, fs::absolute(file.path).string())) ++loaded;
    }
    names->note(w);
    startMatch(w);
    drawings.finish();
    platform.clearProgress();
    if (webServer) webServer->drain(1000);  // the end of the match reaches the browsers
    if (platform.ended || w.quit) return 3;
    loaded = std::max(loaded, remote.rosterSize());  // robots added by remote commands
    // startMatch empties the roster; the robots keep their scores in their slots.
    std::string results;
    for (int i = 0; i < loaded; ++i)
        results += resultName(w.robots[i]->name()) + " -> " + std::to_string(w.robots[i]->score) + "\n";
    out << latin1ToUtf8(results);
    out.flush();
    if (o.json && !writeJson(w, loaded, *o.json)) {
        err << "gorvik: cannot write " << *o.json << "\n";
        return 4;
    }
    return platform.outputFailed ? 4 : 0;
}

}  // namespace gorvik
