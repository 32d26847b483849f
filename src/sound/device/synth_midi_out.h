// The built-in synthesizer: FluidSynth with a General MIDI sound font, for
// the many desktops that have no MIDI synthesizer port.
//
// send() never touches the synthesizer: it puts the message into a small
// lock-free queue that the audio thread empties at the start of every period
// it renders. The match loop thus never waits for the audio device or for a
// lock the audio thread holds. When the queue is full (the audio thread has
// stalled) a message is dropped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "sound/midi.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;
struct _fluid_file_renderer_t;

namespace gorvik {

struct SynthOptions {
    std::string soundFont;  // the .sf2 file
    // Where the sound goes:
    //   ""      the desktop's sound server (PulseAudio, also PipeWire's), then ALSA
    //   "null"  nowhere: our own thread renders in real time and throws it away
    //   "file"  into `fileName` (a WAV file), only as far as render() is called
    //   any other: that FluidSynth audio driver ("pulseaudio", "alsa", "jack", ...)
    std::string driver;
    std::string fileName;
    double gain = 0.8;  // a death peaks at about a third of full scale
};

class SynthMidiOut : public MidiOut {
public:
    explicit SynthMidiOut(SynthOptions options);
    ~SynthMidiOut() override;
    SynthMidiOut(const SynthMidiOut&) = delete;
    SynthMidiOut& operator=(const SynthMidiOut&) = delete;

    bool open() override;
    void close() override;
    void send(uint32_t packed) override;

    // "file" output: renders `seconds` of sound into the file, taking the
    // messages sent so far at the start. Does nothing while closed.
    void render(double seconds);

    // The audio driver that opened ("pulseaudio", "alsa", "null", "file"), or
    // why the last open failed.
    const std::string& status() const { return status_; }
    // Messages sent but not yet taken by the audio side.
    uint64_t pending() const {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
    }
    // Messages dropped because the queue was full.
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

    static constexpr size_t queueSize = 1024;

private:
    void pump();  // audio side: hands the queued messages to the synthesizer
    void apply(uint32_t packed);
    static int renderPeriod(void* self, int len, int nfx, float* fx[], int nout, float* out[]);
    void nullThread();
    void shutDown();

    SynthOptions options_;
    std::string status_;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_audio_driver_t* driver_ = nullptr;
    _fluid_file_renderer_t* file_ = nullptr;
    std::thread null_;
    std::atomic<bool> stop_{false};

    std::array<uint32_t, queueSize> queue_{};
    std::atomic<uint64_t> head_{0};  // written by send()
    std::atomic<uint64_t> tail_{0};  // written by the audio side
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace gorvik
