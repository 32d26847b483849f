#include "sound/device/alsa_midi_out.h"

#include <rtmidi/RtMidi.h>

#include <filesystem>

#include "sound/device/short_message.h"

namespace gorvik {

namespace {

// RtMidi reports through exceptions or, once set, this callback. Every
// failure already shows as a failed open or a lost note, so stay quiet.
void ignoreError(RtMidiError::Type, const std::string&, void*) {}

std::unique_ptr<RtMidiOut> makeClient() {
    // Without the sequencer device the library would only print its failure.
    std::error_code ec;
    if (!std::filesystem::exists("/dev/snd/seq", ec)) return nullptr;
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Gorvik");
        out->setErrorCallback(ignoreError, nullptr);
        return out;
    } catch (const std::exception&) {
        return nullptr;  // no sequencer (/dev/snd/seq missing or not allowed)
    }
}

}  // namespace

std::vector<std::string> alsaOutputPorts() {
    std::vector<std::string> names;
    auto out = makeClient();
    if (!out) return names;
    try {
        const unsigned n = out->getPortCount();
        for (unsigned i = 0; i < n; ++i) names.push_back(out->getPortName(i));
    } catch (const std::exception&) {
    }
    return names;
}

AlsaMidiOut::AlsaMidiOut(std::string portName) : portName_(std::move(portName)) {}

AlsaMidiOut::~AlsaMidiOut() { close(); }

bool AlsaMidiOut::open() {
    close();
    auto out = makeClient();
    if (!out) return false;
    try {
        const unsigned n = out->getPortCount();
        for (unsigned i = 0; i < n; ++i) {
            if (out->getPortName(i) != portName_) continue;
            out->openPort(i, "Gorvik sound");
            if (!out->isPortOpen()) return false;
            out_ = std::move(out);
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

void AlsaMidiOut::close() {
    if (!out_) return;
    try {
        out_->closePort();
    } catch (const std::exception&) {
    }
    out_.reset();
}

void AlsaMidiOut::send(uint32_t packed) {
    uint8_t bytes[3];
    const size_t size = shortMessageBytes(packed, bytes);
    if (!out_ || size == 0) return;
    try {
        // The sequencer client is opened non-blocking: a full queue drops
        // the event instead of waiting.
        out_->sendMessage(bytes, size);
    } catch (const std::exception&) {
    }
}

}  // namespace gorvik
