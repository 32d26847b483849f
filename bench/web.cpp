// Web spectators and what they cost the match.
//
// BM_MatchWithSpectators/N: a 10-robot match of the sample robots with the
//   arena broadcast and N WebSocket spectators that read everything (in a
//   process of their own, as browsers would). The platform yields as the
//   headless runner does: the event queue at most once a millisecond.
//   "CPU us/turn" is this whole process's processor time (the match's
//   thread, the server's thread, everything) per turn; the spectators'
//   process is not counted. The goal: 200 spectators cost at most 15 % more
//   processor time per turn than 0.
// BM_MatchWithStalledSpectator: the same with one spectator that never reads.
// BM_LiveLatency: from the frame's making to its arrival at a spectator,
//   mean and worst, at the server's frame rate.
// BM_ExportedPage: the size of the page of a 10,000-frame recording
//   (goal: under 3 MB); with GORVIK_BENCH_PAGE=FILE it is also written there,
//   for bench/web_page.mjs to time its start in a browser (goal: under 1 s).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/match.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "recording/writer.h"
#include "robot/robot.h"
#include "sample_match.h"
#include "scripting/loading.h"
#include "scripting/programs/script_hosts.h"
#include "web/page.h"
#include "web/web_server.h"

using namespace gorvik;
using Clock = std::chrono::steady_clock;

namespace {

struct ServingPlatform : bench::QuietPlatform {
    Clock::time_point last{};
    void yield() override {
        const auto now = Clock::now();
        if (now - last < std::chrono::milliseconds(1)) return;
        last = now;
        QCoreApplication::processEvents();
    }
};

const char* handshake =
    "GET /live HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    ::send(fd, handshake, std::strlen(handshake), MSG_NOSIGNAL);
    return fd;
}

// Reads everything that arrives on `fds` until `stop` holds; with `onFrame`
// it also takes the server's frames apart (unmasked, as servers send them).
void readAll(const std::vector<int>& fds, const std::function<bool()>& stop,
             const std::function<void(int64_t)>& counted, const std::function<void(const std::string&)>& onFrame) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    std::vector<std::string> pending(fds.size());
    std::vector<bool> upgraded(fds.size(), false);
    char buf[65536];
    while (!stop()) {
        if (::poll(p.data(), p.size(), 20) <= 0) continue;
        for (size_t i = 0; i < p.size(); ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
            if (n <= 0) {
                p[i].fd = -1;
                continue;
            }
            counted(n);
            if (!onFrame) continue;
            std::string& s = pending[i];
            s.append(buf, static_cast<size_t>(n));
            if (!upgraded[i]) {
                const size_t end = s.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                s.erase(0, end + 4);
                upgraded[i] = true;
            }
            for (;;) {
                if (s.size() < 2) break;
                const auto op = static_cast<uint8_t>(s[0]) & 15;
                size_t len = static_cast<uint8_t>(s[1]) & 127, head = 2;
                if (len == 126) {
                    if (s.size() < 4) break;
                    len = (size_t(uint8_t(s[2])) << 8) | uint8_t(s[3]);
                    head = 4;
                } else if (len == 127) {
                    if (s.size() < 10) break;
                    len = 0;
                    for (int k = 2; k < 10; ++k) len = (len << 8) | uint8_t(s[k]);
                    head = 10;
                }
                if (s.size() < head + len) break;
                if (op == 2) onFrame(s.substr(head, len));
                s.erase(0, head + len);
            }
        }
    }
}

// WebSocket spectators in one thread of this process, for timing what
// arrives when.
struct Spectators {
    std::vector<int> fds;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> bytes{0};
    std::thread thread;
    std::function<void(const std::string&)> onFrame;

    // The connections are made in the crowd's own thread: the server accepts
    // them only while the caller runs the event loop (Match::waitFor), and a
    // listen queue that fills would block a connect made here for minutes.
    void start(int n, quint16 port, bool read = true) {
        thread = std::thread([this, n, port, read] {
            for (int i = 0; i < n; ++i) fds.push_back(connectTo(port));
            if (!read) return;
            readAll(fds, [this] { return stop.load(); }, [this](int64_t k) { bytes += k; }, onFrame);
        });
    }
    ~Spectators() {
        stop = true;
        if (thread.joinable()) thread.join();
        for (int fd : fds) ::close(fd);
    }
};

