// The sound output the arena window uses: a synthesizer port of the ALSA
// sequencer when there is one, else the built-in synthesizer.
//
// Which one is chosen each time the device opens ("Enable sound" checked):
//   GORVIK_MIDI_PORT unset or empty: the first output port of the sequencer
//     that is not "Midi Through" (which only passes notes on, silently);
//     without one, the built-in synthesizer.
//   GORVIK_MIDI_PORT=builtin: the built-in synthesizer.
//   GORVIK_MIDI_PORT=text: the first output port whose name contains the text
//     (any letter case), e.g. "TiMidity" or "128:0"; none: no sound.
// The built-in synthesizer plays the sound font GORVIK_SOUNDFONT, else the
// first of the General MIDI fonts Debian installs in /usr/share/sounds/sf2
// (TimGM6mb.sf2, default-GM.sf2, FluidR3_GM.sf2); it plays through
// GORVIK_AUDIO_DRIVER (a FluidSynth driver name) when set, else PulseAudio
// (or PipeWire's PulseAudio service), else ALSA.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sound/midi.h"

namespace gorvik {

struct PortChoice {
    enum Kind { port, builtin, none } kind = builtin;
    size_t index = 0;  // into the port list, when kind is port
};

// The rule above, on a list of port names and the value of GORVIK_MIDI_PORT.
PortChoice chooseMidiPort(const std::vector<std::string>& ports, std::string_view wanted);

// The built-in synthesizer's sound font by the rule above; empty when none exists.
std::string defaultSoundFont();

class SystemMidiOut : public MidiOut {
public:
    SystemMidiOut();
    ~SystemMidiOut() override;
    bool open() override;
    void close() override;
    void send(uint32_t packed) override;
    // What plays ("ALSA port ...", "built-in synthesizer (pulseaudio)"), or
    // why the last open failed.
    const std::string& description() const { return description_; }

private:
    std::unique_ptr<MidiOut> active_;
    std::string description_;
};

// For the window: nothing is opened until openMidi.
std::unique_ptr<MidiOut> makeSystemMidiOut();

}  // namespace gorvik
