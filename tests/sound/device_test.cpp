// The real outputs without a sound card: which port is chosen, which bytes
// reach a port, and what happens where no audio device opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/device/short_message.h"
#include "sound/device/synth_midi_out.h"
#include "sound/device/system_midi_out.h"
#include "sound/scoped_env.h"
#include "support/fakes.h"
#include "support/temp_folder.h"

using namespace gorvik;
using namespace gorvik::test;

namespace {

// Sequencer port names as listed, the wanted port, the expected kind of choice and, for a port
// choice only, its index.
struct PortCase {
    std::vector<std::string> ports;
    std::string wanted;
    PortChoice::Kind kind;
    size_t index;
};

struct Ports : ::testing::TestWithParam<PortCase> {};

// Sample port names; the through port is the one the rule treats as silent unless it is asked for
// by name.
const std::string through = "Midi Through:Midi Through Port-0 14:0";
const std::string timidity = "TiMidity:TiMidity port 0 128:0";
const std::string fluid = "FLUID Synth (4021):Synth input port (4021:0) 129:0";

}  // namespace

TEST_P(Ports, AreChosenByTheRule) {
    const PortCase& c = GetParam();
    const PortChoice r = chooseMidiPort(c.ports, c.wanted);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind == PortChoice::port) {
        EXPECT_EQ(r.index, c.index);
    }
}

// With nothing wanted, the first port other than the through port is used, or the built-in
// synthesizer if there is none; "builtin" in any case picks the synthesizer; other text picks a
// port whose name or number contains it, ignoring case, and a wanted port that is absent means no
// sound at all.
INSTANTIATE_TEST_SUITE_P(
    Sound, Ports,
    ::testing::Values(PortCase{{}, "", PortChoice::builtin, 0},                       // no sequencer
                      PortCase{{through}, "", PortChoice::builtin, 0},                // only the silent port
                      PortCase{{through, timidity, fluid}, "", PortChoice::port, 1},  // first real one
                      PortCase{{fluid, through}, "", PortChoice::port, 0},
                      PortCase{{through, timidity}, "builtin", PortChoice::builtin, 0},
                      PortCase{{through, timidity}, "BuiltIn", PortChoice::builtin, 0},
                      PortCase{{through, timidity, fluid}, "fluid", PortChoice::port, 2},  // by name, any case
                      PortCase{{through, timidity, fluid}, "129:0", PortChoice::port, 2},  // by number
                      PortCase{{through, timidity}, "midi through", PortChoice::port, 0},  // asked for by name
                      PortCase{{through, timidity}, "Yamaha", PortChoice::none, 0},        // not there: no sound
                      PortCase{{}, "TiMidity", PortChoice::none, 0}));

TEST(ShortMessage, ChannelMessagesBecomeTheirBytes) {
    uint8_t b[3] = {9, 9, 9};
    // The message is packed with the status in the low byte, then the first and second data bytes;
    // the return is how many bytes go out.
    ASSERT_EQ(shortMessageBytes(0x91u | 60u << 8 | 50u << 16, b), 3u);
    EXPECT_EQ(b[0], 0x91);
    EXPECT_EQ(b[1], 60);
    EXPECT_EQ(b[2], 50);
    ASSERT_EQ(shortMessageBytes(0xC0u | 127u << 8, b), 2u);  // program change: one data byte
    EXPECT_EQ(b[0], 0xC0);
    EXPECT_EQ(b[1], 127);
    ASSERT_EQ(shortMessageBytes(0x81u | 60u << 8, b), 3u);
    EXPECT_EQ(b[2], 0);
    // Channel pressure, like program change, has one data byte, so the 0x80 in the top byte does
    // not make it fail.
    ASSERT_EQ(shortMessageBytes(0xD3u | 5u << 8 | 0x80u << 16, b), 2u);  // the unused byte is not looked at
}

