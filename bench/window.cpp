// Turns per second of the same ten-robot roster of sample robots, played in
// the arena window (fast animation: robots drawn every second turn, one
// event-queue yield per turn, the view repainted as it changes) and headless
// (nothing drawn, no yields), in one run; then the ratio of the two.
// Run offscreen (the default here) or under a real X server.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_match.h"
#include "dialogs/cmdlg.h"
#include "engine/match.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "scripting/programs/script_hosts.h"
#include "ui/arena_view.h"
#include "ui/main_form.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

using bench::QuietPlatform;
using bench::sampleRobots;

void beginGame(World& w) {
    w.gamesLeft = 1000;
    w.inGame = true;
    w.gameRobots = w.robotCount;
    w.turnLimit = w.turnLimitStep = 5000;
    shuffleTurnOrder(w);
    w.turnCounter = 0;
    w.missileCount = 0;
    if (w.surface) w.surface->clear();
    for (int p = 0; p < w.gameRobots; ++p) w.robots[w.turnOrder[p]]->Init();
    w.robotsLeft = w.gameRobots;
    w.gameRunning = true;
}

struct Rate {
    double turns = 0, seconds = 0, cpuSeconds = 0;
    double perSecond() const { return seconds > 0 ? turns / seconds : 0; }
    double perCpuSecond() const { return cpuSeconds > 0 ? turns / cpuSeconds : 0; }
};

// This thread's processor time: on a busy machine the wall clock also counts
// the time other programs had.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
Rate windowRate, headlessRate;

constexpr int rosterSize = 10;

// Plays turns as the game loop does: a turn, then its yield.
void play(benchmark::State& state, World& w, Platform& platform, Rate& rate) {
    const auto files = sampleRobots();
    if (files.empty()) {
        state.SkipWithError("no sample robots");
        return;
    }
    w.folder = fs::temp_directory_path().string();
    updateAspects(w);
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    for (int i = 0; i < rosterSize; ++i) {
        w.teamOf[w.robotCount] = -1;
        if (!addRobotFromFile(w, files[i % files.size()])) {
            state.SkipWithError("a sample robot did not load");
            return;
        }
    }
    w.randomSeed = 1;
    beginGame(w);
    int64_t turns = 0, games = 1;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    double cpuPaused = 0;
    std::chrono::steady_clock::duration paused{};
    for (auto _ : state) {
        if (w.robotsLeft <= 1) {
            const auto p0 = std::chrono::steady_clock::now();
            const double c0 = threadCpuSeconds();
            state.PauseTiming();
            beginGame(w);
            ++games;
            state.ResumeTiming();
            paused += std::chrono::steady_clock::now() - p0;
            cpuPaused += threadCpuSeconds() - c0;
        }
        runTurn(w);
        platform.yield();
        ++turns;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start - paused).count();
    rate.turns += static_cast<double>(turns);
    rate.seconds += seconds;
    rate.cpuSeconds += threadCpuSeconds() - cpuStart - cpuPaused;
    state.counters["turns/game"] = static_cast<double>(turns) / static_cast<double>(games);
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    w.hosts = nullptr;
    w.robotCount = 0;
    for (auto& r : w.robots) r.reset();
}

void BM_Window(benchmark::State& state) {
    World w;
    w.animDelay = 0;  // fast animation
    Cmdlg dialogs;
    MainForm form(w, dialogs, nullptr);
    form.setMessageHandler([](const std::string&, const std::string&) {});
    form.setClock([] { return 1000.0; });
    form.applySettingsToSurface();
    form.show();
    // The arena 900 pixels across, as on a full-HD screen.
    form.resize(form.width() - form.arena()->width() + 920, 920);
    for (int k = 0; k < 10; ++k) QCoreApplication::processEvents();
    state.counters["view_px"] = form.surface().side();
    play(state, w, form, windowRate);
}
BENCHMARK(BM_Window)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

// One turn to the event queue of an idle window: what each extra yield of
// slow animation used to spin for (MainForm::secondsPerYield stands for it).
void BM_Yield(benchmark::State& state) {
    World w;
    Cmdlg dialogs;
    MainForm form(w, dialogs, nullptr);
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) form.yield();
}
BENCHMARK(BM_Yield)->Unit(benchmark::kMicrosecond);

void BM_Headless(benchmark::State& state) {
    World w;
    w.animDelay = -1;
    QuietPlatform platform;
    w.platform = &platform;
    play(state, w, platform, headlessRate);
}
BENCHMARK(BM_Headless)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (windowRate.seconds > 0 && headlessRate.seconds > 0) {
        std::printf("                         wall clock     processor time\n");
        std::printf("window (fast animation): %6.0f turns/s  %6.0f turns/s\n", windowRate.perSecond(),
                    windowRate.perCpuSecond());
        std::printf("headless:                %6.0f turns/s  %6.0f turns/s\n", headlessRate.perSecond(),
                    headlessRate.perCpuSecond());
        std::printf("window / headless:       %6.2f          %6.2f\n", windowRate.perSecond() / headlessRate.perSecond(),
                    windowRate.perCpuSecond() / headlessRate.perCpuSecond());
    }
    return 0;
}
