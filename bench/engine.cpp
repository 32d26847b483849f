// Engine turns per second: runTurn for robots that stand still on an 800 x
// 800 arena, so none dies; the turn limit is pushed back so that the game
// never ends. In runTurns the programs do nothing (every radar points the
// same way, the narrowest beam); in sweepingRadars every radar turns at its
// own rate with its own beam width. The second argument switches the
// spatial grid off (0) or on (1) whatever the roster: both give the same
// game.
#include <benchmark/benchmark.h>

#include <functional>

#include "engine/match.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// `program(a, i)` gives robot i its program.
void run(benchmark::State& state, const std::function<void(Arena&, int)>& program) {
    const int robots = static_cast<int>(state.range(0));
    Arena a;
    a.w.gridFrom = state.range(1) != 0 ? 0 : World::gridNever;
    a.w.arenaWidth = a.w.arenaHeight = 800;
    for (int i = 0; i < robots; ++i) {
        a.add();
        program(a, i);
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

void runTurns(benchmark::State& state) {
    run(state, [](Arena& a, int i) { a.onCore(i, [](RobotInterface&) {}); });
}

void sweepingRadars(benchmark::State& state) {
    run(state, [](Arena& a, int i) {
        a.onCore(i, [i](RobotInterface& in) {
            in.radarturn = 3 + i % 11;
            in.radararc = i % 16;
        });
    });
}

}  // namespace

BENCHMARK(runTurns)
    ->ArgNames({"robots", "grid"})
    ->ArgsProduct({{10, 25, 50, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(sweepingRadars)
    ->ArgNames({"robots", "grid"})
    ->ArgsProduct({{25, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
