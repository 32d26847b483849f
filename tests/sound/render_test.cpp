// The built-in synthesizer heard through a file: the game's events rendered
// to WAV by FluidSynth's file renderer (no audio device needed) and their
// levels measured with sox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/missiles.h"
#include "sound/device/synth_midi_out.h"
#include "sound/device/system_midi_out.h"
#include "sound/scoped_env.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

bool haveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

struct Level {
    double rms = -1, max = -1;
};

// `sox FILE -n [trim START LENGTH] stat`: the RMS and the largest amplitude
// (full scale 1) of the file or of a stretch of it.
Level level(const std::string& file, double start = 0, double length = 0) {
    std::string cmd = "sox '" + file + "' -n";
    if (length > 0) cmd += " trim " + std::to_string(start) + " " + std::to_string(length);
    cmd += " stat 2>&1";
    Level l;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return l;
    std::string text;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) text += buf;
    pclose(p);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        const double value = std::atof(line.c_str() + colon + 1);
        if (key.starts_with("RMS") && key.find("amplitude") != std::string::npos) l.rms = value;
        if (key.starts_with("Maximum amplitude")) l.max = value;
    }
    return l;
}

// A match in a small arena whose sound goes into a WAV file.
struct Recorded {
    TempFolder dir;
    std::string wav = dir.file("sound.wav");
    SynthMidiOut synth{{defaultSoundFont(), "file", wav}};
    MidiLib midi{&synth};
    Arena a;

    Recorded() {
        a.w.midi = &midi;
        for (int i = 0; i < 4; ++i) a.add();
        a.beginGame();
        a.put(0, 400, 400);
        a.put(1, 100, 100);
        a.put(2, 700, 100);
        a.put(3, 100, 700);
    }
    void fire(double nrg) {
        a.robot(0).gunheat = 0;
        a.rba(0).fire(nrg, 100);
    }
    void blast() {
        a.put(1, 405, 400);
        Missile& m = a.w.missiles[a.w.missileCount++];
        m = Missile{0, 400 * 65536, 400 * 65536, 400, 400, 50, 0, 20};
        checkBlasts(a.w);
    }
    void kill() {
        a.w.robotsLeft = 3;
        a.robot(2).kill();
    }
    // The window's 45 ms timer, `ticks` times, with the sound rendered between.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            synth.render(0.045);
            fireToneTick(midi, a.w.shotFired);
        }
    }
};

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox is not installed";
        ASSERT_FALSE(defaultSoundFont().empty()) << "no General MIDI sound font (timgm6mb-soundfont)";
    }
    // Sound on, `event`, then `seconds` of sound; the file's level.
    static Level play(const std::function<void(Recorded&)>& event, double seconds = 0.5) {
        Recorded r;
        soundChecked(r.midi, true);
        EXPECT_TRUE(r.midi.midiOpen()) << r.synth.status();
        event(r);
        r.synth.render(seconds);
        soundChecked(r.midi, false);  // finishes the file
        return level(r.wav);
    }
};

constexpr double audible = 0.001;  // RMS; the silence below is exactly 0

}  // namespace

TEST_F(Render, AShotABlastAndADeathAreHeard) {
    const Level shot = play([](Recorded& r) { r.fire(50); });
    const Level blast = play([](Recorded& r) { r.blast(); });
    const Level death = play([](Recorded& r) { r.kill(); });
    RecordProperty("shot_rms", std::to_string(shot.rms));
    RecordProperty("blast_rms", std::to_string(blast.rms));
    RecordProperty("death_rms", std::to_string(death.rms));
    EXPECT_GT(shot.rms, audible);
    EXPECT_GT(blast.rms, audible);
    EXPECT_GT(death.rms, audible);
    // The death is the blast's thud played louder (velocity 127 against 32).
    EXPECT_GT(death.max, blast.max * 1.5);
    EXPECT_LE(death.max, 1.0);
}

