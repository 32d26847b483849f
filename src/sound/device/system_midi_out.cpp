/*
 * Picks the sound output each time it opens, either an ALSA sequencer port or the built-in
 * synthesizer, and forwards every message to whichever one opened. chooseMidiPort holds the
 * selection rule and works on a plain list of names, apart from the live sequencer. open() applies
 * that rule and, for the synthesizer, takes the sound font and the audio driver from the
 * environment. description_ records what plays, or why nothing does.
 */
#include "sound/device/system_midi_out.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "sound/device/alsa_midi_out.h"
#include "sound/device/synth_midi_out.h"

namespace gorvik {

namespace {

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values;
    // only single bytes are lowered.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

// With a name given, the match is a substring in any letter case and the first port wins: "20:0"
// picks "Port A 20:0". "builtin" is tested before the list, so no port can be picked by that word.
PortChoice chooseMidiPort(const std::vector<std::string>& ports, std::string_view wanted) {
    if (wanted.empty()) {
        for (size_t i = 0; i < ports.size(); ++i)
            if (!ports[i].starts_with("Midi Through")) return {PortChoice::port, i};
        return {PortChoice::builtin, 0};
    }
    const std::string w = lower(wanted);
    if (w == "builtin") return {PortChoice::builtin, 0};
    for (size_t i = 0; i < ports.size(); ++i)
        if (lower(ports[i]).find(w) != std::string::npos) return {PortChoice::port, i};
    return {PortChoice::none, 0};
}

std::string defaultSoundFont() {
    const std::string chosen = env("GORVIK_SOUNDFONT");
    if (!chosen.empty()) return chosen;
    std::error_code ec;
    for (const char* f : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                          "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
        if (std::filesystem::is_regular_file(f, ec)) return f;
    return "";
}

SystemMidiOut::SystemMidiOut() = default;

SystemMidiOut::~SystemMidiOut() { close(); }

bool SystemMidiOut::open() {
    close();
    const std::string wanted = env("GORVIK_MIDI_PORT");
    const std::vector<std::string> ports =
        lower(wanted) == "builtin" ? std::vector<std::string>{} : alsaOutputPorts();
    const PortChoice choice = chooseMidiPort(ports, wanted);
    if (choice.kind == PortChoice::port) {
        auto port = std::make_unique<AlsaMidiOut>(ports[choice.index]);
        if (port->open()) {
            description_ = "ALSA port " + ports[choice.index];
            active_ = std::move(port);
            return true;
        }
        description_ = "cannot open the ALSA port " + ports[choice.index];
        // A port found on its own that will not open falls through to the synthesizer; a port
        // asked for by name that fails leaves no sound.
        if (!wanted.empty()) {
            std::cerr << "gorvik: sound: " << description_ << "\n";
            return false;
        }
    } else if (choice.kind == PortChoice::none) {
        description_ = "no MIDI output port matches GORVIK_MIDI_PORT=" + wanted;
        std::cerr << "gorvik: sound: " << description_ << "\n";
        return false;
    }
    // The file name stays empty, so GORVIK_AUDIO_DRIVER=file makes the synthesizer's open fail.
    auto synth = std::make_unique<SynthMidiOut>(SynthOptions{defaultSoundFont(), env("GORVIK_AUDIO_DRIVER"), ""});
    if (synth->open()) {
        description_ = "built-in synthesizer (" + synth->status() + ")";
        active_ = std::move(synth);
        return true;
    }
    description_ = "built-in synthesizer: " + synth->status();
    std::cerr << "gorvik: sound: " << description_ << "\n";
    return false;
}

void SystemMidiOut::close() {
    if (active_) active_->close();
    active_.reset();
}

void SystemMidiOut::send(uint32_t packed) {
    if (active_) active_->send(packed);
}

std::unique_ptr<MidiOut> makeSystemMidiOut() { return std::make_unique<SystemMidiOut>(); }

}  // namespace gorvik
