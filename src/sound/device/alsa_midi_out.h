// A port of the ALSA sequencer, through RtMidi: a hardware synthesizer, a
// sound card's wavetable, or a software synthesizer running as a service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sound/midi.h"

class RtMidiOut;

namespace gorvik {

// The output ports of the ALSA sequencer, by their RtMidi names
// ("client:port client-number:port-number"). Empty when there is no sequencer.
std::vector<std::string> alsaOutputPorts();

class AlsaMidiOut : public MidiOut {
public:
    // The port whose name is `portName`; it is looked up again at open, since
    // port numbers change as programs come and go.
    explicit AlsaMidiOut(std::string portName);
    ~AlsaMidiOut() override;
    bool open() override;
    void close() override;
    void send(uint32_t packed) override;
    const std::string& portName() const { return portName_; }

private:
    std::string portName_;
    std::unique_ptr<RtMidiOut> out_;
};

}  // namespace gorvik