TEST_F(Render, AHarderShotIsLouder) {
    const Level soft = play([](Recorded& r) { r.fire(2); });
    const Level hard = play([](Recorded& r) { r.fire(50); });
    EXPECT_GT(soft.rms, 0);
    EXPECT_GT(hard.max, soft.max * 2);
}

TEST_F(Render, SilenceWhileSoundIsOff) {
    Recorded r;
    ASSERT_TRUE(r.synth.open()) << r.synth.status();  // the synthesizer runs, the box is cleared
    r.fire(50);
    r.blast();
    r.kill();
    r.ticks(10);
    r.synth.render(0.5);
    r.synth.close();
    const Level l = level(r.wav);
    EXPECT_EQ(l.max, 0);
    EXPECT_EQ(l.rms, 0);
}

TEST_F(Render, SilenceAfterTheBoxIsCleared) {
    Recorded r;
    ASSERT_TRUE(r.synth.open());
    soundChecked(r.midi, true);  // opens again: a new file
    soundChecked(r.midi, false);
    ASSERT_TRUE(r.synth.open());  // the box stays cleared
    r.fire(50);
    r.kill();
    r.synth.render(0.5);
    r.synth.close();
    EXPECT_EQ(level(r.wav).max, 0);
}

// The square-wave tone that a shot starts lasts while shots keep coming and
// dies away once a full tick passes without one; the gunshot itself decays.
TEST_F(Render, TheGunToneStopsAfterAQuietTick) {
    auto tail = [](bool ticking) {
        Recorded r;
        soundChecked(r.midi, true);
        r.fire(50);
        if (ticking) r.ticks(4);
        else r.synth.render(4 * 0.045);
        r.synth.render(3.5);
        soundChecked(r.midi, false);
        return level(r.wav, 3.0, 0.4);  // once the gunshot has died away
    };
    const Level held = tail(false), stopped = tail(true);
    RecordProperty("held_tail_rms", std::to_string(held.rms));
    RecordProperty("stopped_tail_rms", std::to_string(stopped.rms));
    EXPECT_GT(held.rms, audible);
    EXPECT_LT(stopped.rms, held.rms / 10);
}

// The whole road a player's sound takes where there is no MIDI synthesizer:
// the system output chooses the built-in synthesizer, which plays through
// FluidSynth's ALSA driver and its own audio thread. The ALSA device here is
// alsa-lib's own "file" plugin over the "null" device, which writes what it
// is given into a WAV file instead of a sound card (and runs faster than real
// time).
TEST_F(Render, TheSystemOutputPlaysThroughAnAlsaDevice) {
    const std::string alsaConf = "/usr/share/alsa/alsa.conf";
    if (!std::filesystem::exists(alsaConf)) GTEST_SKIP() << "alsa-lib's configuration is not installed";
    TempFolder dir;
    const std::string wav = dir.file("alsa.wav"), conf = dir.file("asound.conf");
    {
        std::ofstream f(conf);
        f << "<" << alsaConf << ">\n"
          << "pcm.!default { type file slave.pcm \"null\" file \"" << wav << "\" format \"wav\" }\n";
    }
    ScopedEnv config("ALSA_CONFIG_PATH", conf.c_str());
    ScopedEnv port("GORVIK_MIDI_PORT", "builtin");
    ScopedEnv driver("GORVIK_AUDIO_DRIVER", "alsa");
    SystemMidiOut out;
    Arena a;
    MidiLib midi(&out);
    a.w.midi = &midi;
    for (int i = 0; i < 3; ++i) a.add();
    a.beginGame();
    soundChecked(midi, true);
    ASSERT_TRUE(midi.midiOpen()) << out.description();
    EXPECT_EQ(out.description(), "built-in synthesizer (alsa)");
    a.robot(1).kill();  // three left: the death sound
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    soundChecked(midi, false);
    const Level l = level(wav);
    RecordProperty("alsa_death_max", std::to_string(l.max));
    EXPECT_GT(l.max, 0.05);
}
