// Gorview: playback pacing and processor use of a real match recording shown
// in the window (offscreen), the cost of drawing a frame, and export to GIF.
//
//   bench_viewer --benchmark_filter=Playback
// reports frames_per_s (target 54.6) and cpu_per_s, the processor seconds
// used per second of playback (user + system of the whole process, from
// getrusage, so it is honest on a shared machine).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <QApplication>
#include <QEventLoop>

#include "app/headless.h"
#include "recording/reader.h"
#include "viewer/replay_view.h"
#include "viewer/export.h"
#include "viewer/form1.h"
#include "viewer/player.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

std::string folder() {
    static const std::string dir = [] {
        std::string t = (fs::temp_directory_path() / "gorview_bench_XXXXXX").string();
        return std::string(::mkdtemp(t.data()));
    }();
    return dir;
}

// A seeded match of four sample robots, recorded by the headless runner.
std::string recording(int games) {
    static std::map<int, std::string> made;
    if (made.count(games)) return made[games];
    HeadlessOptions o;
    o.folder = folder();
    o.seed = 1;
    o.games = games;
    o.quiet = true;
    o.record = folder() + "/match" + std::to_string(games) + ".rec";
    for (const char* r : {"scout.vbr", "gunner.jsr", "spinner.jsr", "turtle.vbr"})
        o.robots.push_back({std::string(GORVIK_SOURCE_DIR) + "/robots/" + r, -1});
    std::ostringstream out, err;
    if (runHeadless(o, out, err, false) != 0) return "";
    return made[games] = *o.record;
}

int64_t frames(const std::string& path) {
    rec::Reader r(path);
    rec::Record f;
    int64_t n = 0;
    while (r.next(f) && !f.end) ++n;
    return n;
}

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The whole recording played in the window, from "Start" to its end record.
void Playback(benchmark::State& state) {
    // The shortest match of at least 1000 frames.
    std::string path;
    int64_t n = 0;
    for (int games = 1; games <= 5 && n < 1000; ++games) n = frames(path = recording(games));
    if (n < 1000) {
        state.SkipWithError("the recording is shorter than 1000 frames");
        return;
    }
    for (auto _ : state) {
        view::Form1 form(path);
        form.show();
        QEventLoop loop;
        QObject::connect(&form.player(), &view::Player::finished, &loop, &QEventLoop::quit);
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        form.player().play();
        loop.exec();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double cpu = cpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["frames"] = static_cast<double>(form.player().framesShown());
        state.counters["frames_per_s"] = static_cast<double>(form.player().framesShown()) / wall;
        state.counters["cpu_per_s"] = cpu / wall;
    }
}
BENCHMARK(Playback)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Reading and drawing alone: what one frame costs without the waits.
void DrawFrames(benchmark::State& state) {
    const std::string path = recording(1);
    int64_t total = 0;
    for (auto _ : state) {
        rec::Reader r(path);
        rec::Record f;
        view::ReplayView v;
        while (r.next(f) && !f.end) {
            v.show(f);
            ++total;
        }
        benchmark::DoNotOptimize(v.picture.px.data());
    }
    state.SetItemsProcessed(total);
}
BENCHMARK(DrawFrames)->Unit(benchmark::kMillisecond);

// Opening a recording of about 10,000 frames: the pass that builds the key frames.
void OpenRecording(benchmark::State& state) {
    const std::string path = recording(7);
    for (auto _ : state) {
        view::Player p(path);
        benchmark::DoNotOptimize(p.frameCount());
    }
}
BENCHMARK(OpenRecording)->Unit(benchmark::kMillisecond);

// A seek backwards to a random turn of that recording, with key frames
// every range(0) turns (1 << 40: none, replaying from the first turn).
void Seek(benchmark::State& state) {
    const std::string path = recording(7);
    view::Player p(path, nullptr, state.range(0));
    const int64_t n = p.frameCount();
    uint64_t x = 12345;
    for (auto _ : state) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        p.seek(n - 1);
        p.seek(static_cast<int64_t>((x >> 33) % static_cast<uint64_t>(n)));
    }
    state.counters["frames"] = static_cast<double>(n);
    state.counters["key_frames"] = static_cast<double>((n + state.range(0) - 1) / state.range(0));
}
BENCHMARK(Seek)->Arg(1LL << 40)->Arg(4096)->Arg(512)->Arg(64)->Unit(benchmark::kMillisecond);

// An animated GIF of a recording of about 10,000 frames.
void ExportGif(benchmark::State& state) {
    const std::string path = recording(7);
    const int64_t n = frames(path);
    for (auto _ : state) {
        view::ExportOptions o;
        o.recording = path;
        o.out = folder() + "/bench.gif";
        o.scale = static_cast<int>(state.range(0));
        const view::ExportResult r = view::exportRecording(o);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        state.counters["frames"] = static_cast<double>(r.frames);
        state.counters["gif_bytes"] = static_cast<double>(fs::file_size(o.out));
    }
    state.SetItemsProcessed(n * state.iterations());
}
BENCHMARK(ExportGif)->Arg(1)->Arg(2)->Unit(benchmark::kSecond);

}  // namespace

// The application lives in main, so it ends before main returns: Qt objects
// kept past main (a function-local static) are destroyed by the exit handlers
// after Qt itself has gone.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char name[] = "bench_viewer";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(folder(), ec);
    return 0;
}