TEST(ShortMessage, WhatNoPortMayReceiveIsDropped) {
    uint8_t b[3];
    // Data bytes must be below 128 and the status must have its top bit set; system reset 0xFF is
    // refused as well.
    EXPECT_EQ(shortMessageBytes(0x90u | 255u << 8 | 1u << 16, b), 0u);  // note 255: would read as a status
    EXPECT_EQ(shortMessageBytes(0x90u | 60u << 8 | 200u << 16, b), 0u);
    EXPECT_EQ(shortMessageBytes(0xC0u | 128u << 8, b), 0u);
    EXPECT_EQ(shortMessageBytes(0x3Cu, b), 0u);        // no status byte
    EXPECT_EQ(shortMessageBytes(0xFFu, b), 0u);        // system reset (channel -1 ORed in)
    EXPECT_EQ(shortMessageBytes(0xFFFFFFFFu, b), 0u);
}

TEST(SynthOpen, FailsWithoutItsSoundFont) {
    // The three settings are the sound font, the audio driver and an output file name.
    SynthMidiOut out({"/nonexistent/gorvik.sf2", "null", ""});
    EXPECT_FALSE(out.open());
    EXPECT_NE(out.status().find("sound font"), std::string::npos);
    out.send(0x90u | 60u << 8 | 100u << 16);  // closed: ignored
    out.close();
}

TEST(SynthOpen, RendersOnlyIntoANamedFile) {
    const std::string font = defaultSoundFont();
    ASSERT_FALSE(font.empty());
    SynthMidiOut out({font, "file", ""});
    // The file driver needs a file name, so an empty one fails the open; render is then called on
    // the unopened output.
    EXPECT_FALSE(out.open());
    out.render(0.1);
}

TEST(SynthOpen, FailsWhereTheAudioDriverCannotOpen) {
    const std::string font = defaultSoundFont();
    ASSERT_FALSE(font.empty()) << "no General MIDI sound font installed (timgm6mb-soundfont)";
    SynthMidiOut out({font, "no-such-driver", ""});
    EXPECT_FALSE(out.open());
    EXPECT_NE(out.status().find("no-such-driver"), std::string::npos) << out.status();
    TestPlatform platform;
    MidiLib midi(&out, &platform);
    // Turning sound on makes MidiLib try the open; the failure is reported through the platform as
    // exactly one message box.
    soundChecked(midi, true);
    EXPECT_FALSE(midi.midiOpen());
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, cannotOpenMidiText);
    midi.noteOn(0, 40, 127);
}

TEST(SynthOpen, OpensAndClosesAgainAndAgain) {
    const std::string font = defaultSoundFont();
    ASSERT_FALSE(font.empty());
    SynthMidiOut out({font, "null", ""});
    MidiLib midi(&out);
    // soundChecked true opens and false closes; three rounds check that the output reopens after
    // each close, with no message dropped along the way.
    for (int i = 0; i < 3; ++i) {
        soundChecked(midi, true);
        ASSERT_TRUE(midi.midiOpen()) << out.status();
        EXPECT_EQ(out.status(), "null");
        midi.noteOn(1, 60, 50);
        midi.noteOn(0, 45, 50);
        soundChecked(midi, false);
    }
    midi.noteOn(0, 40, 127);  // after close: ignored
    EXPECT_EQ(out.dropped(), 0u);
}