// WebSocket spectators in a process of their own, so that this process's
// processor time is the match's and the server's alone. The process is
// made before the match (it then holds no thread), waits for the port, and
// reads until it is told to stop; it reports the bytes it read.
struct SpectatorProcess {
    pid_t pid = -1;
    int toChild = -1, fromChild = -1;

    explicit SpectatorProcess(int n) {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            quint16 port = 0;
            if (::read(down[0], &port, sizeof port) != sizeof port) ::_exit(1);
            std::vector<int> fds;
            for (int i = 0; i < n; ++i) fds.push_back(connectTo(port));
            int64_t bytes = 0;
            // Told to stop when the other end of the pipe closes.
            pollfd told{down[0], POLLIN, 0};
            readAll(fds, [&] { return ::poll(&told, 1, 0) > 0; }, [&](int64_t k) { bytes += k; }, {});
            if (::write(up[1], &bytes, sizeof bytes) != sizeof bytes) ::_exit(1);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        toChild = down[1];
        fromChild = up[0];
    }
    void connect(quint16 port) {
        if (::write(toChild, &port, sizeof port) != sizeof port) pid = -1;
    }
    // Stops the process; the bytes it read.
    int64_t finish() {
        if (pid <= 0) return 0;
        ::close(toChild);
        int64_t bytes = 0;
        if (::read(fromChild, &bytes, sizeof bytes) != sizeof bytes) bytes = 0;
        ::close(fromChild);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
        return bytes;
    }
    ~SpectatorProcess() { finish(); }
};

double processSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The match of the benchmarks: 10 sample robots, frames broadcast.
struct Match {
    World w;
    ServingPlatform platform;
    std::unique_ptr<ScriptHosts> hosts;
    std::unique_ptr<web::WebServer> server;
    bool ok = true;

    explicit Match(web::Limits limits = {}) {
        updateAspects(w);
        fillTrigTables(w);
        w.platform = &platform;
        w.animDelay = -1;
        w.broadcastRecording = true;
        w.folder = std::filesystem::temp_directory_path().string();
        hosts = std::make_unique<ScriptHosts>(platformEnv(w));
        w.hosts = hosts.get();
        const auto files = bench::sampleRobots();
        for (int i = 0; i < 10; ++i) {
            w.teamOf[w.robotCount] = -1;
            ok = ok && addRobotFromFile(w, files[static_cast<size_t>(i) % files.size()]);
        }
        server = std::make_unique<web::WebServer>(w, limits);
        std::string error;
        ok = ok && server->listen("127.0.0.1", 0, error);
        w.watchers.add(server.get());
    }
    ~Match() { w.watchers.remove(server.get()); }

