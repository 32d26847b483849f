// Loading and unloading robot programs: one slot host made, switched to the
// robot's language, reset and given the robot's object and program, as
// loading a robot does; and the end of a run, when a table of 100 slot hosts
// goes with every engine in it.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/world.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "scripting/programs/script_hosts.h"

namespace {

std::string sample(const char* file) {
    std::ifstream in(std::string(GORVIK_SOURCE_DIR) + "/robots/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A robot of a world with no script hosts, whose interface is the object
// every loaded program gets.
gorvik::RobotInterface& robotMembers() {
    static gorvik::World w;
    static gorvik::Robot r(w);
    static gorvik::RobotInterface in(w, r);
    return in;
}

void load(gorvik::ScriptHosts& table, int slot, const char* language, const std::string& program) {
    table.create(slot);
    table.setLanguage(slot, language);
    gorvik::ScriptHost* host = table.host(slot);
    host->reset();
    host->addObject("rba", &robotMembers(), true);
    host->addCode(program);
}

void LoadRobot(benchmark::State& state, const char* language, const char* file) {
    const std::string program = sample(file);
    for (auto _ : state) {
        auto table = std::make_unique<gorvik::ScriptHosts>();
        load(*table, 0, language, program);
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}
void LoadJScriptRobot(benchmark::State& state) { LoadRobot(state, "JScript", "tracker.jsr"); }
void LoadVBScriptRobot(benchmark::State& state) { LoadRobot(state, "VBScript", "sniper.vbr"); }
BENCHMARK(LoadJScriptRobot)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadVBScriptRobot)->Unit(benchmark::kMillisecond);

// Destroying a table of 100 loaded JScript hosts. The loading is not timed,
// but its processor time is the "load_ms" counter, to set the teardown
// against. A fixed number of rounds: a teardown much faster than the loading
// would otherwise take thousands of them.
void TeardownHundredJScript(benchmark::State& state) {
    const std::string program = sample("tracker.jsr");
    double loading = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::clock_t start = std::clock();
        auto table = std::make_unique<gorvik::ScriptHosts>();
        for (int slot = 0; slot < 100; ++slot) load(*table, slot, "JScript", program);
        loading += double(std::clock() - start) / CLOCKS_PER_SEC;
        state.ResumeTiming();
        table.reset();
    }
    state.counters["load_ms"] = benchmark::Counter(loading * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(TeardownHundredJScript)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
