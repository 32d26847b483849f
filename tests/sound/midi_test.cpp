// The sound effects as bytes: what each event of the game sends to the MIDI
// port, in which order, and that nothing is sent while sound is off.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/missiles.h"
#include "sound/midi.h"
#include "support/arena.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// A port that keeps every call made to it, in order.
struct CapturingOut : MidiOut {
    bool available = true;
    int opens = 0, closes = 0;
    std::vector<uint32_t> sent;
    std::vector<std::string> calls;
    bool open() override {
        ++opens;
        calls.push_back(available ? "open" : "open failed");
        return available;
    }
    void close() override {
        ++closes;
        calls.push_back("close");
    }
    void send(uint32_t packed) override {
        sent.push_back(packed);
        calls.push_back("send");
    }
};

using Bytes = std::array<int, 3>;

// The packed messages as status and data bytes; a message that spills over
// the low three bytes shows as -1 in its status.
std::vector<Bytes> bytes(const std::vector<uint32_t>& sent) {
    std::vector<Bytes> r;
    for (uint32_t p : sent)
        r.push_back({(p >> 24) ? -1 : static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                     static_cast<int>((p >> 16) & 0xFF)});
    return r;
}

}  // namespace

TEST(MidiLib, PacksStatusAndDataBytesIntoOneMessage) {
    CapturingOut out;
    MidiLib midi(&out);
    ASSERT_TRUE(midi.openMidi());
    midi.setProgram(0, 127);
    midi.setProgram(1, 80);
    midi.noteOn(1, 60, 50);
    midi.noteOn(0, 40, 127);
    midi.noteOff(1, 60);
    midi.noteOn(0, 300, 1);  // the note is held at 255
    midi.noteOff(2, -5);     // and at 0
    midi.noteOn(15, 127, 0);
    const std::vector<Bytes> expected = {{0xC0, 127, 0}, {0xC1, 80, 0},  {0x91, 60, 50}, {0x90, 40, 127},
                                         {0x81, 60, 0},  {0x90, 255, 1}, {0x82, 0, 0},   {0x9F, 127, 0}};
    EXPECT_EQ(bytes(out.sent), expected);
}

TEST(MidiLib, NothingIsSentWhileClosedOrAfterAFailedOpen) {
    CapturingOut out;
    MidiLib midi(&out);
    midi.noteOn(0, 40, 32);
    midi.setProgram(0, 127);
    midi.noteOff(1, 60);
    EXPECT_TRUE(out.sent.empty());

    out.available = false;
    EXPECT_FALSE(midi.openMidi());
    EXPECT_FALSE(midi.midiOpen());
    midi.noteOn(0, 40, 32);
    EXPECT_TRUE(out.sent.empty());

    out.available = true;
    ASSERT_TRUE(midi.openMidi());
    EXPECT_TRUE(midi.openMidi());  // already open: not opened a second time
    EXPECT_EQ(out.opens, 2);
    midi.closeMidi();
    midi.closeMidi();  // closing twice closes once
    EXPECT_EQ(out.closes, 1);
    midi.noteOff(1, 60);
    EXPECT_TRUE(out.sent.empty());

    MidiLib none;  // no device at all
    EXPECT_FALSE(none.openMidi());
    none.noteOn(0, 40, 32);
}

TEST(MidiLib, AFailedOpenShowsTheMessageBoxOnce) {
    CapturingOut out;
    out.available = false;
    TestPlatform platform;
    MidiLib midi(&out, &platform);
    EXPECT_FALSE(midi.openMidi());
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text,
              "Cannot open midi. Either you have no sound card or another program is hogging the midi.");
    out.available = true;
    EXPECT_TRUE(midi.openMidi());
    EXPECT_EQ(platform.boxes.size(), 1u);  // success says nothing

    MidiLib none(nullptr, &platform);  // no port at all is a failure too
    EXPECT_FALSE(none.openMidi());
    EXPECT_EQ(platform.boxes.size(), 2u);
}

// The "Enable sound" check box.
TEST(SoundCheckBox, CheckingOpensThenChoosesGunshotAndSquareLead) {
    CapturingOut out;
    MidiLib midi(&out);
    soundChecked(midi, true);
    EXPECT_TRUE(midi.midiOpen());
    EXPECT_EQ(out.calls, (std::vector<std::string>{"open", "send", "send"}));
    EXPECT_EQ(bytes(out.sent), (std::vector<Bytes>{{0xC0, 127, 0}, {0xC1, 80, 0}}));

    soundChecked(midi, false);
    EXPECT_FALSE(midi.midiOpen());
    EXPECT_EQ(out.calls.back(), "close");
    soundChecked(midi, false);  // the window closing with the box already cleared
    EXPECT_EQ(out.closes, 1);
}

TEST(SoundCheckBox, AFailedOpenSendsNoProgramsAndTheNextCheckTriesAgain) {
    CapturingOut out;
    out.available = false;
    TestPlatform platform;
    MidiLib midi(&out, &platform);
    soundChecked(midi, true);
    EXPECT_FALSE(midi.midiOpen());
    EXPECT_TRUE(out.sent.empty());
    EXPECT_EQ(platform.boxes.size(), 1u);

    soundChecked(midi, false);  // nothing to close
    EXPECT_EQ(out.closes, 0);
    out.available = true;
    soundChecked(midi, true);
    EXPECT_TRUE(midi.midiOpen());
    EXPECT_EQ(out.calls, (std::vector<std::string>{"open failed", "open", "send", "send"}));
}

