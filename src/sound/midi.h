// The arena's sound effects: MIDI notes sent to the first output device.
#pragma once

#include <cstdint>
#include <memory>

namespace gorvik {

// One MIDI output port. Implementations: ALSA (through RtMidi) and test doubles.
class MidiOut {
public:
    virtual ~MidiOut() = default;
    virtual bool open() = 0;                     // false: no device
    virtual void close() = 0;
    virtual void send(uint32_t packed) = 0;      // status | data1 << 8 | data2 << 16
};

// Opens, closes and plays through a MidiOut. Every send is skipped while the
// device is not open.
class MidiLib {
public:
    explicit MidiLib(MidiOut* out = nullptr) : out_(out) {}
    void setOut(MidiOut* out) { out_ = out; }
    bool openMidi();   // false when the device cannot be opened
    void closeMidi();
    bool midiOpen() const { return midiOpen_; }
    void setProgram(int channel, int program);
    void noteOn(int channel, int note, int velocity);
    void noteOff(int channel, int note);

private:
    void send(uint32_t status, uint32_t d1, uint32_t d2);
    MidiOut* out_;
    bool midiOpen_ = false;
};

}  // namespace gorvik
