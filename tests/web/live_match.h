// A match of the sample robots played in this process with the web server
// watching it; the event queue runs at every yield, so WebSocket clients of
// this thread are served while the match runs. Shared by the web tests and
// benchmarks.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/match.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "recording/writer.h"
#include "scripting/loading.h"
#include "scripting/programs/script_hosts.h"
#include "web/web_server.h"

namespace gorvik::webtest {

// Runs the event queue until `done` holds or `ms` have passed.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct PumpPlatform : Platform {
    std::function<void()> onYield;
    int64_t yields = 0;
    bool pump = true;
    void yield() override {
        ++yields;
        if (onYield) onYield();
        if (pump) QCoreApplication::processEvents();
    }
    void messageBox(const std::string&, const std::string&) override {}
    void debugPrint(const std::string&) override {}
    // A fixed clock: the same match every time.
    double secondsSinceMidnight() override { return 4242.0 + clock_++; }

private:
    double clock_ = 0;
};

inline std::vector<std::string> sampleRobots() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(std::string(GORVIK_SOURCE_DIR) + "/robots")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".vbr" || ext == ".jsr") files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct LiveMatch {
    World w;
    MatchRecorder recorder{w};
    PumpPlatform platform;
    std::unique_ptr<ScriptHosts> hosts;
    std::unique_ptr<web::WebServer> server;

    // `folder`: where the recording and log go.
    LiveMatch(const std::string& folder, int robots, int games, web::Limits limits = {}) {
        w.folder = folder;
        w.platform = &platform;
        w.animDelay = -1;
        w.gameCount = games;
        w.broadcastRecording = true;
        fillTrigTables(w);
        updateAspects(w);
        hosts = std::make_unique<ScriptHosts>(platformEnv(w));
        w.hosts = hosts.get();
        const auto files = sampleRobots();
        for (int i = 0; i < robots; ++i) {
            w.teamOf[w.robotCount] = -1;
            addRobotFromFile(w, files[static_cast<size_t>(i) % files.size()]);
        }
        server = std::make_unique<web::WebServer>(w, limits);
        w.watchers.add(server.get());
    }
    ~LiveMatch() { w.watchers.remove(server.get()); }

    bool listen() {
        std::string error;
        return server->listen("127.0.0.1", 0, error);
    }
    void record(const std::string& file) {
        w.recordMatch = true;
        w.recFileName = file;
    }
    void play() { startMatch(w); }
};

}  // namespace gorvik::webtest
