// Turns per second of a 10-robot match of the sample robots with the log
// broadcast on: no audience against 100 connected clients that read
// everything (in another thread, as other programs would). The platform
// yields as the headless runner does: the event queue at most once a
// millisecond, every log line flushed to the system at once.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sample_match.h"
#include "audience/audience_server.h"
#include "engine/match.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/programs/script_hosts.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

using bench::QuietPlatform;
using bench::beginGame;
using bench::sampleRobots;

struct ServingPlatform : Platform {
    AudienceServer* server = nullptr;
    std::chrono::steady_clock::time_point last{};
    void messageBox(const std::string&, const std::string&) override {}
    double secondsSinceMidnight() override { return 1000.0; }
    void debugPrint(const std::string&) override {}
    void audienceSend(int slot, const std::string& text) override { server->send(slot, text); }
    void yield() override {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(1)) return;
        last = now;
        QCoreApplication::processEvents();
    }
};

// Clients that read and throw away everything, until told to stop.
struct Readers {
    std::vector<int> fds;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> bytes{0};
    std::thread thread;

    // Connects in the readers' own thread, so that this one can accept.
    void start(int count, quint16 port) {
        thread = std::thread([this, count, port] {
            for (int i = 0; i < count; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in addr{};
                addr.sin_family = AF_INET;
                addr.sin_port = htons(port);
                addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                    ::close(fd);
                    continue;
                }
                fds.push_back(fd);
            }
            std::vector<pollfd> p;
            for (int fd : fds) p.push_back({fd, POLLIN, 0});
            char buf[65536];
            while (!stop) {
                if (::poll(p.data(), p.size(), 20) <= 0) continue;
                for (pollfd& q : p)
                    if (q.revents & POLLIN) {
                        const ssize_t n = ::recv(q.fd, buf, sizeof buf, 0);
                        if (n > 0) bytes += n;
                    }
            }
        });
    }
    ~Readers() {
        stop = true;
        if (thread.joinable()) thread.join();
        for (int fd : fds) ::close(fd);
    }
};

void BM_MatchWithAudience(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const auto files = sampleRobots();
    if (files.empty()) {
        state.SkipWithError("no sample robots");
        return;
    }
    World w;
    updateAspects(w);
    ServingPlatform platform;
    w.platform = &platform;
    w.animDelay = -1;
    w.broadcastLog = true;
    w.folder = fs::temp_directory_path().string();
    AudienceServer server(w);
    platform.server = &server;
    if (!server.listen(0, QHostAddress::LocalHost)) {
        state.SkipWithError("cannot listen");
        return;
    }
    Readers readers;
    readers.start(clients, server.port());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.acceptedCount() < clients && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (server.acceptedCount() < clients) {
        state.SkipWithError("clients were not accepted");
        return;
    }
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    for (int i = 0; i < 10; ++i) {
        w.teamOf[w.robotCount] = -1;
        if (!addRobotFromFile(w, files[i % files.size()])) {
            state.SkipWithError("a sample robot did not load");
            return;
        }
    }
    beginGame(w);
    int64_t turns = 0, games = 1;
    for (auto _ : state) {
        if (w.robotsLeft <= 1) {
            state.PauseTiming();
            beginGame(w);
            ++games;
            state.ResumeTiming();
        }
        runTurn(w);
        platform.yield();
        ++turns;
    }
    state.counters["clients"] = clients;
    state.counters["games"] = static_cast<double>(games);
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    state.counters["bytes/client"] = clients ? static_cast<double>(readers.bytes) / clients : 0.0;
}
BENCHMARK(BM_MatchWithAudience)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