// Every event of the game that makes a sound, through the engine's own code.
namespace {

struct SoundArena {
    Arena a;
    MidiLib midi;
    CapturingOut out;
    SoundArena() {
        midi.setOut(&out);
        a.w.midi = &midi;
        for (const char* n : {"Zero", "One", "Two", "Three"}) a.add(n);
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
};

struct EventCase {
    const char* name;
    std::function<void(SoundArena&)> event;
    std::vector<Bytes> expected;  // while sound is on
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

const EventCase eventCases[] = {
    {"fire_0_3_plays_velocity_1", [](SoundArena& s) { s.fire(0.3); }, {{0x91, 60, 1}, {0x90, 45, 1}}},
    {"fire_2_5_rounds_to_2", [](SoundArena& s) { s.fire(2.5); }, {{0x91, 60, 2}, {0x90, 45, 2}}},
    {"fire_3_5_rounds_to_4", [](SoundArena& s) { s.fire(3.5); }, {{0x91, 60, 4}, {0x90, 45, 4}}},
    {"fire_10_4_rounds_to_10", [](SoundArena& s) { s.fire(10.4); }, {{0x91, 60, 10}, {0x90, 45, 10}}},
    {"fire_50", [](SoundArena& s) { s.fire(50); }, {{0x91, 60, 50}, {0x90, 45, 50}}},
    {"fire_80_is_held_at_50", [](SoundArena& s) { s.fire(80); }, {{0x91, 60, 50}, {0x90, 45, 50}}},
    {"fire_with_6_5_energy_left",
     [](SoundArena& s) {
         s.a.robot(0).energy = 6.5;
         s.fire(20);
     },
     {{0x91, 60, 6}, {0x90, 45, 6}}},
    {"refused_shot_is_silent",
     [](SoundArena& s) {
         s.a.robot(0).gunheat = 40;
         s.a.rba(0).fire(10, 100);
     },
     {}},
    {"blast", [](SoundArena& s) { s.blast(); }, {{0x90, 40, 32}}},
    {"kill_with_three_left",
     [](SoundArena& s) {
         s.a.w.robotsLeft = 3;
         s.a.robot(1).kill();
     },
     {{0x90, 40, 127}}},
    {"last_kill_announces_the_winner_silently",
     [](SoundArena& s) {
         s.a.w.robotsLeft = 1;
         s.a.robot(1).kill();
     },
     {}},
    {"tick_after_a_shot_keeps_the_tone",
     [](SoundArena& s) {
         s.a.w.shotFired = true;
         fireToneTick(s.midi, s.a.w.shotFired);
     },
     {}},
    {"tick_without_a_shot_stops_the_tone", [](SoundArena& s) { fireToneTick(s.midi, s.a.w.shotFired); },
     {{0x81, 60, 0}}},
};

struct Events : ::testing::TestWithParam<EventCase> {};

}  // namespace

TEST_P(Events, SendExactlyTheseBytesWhileSoundIsOn) {
    SoundArena s;
    ASSERT_TRUE(s.midi.openMidi());
    GetParam().event(s);
    EXPECT_EQ(bytes(s.out.sent), GetParam().expected);
}

TEST_P(Events, SendNothingWhileSoundIsOff) {
    SoundArena s;
    GetParam().event(s);
    EXPECT_TRUE(s.out.sent.empty());
    EXPECT_EQ(s.out.opens, 0);  // never opened by the game itself

    soundChecked(s.midi, true);
    soundChecked(s.midi, false);  // on, then off again
    s.out.sent.clear();
    GetParam().event(s);
    EXPECT_TRUE(s.out.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Sound, Events, ::testing::ValuesIn(eventCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The gun tone: shots at 20 and 50 ms, the window's timer at 45, 90, 135 and
// 180 ms. Shots 30 ms apart keep it on; it stops at the first tick that finds
// no shot since the tick before (135 ms), and only once a note-off per tick.
TEST(FireTone, StopsAtTheFirstTickAfterAFullTickWithoutAShot) {
    SoundArena s;
    ASSERT_TRUE(s.midi.openMidi());
    struct Step {
        int ms;
        bool tick;  // else a shot
    };
    const Step steps[] = {{20, false}, {45, true}, {50, false}, {90, true}, {135, true}, {180, true}};
    std::vector<int> noteOffs;
    for (const Step& st : steps) {
        const size_t before = s.out.sent.size();
        if (st.tick)
            fireToneTick(s.midi, s.a.w.shotFired);
        else
            s.fire(5);
        for (size_t i = before; i < s.out.sent.size(); ++i)
            if ((s.out.sent[i] & 0xF0) == 0x80) {
                EXPECT_EQ(bytes({s.out.sent[i]})[0], (Bytes{0x81, 60, 0}));
                noteOffs.push_back(st.ms);
            }
    }
    EXPECT_EQ(noteOffs, (std::vector<int>{135, 180}));
}

TEST(FireTone, ContinuousFireKeepsItOn) {
    SoundArena s;
    ASSERT_TRUE(s.midi.openMidi());
    for (int tick = 0; tick < 20; ++tick) {
        s.fire(1);
        fireToneTick(s.midi, s.a.w.shotFired);
    }
    for (uint32_t p : s.out.sent) EXPECT_EQ(p & 0xF0, 0x90u);
    EXPECT_EQ(s.out.sent.size(), 40u);
}
