// The arena's sound effects: MIDI channel messages sent to one output port.
#pragma once

#include <cstdint>

namespace gorvik {

class Platform;

// What the player sees when no sound output can be opened.
inline constexpr const char* cannotOpenMidiText =
    "Cannot open midi. Either you have no sound card or another program is hogging the midi.";

// One MIDI output port. Implementations: the ALSA sequencer, the built-in
// synthesizer (src/sound/device) and test doubles.
class MidiOut {
public:
    virtual ~MidiOut() = default;
    virtual bool open() = 0;                     // false: no device
    virtual void close() = 0;
    // One short message: status | data1 << 8 | data2 << 16. Must return at
    // once: it is called from the match loop.
    virtual void send(uint32_t packed) = 0;
};

// Opens, closes and plays through a MidiOut. Every send is skipped while the
// device is not open. A failed open shows the message box through the
// platform, when there is one.
class MidiLib {
public:
    explicit MidiLib(MidiOut* out = nullptr, Platform* platform = nullptr) : out_(out), platform_(platform) {}
    void setOut(MidiOut* out) { out_ = out; }
    void setPlatform(Platform* platform) { platform_ = platform; }
    bool openMidi();   // false when the device cannot be opened
    void closeMidi();
    bool midiOpen() const { return midiOpen_; }
    void setProgram(int channel, int program);
    void noteOn(int channel, int note, int velocity);
    void noteOff(int channel, int note);

private:
    void send(uint32_t status, uint32_t d1, uint32_t d2);
    MidiOut* out_;
    Platform* platform_;
    bool midiOpen_ = false;
};

// The "Enable sound" check box: checked opens the device and chooses the
// instruments (channel 0 the gunshot, channel 1 the square-wave lead);
// cleared closes it. The window also calls it with false when it closes
// while the box is checked.
void soundChecked(MidiLib& midi, bool checked);

// One tick of the window's 45 ms timer: a shot since the last tick keeps the
// gun tone on; a full tick without one stops it.
void fireToneTick(MidiLib& midi, bool& shotFired);

}  // namespace gorvik
