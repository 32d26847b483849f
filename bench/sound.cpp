// What the sound costs the match: one message sent to the built-in
// synthesizer, and turns per second of a 10-robot match in fast animation
// with sound off and on. The synthesizer renders in real time on its own
// thread and throws the sound away ("null" driver): the same work as playing
// it, without a sound card and without noise.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <sys/resource.h>
#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/drawing.h"
#include "display/surface.h"
#include "engine/match.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "robot/robot.h"
#include "sample_match.h"
#include "scripting/programs/script_hosts.h"
#include "sound/device/synth_midi_out.h"
#include "sound/device/system_midi_out.h"
#include "sound/match_sound.h"
#include "sound/midi.h"

using namespace gorvik;
namespace fs = std::filesystem;

namespace {

using bench::QuietPlatform;
using bench::beginGame;
using bench::sampleRobots;

// Fast animation draws every robot and missile every turn; this surface takes
// the calls and keeps nothing, so the drawing code runs but no pixels.
struct NullSurface : Surface {
    void clear() override {}
    void setPenColor(int32_t) override {}
    void setLineWidth(int) override {}
    void line(int, int, int, int) override {}
    void arc(int, int, double, double, double) override {}
    void circle(int, int, double, int32_t, bool) override {}
};

double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Passes messages on and counts them.
struct CountingOut : MidiOut {
    std::unique_ptr<MidiOut> inner;
    int64_t sent = 0;
    bool open() override { return inner->open(); }
    void close() override { inner->close(); }
    void send(uint32_t packed) override {
        ++sent;
        inner->send(packed);
    }
};

// The built-in synthesizer on the null driver: it renders in real time and
// throws the sound away, so a benchmark run makes no noise. Set
// GORVIK_AUDIO_DRIVER (e.g. pulseaudio) to hear it instead.
std::unique_ptr<MidiOut> openSound(std::string& label) {
    const char* d = std::getenv("GORVIK_AUDIO_DRIVER");
    const std::string driver = d && *d ? d : "null";
    auto synth = std::make_unique<SynthMidiOut>(SynthOptions{defaultSoundFont(), driver, ""});
    if (!synth->open()) {
        label = "no synthesizer: " + synth->status();
        return nullptr;
    }
    label = "built-in synthesizer (" + synth->status() + ")";
    return synth;
}

// One noteOn through MidiLib into the synthesizer's queue while its audio
// thread runs. Timed in batches of 256 that fit the queue; between batches
// the audio thread empties it (untimed).
void BM_NoteOn(benchmark::State& state) {
    SynthMidiOut synth({defaultSoundFont(), "null", ""});
    MidiLib midi(&synth);
    soundChecked(midi, true);
    if (!midi.midiOpen()) {
        state.SkipWithError(synth.status().c_str());
        return;
    }
    constexpr int batch = 256;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) midi.noteOn(0, 40 + (i & 7), 32);
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / batch);
        while (synth.pending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["dropped"] = static_cast<double>(synth.dropped());
    soundChecked(midi, false);
}
BENCHMARK(BM_NoteOn)->UseManualTime()->Unit(benchmark::kNanosecond)->Iterations(400);

// Arg 0: sound off; 1: sound on. The window's 45 ms tick runs in both.
void BM_Match(benchmark::State& state) {
    const bool sound = state.range(0) != 0;
    const auto files = sampleRobots();
    if (files.empty()) {
        state.SkipWithError("no sample robots");
        return;
    }
    World w;
    updateAspects(w);
    QuietPlatform platform;
    NullSurface surface;
    w.platform = &platform;
    w.surface = &surface;
    w.animDelay = 0;  // fast animation
    w.folder = fs::temp_directory_path().string();
    w.rng.reseed(1);
    ScriptHosts hosts(platformEnv(w));
    w.hosts = &hosts;
    ArenaDrawing drawing(w);
    MatchSound matchSound(w);
    std::string label = "sound off";
    CountingOut out;
    MidiLib midi;
    if (sound) {
        out.inner = openSound(label);
        if (!out.inner) {
            state.SkipWithError(label.c_str());
            return;
        }
        out.inner->close();  // the check box opens it
        midi.setOut(&out);
        soundChecked(midi, true);
    }
    w.midi = &midi;
    for (int i = 0; i < 10; ++i) {
        w.teamOf[w.robotCount] = -1;
        if (!addRobotFromFile(w, files[i % files.size()])) {
            state.SkipWithError("a sample robot did not load");
            return;
        }
    }
    beginGame(w);
    int64_t turns = 0;
    const double cpu0 = processCpu(), main0 = threadCpu();
    const auto wall0 = std::chrono::steady_clock::now();
    auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(45);
    for (auto _ : state) {
        if (w.robotsLeft <= 1) {
            state.PauseTiming();
            beginGame(w);
            state.ResumeTiming();
        }
        runTurn(w);
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextTick) {
            fireToneTick(midi, w.shotFired);
            nextTick = now + std::chrono::milliseconds(45);
        }
        ++turns;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    // CPU of every thread but the match's own (the synthesizer, the script
    // engines' helpers), as a share of one core.
    state.counters["other threads %"] = 100 * ((processCpu() - cpu0) - (threadCpu() - main0)) / wall;
    state.SetLabel(label);
    state.counters["turns/s"] = benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kIsRate);
    state.counters["messages"] = static_cast<double>(out.sent);
    soundChecked(midi, false);
}
BENCHMARK(BM_Match)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