// A stalled audio side (here: nothing rendered) never makes send wait: the
// queue fills and further messages are dropped until it is emptied.
TEST(SynthQueue, DropsWhatDoesNotFitInsteadOfWaiting) {
    const std::string font = defaultSoundFont();
    ASSERT_FALSE(font.empty());
    TempFolder dir;
    SynthMidiOut out({font, "file", dir.file("q.wav")});
    ASSERT_TRUE(out.open()) << out.status();
    const size_t extra = 76;
    // queueSize + 76 notes with nothing rendered: the queue holds queueSize of them and counts the
    // 76 it could not take.
    for (size_t i = 0; i < SynthMidiOut::queueSize + extra; ++i) out.send(0x90u | 40u << 8 | 1u << 16);
    EXPECT_EQ(out.pending(), SynthMidiOut::queueSize);
    EXPECT_EQ(out.dropped(), extra);
    out.render(0.01);  // the audio side takes them all
    EXPECT_EQ(out.pending(), 0u);
    out.send(0x80u | 40u << 8);
    EXPECT_EQ(out.pending(), 1u);
    EXPECT_EQ(out.dropped(), extra);
    out.close();
    out.send(0x80u | 40u << 8);  // closed: not queued
    EXPECT_TRUE(out.open());
    EXPECT_EQ(out.pending(), 0u);  // a new open starts with an empty queue
}

TEST(SystemOut, ANamedPortThatIsNotThereMeansNoSound) {
    // ScopedEnv sets the variable for this test only; a port name that no sequencer lists leads to
    // no sound, so the open fails and one box reports it.
    ScopedEnv port("GORVIK_MIDI_PORT", "gorvik-no-such-port");
    auto out = makeSystemMidiOut();
    TestPlatform platform;
    MidiLib midi(out.get(), &platform);
    soundChecked(midi, true);
    EXPECT_FALSE(midi.midiOpen());
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, cannotOpenMidiText);
}

TEST(SystemOut, TheBuiltInSynthesizerWithoutAnAudioDeviceMeansNoSound) {
    ScopedEnv port("GORVIK_MIDI_PORT", "builtin");
    // The built-in synthesizer is chosen but its audio driver cannot open, so neither does the
    // output; its description still names the synthesizer.
    ScopedEnv driver("GORVIK_AUDIO_DRIVER", "no-such-driver");
    SystemMidiOut out;
    EXPECT_FALSE(out.open());
    EXPECT_NE(out.description().find("built-in synthesizer"), std::string::npos) << out.description();
    out.send(0x90u | 60u << 8 | 100u << 16);
}

TEST(SystemOut, TheBuiltInSynthesizerPlaysWhereItsDriverOpens) {
    ScopedEnv port("GORVIK_MIDI_PORT", "builtin");
    ScopedEnv driver("GORVIK_AUDIO_DRIVER", "null");
    SystemMidiOut out;
    MidiLib midi(&out);
    soundChecked(midi, true);
    ASSERT_TRUE(midi.midiOpen()) << out.description();
    // The description names the synthesizer and, in parentheses, the driver that opened.
    EXPECT_EQ(out.description(), "built-in synthesizer (null)");
    midi.noteOn(0, 40, 127);
    soundChecked(midi, false);
}

TEST(SystemOut, TheSoundFontCanBeNamed) {
    {
        ScopedEnv font("GORVIK_SOUNDFONT", "/somewhere/else.sf2");
        EXPECT_EQ(defaultSoundFont(), "/somewhere/else.sf2");
    }
    ScopedEnv font("GORVIK_SOUNDFONT", nullptr);
    EXPECT_EQ(defaultSoundFont(), "/usr/share/sounds/sf2/TimGM6mb.sf2");
}

TEST(SystemOut, AFailedOpenOnTheSoundCardSaysSoInOneLine) {
    // The ALSA library would print its own lines for each device it tries.
    ScopedEnv port("GORVIK_MIDI_PORT", "builtin");
    ScopedEnv driver("GORVIK_AUDIO_DRIVER", "alsa");
    SystemMidiOut out;
    ::testing::internal::CaptureStderr();
    // Stderr is captured across the open so that any lines the ALSA library prints on failure
    // would be counted.
    const bool opened = out.open();
    const std::string said = ::testing::internal::GetCapturedStderr();
    out.close();
    // On a machine where the card does open there is no failure message to check.
    if (opened) GTEST_SKIP() << "this machine has a sound card";
    EXPECT_TRUE(said.starts_with("gorvik: sound: ")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
}
