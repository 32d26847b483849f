/*
 * Packs MIDI channel messages into one word and passes them to a MidiOut only while it is open.
 * The free functions open or close the device, pick the two instruments, and stop channel 1's note
 * 60 once a timer tick passes with no shot.
 */
#include "sound/midi.h"

#include <algorithm>

#include "engine/platform.h"

namespace gorvik {

bool MidiLib::openMidi() {
    if (midiOpen_) return true;
    // With no output set, the open fails and the message box is shown when a platform is set.
    midiOpen_ = out_ && out_->open();
    if (!midiOpen_ && platform_) platform_->messageBox(cannotOpenMidiText, "");
    return midiOpen_;
}

void MidiLib::closeMidi() {
    if (!midiOpen_) return;
    out_->close();
    midiOpen_ = false;
}

void MidiLib::send(uint32_t status, uint32_t d1, uint32_t d2) {
    if (!midiOpen_) return;
    // Status goes in the low byte and the data bytes above it: note-on 0x91, note 60, velocity 100
    // packs to 0x643C91.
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

void soundChecked(MidiLib& midi, bool checked) {
    if (!checked) {
        midi.closeMidi();
        return;
    }
    midi.openMidi();
    midi.setProgram(0, 127);  // General MIDI Gunshot
    midi.setProgram(1, 80);   // General MIDI Lead 1 (square)
}

void fireToneTick(MidiLib& midi, bool& shotFired) {
    if (shotFired)
        shotFired = false;
    else
        midi.noteOff(1, 60);
}

}  // namespace gorvik
