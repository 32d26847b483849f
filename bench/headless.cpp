// Turns per second of a headless match: ten sample robots on an 800 x 800
// arena, with their real programs in both languages. Compare with
// bench_engine, the cost of the engine alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_match.h"
#include "engine/match.h"
#include "engine/missiles.h"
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

void BM_HeadlessSamples(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto files = sampleRobots();
    if (files.empty()) {
        state.SkipWithError("no sample robots");
        return;
    }
    World w;
    updateAspects(w);  // the arena's scale, as a match start sets it
    QuietPlatform platform;
    w.platform = &platform;
    w.animDelay = -1;
    w.folder = fs::temp_directory_path().string();
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    for (int i = 0; i < count; ++i) {
        w.teamOf[w.robotCount] = -1;  // no teams: every robot for itself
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
        ++turns;
    }
    state.counters["turns/game"] = static_cast<double>(turns) / static_cast<double>(games);
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessSamples)->Arg(10)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
