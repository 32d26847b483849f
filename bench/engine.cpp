// Engine turns per second: runTurn for robots whose programs do nothing, on
// an 800 x 800 arena. The robots stand still, so none dies; the turn limit is
// pushed back so that the game never ends. The second argument switches the
// spatial grid off (0) or on (1) whatever the roster: both give the same game.
#include <benchmark/benchmark.h>

#include "engine/match.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

void runTurns(benchmark::State& state) {
    const int robots = static_cast<int>(state.range(0));
    Arena a;
    a.w.gridFrom = state.range(1) != 0 ? 0 : World::gridNever;
    a.w.arenaWidth = a.w.arenaHeight = 800;
    for (int i = 0; i < robots; ++i) {
        a.add();
        a.onCore(i, [](RobotInterface&) {});
    }
    a.w.gameRobots = robots;
    a.w.inGame = true;
    shuffleTurnOrder(a.w);
    for (int p = 0; p < robots; ++p) a.robot(a.w.turnOrder[p]).Init();
    a.w.robotsLeft = robots;
    int64_t turns = 0;
    for (auto _ : state) {
        runTurn(a.w);
        ++turns;
        if (a.w.turnCounter >= 4000) {
            a.w.turnCounter = 0;
            a.w.turnLimit = 5000;
        }
    }
    if (a.w.robotsLeft != robots) state.SkipWithError("a robot died");
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    state.counters["robot turns/s"] =
        benchmark::Counter(static_cast<double>(turns) * robots, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(runTurns)
    ->ArgNames({"robots", "grid"})
    ->ArgsProduct({{10, 25, 50, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
