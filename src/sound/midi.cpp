#include "sound/midi.h"

#include <algorithm>

namespace gorvik {

bool MidiLib::openMidi() {
    if (midiOpen_) return true;
    midiOpen_ = out_ && out_->open();
    return midiOpen_;
}

void MidiLib::closeMidi() {
    if (!midiOpen_) return;
    out_->close();
    midiOpen_ = false;
}

void MidiLib::send(uint32_t status, uint32_t d1, uint32_t d2) {
    if (!midiOpen_) return;
    out_->send(status | (d1 << 8) | (d2 << 16));
}

void MidiLib::setProgram(int channel, int program) {
    send(0xC0u | static_cast<uint32_t>(channel), static_cast<uint32_t>(program), 0);
}

void MidiLib::noteOn(int channel, int note, int velocity) {
    send(0x90u | static_cast<uint32_t>(channel), static_cast<uint32_t>(std::clamp(note, 0, 255)),
         static_cast<uint32_t>(velocity));
}

void MidiLib::noteOff(int channel, int note) {
    send(0x80u | static_cast<uint32_t>(channel), static_cast<uint32_t>(std::clamp(note, 0, 255)), 0);
}

}  // namespace gorvik
