#include <gtest/gtest.h>

#include <vector>

#include "sound/midi.h"

using namespace gorvik;

namespace {

struct FakeOut : MidiOut {
    bool available = true;
    int opens = 0, closes = 0;
    std::vector<uint32_t> sent;
    bool open() override {
        ++opens;
        return available;
    }
    void close() override { ++closes; }
    void send(uint32_t packed) override { sent.push_back(packed); }
};

}  // namespace

TEST(MidiLib, PacksStatusAndDataBytesIntoOneMessage) {
    FakeOut out;
    MidiLib midi(&out);
    ASSERT_TRUE(midi.openMidi());
    midi.setProgram(0, 127);
    midi.setProgram(1, 80);
    midi.noteOn(1, 60, 50);
    midi.noteOn(0, 40, 127);
    midi.noteOff(1, 60);
    midi.noteOn(0, 300, 1);  // the note is held at 255
    midi.noteOff(2, -5);     // and at 0
    const std::vector<uint32_t> expected = {
        0xC0u | (127u << 8),         0xC1u | (80u << 8),   0x91u | (60u << 8) | (50u << 16),
        0x90u | (40u << 8) | (127u << 16), 0x81u | (60u << 8), 0x90u | (255u << 8) | (1u << 16),
        0x82u,
    };
    EXPECT_EQ(out.sent, expected);
}

TEST(MidiLib, NothingIsSentWhileClosedOrAfterAFailedOpen) {
    FakeOut out;
    MidiLib midi(&out);
    midi.noteOn(0, 40, 32);
    EXPECT_TRUE(out.sent.empty());

    out.available = false;
    EXPECT_FALSE(midi.openMidi());
    EXPECT_FALSE(midi.midiOpen());
    midi.noteOn(0, 40, 32);
    EXPECT_TRUE(out.sent.empty());

    out.available = true;
    ASSERT_TRUE(midi.openMidi());
    midi.closeMidi();
    midi.closeMidi();  // closing twice closes once
    EXPECT_EQ(out.closes, 1);
    midi.noteOff(1, 60);
    EXPECT_TRUE(out.sent.empty());

    MidiLib none;  // no device at all
    EXPECT_FALSE(none.openMidi());
}