    bool waitFor(int spectators) {
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (server->spectators() < spectators && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return server->spectators() >= spectators;
    }

    // One turn as the game loop plays it: the turn, its frame, the yield.
    void turn() {
        if (w.robotsLeft <= 1) bench::beginGame(w);
        runTurn(w);
        putRecordFrame(w);
        platform.yield();
    }
};

void BM_MatchWithSpectators(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    SpectatorProcess crowd(n);
    Match m;
    crowd.connect(m.server->port());
    if (!m.ok || crowd.pid <= 0 || !m.waitFor(n)) {
        state.SkipWithError("the match or its spectators did not start");
        return;
    }
    bench::beginGame(m.w);
    int64_t turns = 0;
    const double cpu0 = processSeconds();
    for (auto _ : state) {
        m.turn();
        ++turns;
    }
    const double cpu = processSeconds() - cpu0;
    const int64_t bytes = crowd.finish();
    state.counters["spectators"] = n;
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    state.counters["CPU us/turn"] = turns ? cpu * 1e6 / static_cast<double>(turns) : 0;
    state.counters["frames sent/s"] = benchmark::Counter(static_cast<double>(m.server->framesSent()), benchmark::Counter::kIsRate);
    state.counters["MB/s to all"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatchWithSpectators)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

void BM_MatchWithStalledSpectator(benchmark::State& state) {
    web::Limits every;
    every.frameIntervalMs = 0;  // the most data there can be
    Match m(every);
    Spectators stalled;
    stalled.start(1, m.server->port(), false);
    if (!m.ok || !m.waitFor(1)) {
        state.SkipWithError("the match or its spectator did not start");
        return;
    }
    bench::beginGame(m.w);
    int64_t turns = 0;
    qint64 pending = 0;
    for (auto _ : state) {
        m.turn();
        ++turns;
        pending = std::max(pending, m.server->pendingBytes());
    }
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    state.counters["most KB queued"] = static_cast<double>(pending) / 1024;
    state.counters["behind"] = m.server->spectatorsBehind();
}
BENCHMARK(BM_MatchWithStalledSpectator)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

void BM_LiveLatency(benchmark::State& state) {
    Match m;
    std::mutex lock;
    std::map<std::string, Clock::time_point> made;  // frame bytes -> when made
    std::vector<double> latencies;
    Spectators one;
    one.onFrame = [&](const std::string& frame) {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(lock);
        const auto it = made.find(frame);
        if (it != made.end()) latencies.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
    };
    one.start(1, m.server->port());
    if (!m.ok || !m.waitFor(1)) {
        state.SkipWithError("the match or its spectator did not start");
        return;
    }
    // A watcher in front of the server notes when each frame is made.
    struct Timing : MatchWatcher {
        web::WebServer* server;
        std::mutex* lock;
        std::map<std::string, Clock::time_point>* made;
        void recorded(const std::vector<uint8_t>& r) override {
            {
                std::lock_guard<std::mutex> g(*lock);
                made->emplace(std::string(r.begin(), r.end()), Clock::now());
            }
            server->recorded(r);
        }
        void logged(const std::string& t) override { server->logged(t); }
        void blast(int32_t x, int32_t y) override { server->blast(x, y); }
    } timing;
    timing.server = m.server.get();
    timing.lock = &lock;
    timing.made = &made;
    m.w.watchers.remove(m.server.get());
    m.w.watchers.add(&timing);
    bench::beginGame(m.w);
    for (auto _ : state) m.turn();
    m.w.watchers.remove(&timing);
    // The last frames still on their way.
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::lock_guard<std::mutex> g(lock);
    double sum = 0, worst = 0;
    for (double l : latencies) {
        sum += l;
        worst = std::max(worst, l);
    }
    state.counters["frames"] = static_cast<double>(latencies.size());
    state.counters["mean ms"] = latencies.empty() ? 0 : sum / static_cast<double>(latencies.size());
    state.counters["worst ms"] = worst;
}
BENCHMARK(BM_LiveLatency)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

// A recording of 10,000 frames of the sample robots, made as the game loop
// makes it, turned into the page.
void BM_ExportedPage(benchmark::State& state) {
    World w;
    updateAspects(w);
    fillTrigTables(w);
    bench::QuietPlatform platform;
    w.platform = &platform;
    w.animDelay = -1;
    w.folder = std::filesystem::temp_directory_path().string();
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    const auto files = bench::sampleRobots();
    for (int i = 0; i < 10; ++i) {
        w.teamOf[w.robotCount] = -1;
        addRobotFromFile(w, files[static_cast<size_t>(i) % files.size()]);
    }
    struct Tap : MatchWatcher {
        QByteArray stream;
        void recorded(const std::vector<uint8_t>& r) override {
            stream.append(reinterpret_cast<const char*>(r.data()), static_cast<qsizetype>(r.size()));
        }
    } tap;
    w.watchers.add(&tap);
    w.broadcastRecording = true;
    bench::beginGame(w);
    for (int f = 0; f < 10000; ++f) {
        if (w.robotsLeft <= 1) bench::beginGame(w);
        runTurn(w);
        putRecordFrame(w);
    }
    endRecording(w);
    w.watchers.remove(&tap);
    QByteArray page;
    for (auto _ : state) {
        page = web::recordingPage(tap.stream, "bench.rec");
        benchmark::DoNotOptimize(page.data());
    }
    // For bench/web_page.mjs, which times the page's start in a browser.
    if (const char* out = std::getenv("GORVIK_BENCH_PAGE")) std::ofstream(out, std::ios::binary).write(page.data(), page.size());
    state.counters["frames"] = 10000;
    state.counters["recording KB"] = static_cast<double>(tap.stream.size()) / 1024;
    state.counters["page KB"] = static_cast<double>(page.size()) / 1024;
}
BENCHMARK(BM_ExportedPage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
