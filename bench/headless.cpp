// Turns per second of a headless match: ten sample robots on an 800 x 800
// arena, with their real programs in both languages, and a hundred JScript
// robots on a bigger one. Compare with bench_engine, the cost of the engine
// alone.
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

// Loads `count` robots, `files` in turn, on an arena of `arena` x `arena`
// (0: the default), and times their turns, game after game.
void playTurns(benchmark::State& state, const std::vector<std::string>& files, int count, int arena) {
    if (files.empty()) {
        state.SkipWithError("no sample robots");
        return;
    }
    World w;
    if (arena > 0) w.arenaWidth = w.arenaHeight = arena;
    updateAspects(w);  // the arena's scale, as a match start sets it
    QuietPlatform platform;
    w.platform = &platform;
    w.animDelay = -1;
    w.folder = fs::temp_directory_path().string();
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    for (int i = 0; i < count; ++i) {
        w.teamOf[w.robotCount] = -1;  // no teams: every robot for itself
        if (!addRobotFromFile(w, files[static_cast<size_t>(i) % files.size()]) || !w.robots[i]->working) {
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

void BM_HeadlessSamples(benchmark::State& state) { playTurns(state, sampleRobots(), static_cast<int>(state.range(0)), 0); }
BENCHMARK(BM_HeadlessSamples)->Arg(10)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// A crowded JScript match: the JScript samples in turn on a 1600 x 1600
// arena. "turns/s" is turns per processor-second of the whole process
// (engine, every robot's program, the JScript watchdog).
void BM_HeadlessJScript(benchmark::State& state) {
    std::vector<std::string> files = sampleRobots();
    std::erase_if(files, [](const std::string& f) { return !f.ends_with(".jsr"); });
    playTurns(state, files, static_cast<int>(state.range(0)), 1600);
}
BENCHMARK(BM_HeadlessJScript)->Arg(100)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->MinTime(5.0);

// VBScript robots only: the VBScript samples in turn, ten on the default
// arena and a hundred on a 1600 x 1600 one. "turns/s" is turns per
// processor-second of the whole process.
void BM_HeadlessVBScript(benchmark::State& state) {
    std::vector<std::string> files = sampleRobots();
    std::erase_if(files, [](const std::string& f) { return !f.ends_with(".vbr"); });
    const int count = static_cast<int>(state.range(0));
    playTurns(state, files, count, count > 10 ? 1600 : 0);
}
BENCHMARK(BM_HeadlessVBScript)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
