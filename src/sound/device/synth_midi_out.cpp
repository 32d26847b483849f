/*
 * Plays MIDI short messages through FluidSynth into an audio driver, a thread of its own that
 * renders in real time and discards the sound, or a WAV file. open() builds the settings, the
 * synthesizer and the sound font, then the chosen output. Each failure leaves a reason in status_
 * and tears down what was built through shutDown(). send() on the game side only writes into a
 * one-producer, one-consumer ring of packed messages. pump() on the rendering side (renderPeriod,
 * called by the driver or the null thread, or render() for files) drains that ring into apply(),
 * which calls the synthesizer.
 */
#include "sound/device/synth_midi_out.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>

#include "sound/device/short_message.h"

namespace gorvik {

namespace {

// FluidSynth reports through a process-wide log. Its errors become the reason
// an open failed (status()); its warnings and chatter are not for players.
std::mutex logMutex;
// Shared by every instance and guarded by logMutex; it holds only the latest panic or error
// message, each new one overwriting the last, until takeError() empties it.
std::string lastError;

// Registered for all five levels, so warnings, info and debug output are swallowed too; only panic
// and error text is kept. A null message is stored as an empty string.
void keepError(int level, const char* message, void*) {
    if (level != FLUID_PANIC && level != FLUID_ERR) return;
    std::lock_guard lock(logMutex);
    lastError = message ? message : "";
}

// The ALSA library prints its own lines for every device it cannot open
// (several per attempt); a failed open is reported once, by our caller.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The log handlers belong to the whole process, so they are installed once; call_once also keeps
// two first opens on different threads from racing on them.
void quietLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(quietAlsa);
        fluid_set_log_function(FLUID_PANIC, keepError, nullptr);
        fluid_set_log_function(FLUID_ERR, keepError, nullptr);
        fluid_set_log_function(FLUID_WARN, keepError, nullptr);
        fluid_set_log_function(FLUID_INFO, keepError, nullptr);
        fluid_set_log_function(FLUID_DBG, keepError, nullptr);
    });
}

// The swap moves the message out and leaves lastError empty, so a later failure never carries a
// stale reason from an earlier one.
std::string takeError() {
    std::lock_guard lock(logMutex);
    std::string e;
    e.swap(lastError);
    return e;
}

}  // namespace

SynthMidiOut::SynthMidiOut(SynthOptions options) : options_(std::move(options)) {}

SynthMidiOut::~SynthMidiOut() { shutDown(); }

bool SynthMidiOut::open() {
    shutDown();
    quietLog();
    // Throws away anything logged before this attempt, so that text cannot be reported as the
    // reason this open failed.
    takeError();
    std::error_code ec;
    // With an error_code, is_regular_file does not throw; a missing path or a directory both end
    // here, with status_ naming the path.
    if (options_.soundFont.empty() || !std::filesystem::is_regular_file(options_.soundFont, ec)) {
        status_ = "no sound font at \"" + options_.soundFont + "\"";
        return false;
    }
    settings_ = new_fluid_settings();
    if (!settings_) {
        status_ = "cannot create the synthesizer settings";
        return false;
    }
    // Only the audio side calls the synthesizer once it runs (see pump), so
    // it needs no lock of its own.
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_settings_setnum(settings_, "synth.gain", options_.gain);
    // Gunshots are never switched off and ring for seconds; in a busy match
    // hundreds would overlap. 64 voices (the oldest give way) sound the same
    // and keep the audio thread near 6 % of a core instead of 16 %.
    fluid_settings_setint(settings_, "synth.polyphony", 64);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setstr(settings_, "audio.pulseaudio.media-role", "game");
    synth_ = new_fluid_synth(settings_);
    // A null synthesizer and a failed load share one message, with whatever error the log caught
    // appended after a colon.
    if (!synth_ || fluid_synth_sfload(synth_, options_.soundFont.c_str(), 1) == FLUID_FAILED) {
        const std::string why = takeError();
        status_ = "cannot load the sound font \"" + options_.soundFont + "\"" + (why.empty() ? "" : ": " + why);
        shutDown();
        return false;
    }
    // The ring counters start from zero for each open, so messages left over from a previous
    // output are never played.
    head_.store(0);
    tail_.store(0);
    stop_.store(false);

    // File output starts no thread: nothing is rendered, and the queue is not drained, until
    // render() is called.
    if (options_.driver == "file") {
        if (options_.fileName.empty()) {
            status_ = "no file named to render into";
            shutDown();
            return false;
        }
        fluid_settings_setstr(settings_, "audio.file.name", options_.fileName.c_str());
        fluid_settings_setstr(settings_, "audio.file.type", "wav");
        fluid_settings_setstr(settings_, "audio.file.format", "float");
        file_ = new_fluid_file_renderer(synth_);
        if (!file_) {
            const std::string why = takeError();
            status_ = "cannot write \"" + options_.fileName + "\"" + (why.empty() ? "" : ": " + why);
            shutDown();
            return false;
        }
        status_ = "file";
        return true;
    }
    // The thread calls renderPeriod at the pace of the sample rate, so queued messages are still
    // taken and the queue does not fill even though nothing is heard.
    if (options_.driver == "null") {
        null_ = std::thread([this] { nullThread(); });
        status_ = "null";
        return true;
    }
    // The desktop's sound server first (PipeWire serves PulseAudio clients
    // too), then the sound card through ALSA.
    const std::vector<std::string> drivers =
        options_.driver.empty() ? std::vector<std::string>{"pulseaudio", "alsa"}
                                : std::vector<std::string>{options_.driver};
    // Collects one reason per driver tried, joined by "; ", e.g. "pulseaudio: cannot open; alsa: "
    // followed by the logged error.
    std::string why;
    for (const std::string& d : drivers) {
        if (fluid_settings_setstr(settings_, "audio.driver", d.c_str()) != FLUID_OK) {
            why += (why.empty() ? "" : "; ") + d + ": no such audio driver";
            continue;
        }
        // The driver's thread calls renderPeriod with this object for every period; the first
        // driver that opens wins, and status_ names it.
        driver_ = new_fluid_audio_driver2(settings_, renderPeriod, this);
        if (driver_) {
            status_ = d;
            return true;
        }
        const std::string e = takeError();
        why += (why.empty() ? "" : "; ") + d + ": " + (e.empty() ? "cannot open" : e);
    }
    status_ = "no audio output (" + why + ")";
    shutDown();
    return false;
}

// The threads that call renderPeriod (the null thread, then the driver) are stopped before the
// synthesizer they render from is deleted, and the settings go last. Each pointer is nulled, so a
// second call, as from open() and then the destructor, does nothing.
void SynthMidiOut::shutDown() {
    if (null_.joinable()) {
        stop_.store(true);
        null_.join();
    }
    if (driver_) delete_fluid_audio_driver(driver_);  // waits for the audio thread
    driver_ = nullptr;
    if (file_) delete_fluid_file_renderer(file_);  // finishes the file
    file_ = nullptr;
    if (synth_) delete_fluid_synth(synth_);
    synth_ = nullptr;
    if (settings_) delete_fluid_settings(settings_);
    settings_ = nullptr;
}

void SynthMidiOut::close() { shutDown(); }

// Producer side. The ring is full when head minus tail reaches queueSize: head 1030 and tail 6
// give 1024, so the message is counted as dropped. The release store of head publishes the slot's
// write before the consumer can read it. Since head is read and written without a
// compare-and-swap, only one thread may call send(). While closed, messages are simply ignored.
void SynthMidiOut::send(uint32_t packed) {
    if (!synth_) return;
    const uint64_t h = head_.load(std::memory_order_relaxed);
    if (h - tail_.load(std::memory_order_acquire) >= queueSize) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    queue_[h % queueSize] = packed;
    head_.store(h + 1, std::memory_order_release);
}

// Consumer side. The acquire load of head makes the slots written before it visible; the release
// store of tail lets send() reuse a slot only once it has been applied. The counters never wrap
// back, and slots are taken modulo queueSize: t = 1025 reads slot 1.
void SynthMidiOut::pump() {
    const uint64_t h = head_.load(std::memory_order_acquire);
    uint64_t t = tail_.load(std::memory_order_relaxed);
    for (; t != h; ++t) apply(queue_[t % queueSize]);
    tail_.store(t, std::memory_order_release);
}

// Messages that shortMessageBytes rejects are skipped; the low four bits of the status byte give
// the channel, 0 to 15.
void SynthMidiOut::apply(uint32_t packed) {
    uint8_t b[3];
    if (shortMessageBytes(packed, b) == 0) return;
    const int channel = b[0] & 0x0F;
    switch (b[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, channel, b[1]); break;
    case 0x90: fluid_synth_noteon(synth_, channel, b[1], b[2]); break;  // velocity 0: a note-off
    case 0xA0: fluid_synth_key_pressure(synth_, channel, b[1], b[2]); break;
    case 0xB0: fluid_synth_cc(synth_, channel, b[1], b[2]); break;
    case 0xC0: fluid_synth_program_change(synth_, channel, b[1]); break;
    case 0xD0: fluid_synth_channel_pressure(synth_, channel, b[1]); break;
    // The 14-bit bend is the low seven bits from b[1] and the high seven from b[2]: b[1] = 0, b[2]
    // = 64 give 8192, the centre.
    case 0xE0: fluid_synth_pitch_bend(synth_, channel, b[1] | (b[2] << 7)); break;
    }
}

// Drains the queue before rendering, so every message sent before this period is heard in it.
int SynthMidiOut::renderPeriod(void* self, int len, int nfx, float* fx[], int nout, float* out[]) {
    auto* s = static_cast<SynthMidiOut*>(self);
    s->pump();
    if (nfx == 0 && nout >= 2) {
        // No separate effect buffers: reverb and chorus go into the dry mix.
        float* mixed[4] = {out[0], out[1], out[0], out[1]};
        return fluid_synth_process(s->synth_, len, 4, mixed, nout, out);
    }
    return fluid_synth_process(s->synth_, len, nfx, fx, nout, out);
}

// 512 frames at 44100 Hz make a period of about 11.6 ms. Advancing the deadline by whole periods,
// instead of sleeping one period after each render, keeps lateness from adding up. The rate falls
// back to 44100 when the setting cannot be read.
void SynthMidiOut::nullThread() {
    constexpr int frames = 512;
    double rate = 44100;
    fluid_settings_getnum(settings_, "synth.sample-rate", &rate);
    const auto period = std::chrono::duration<double>(frames / rate);
    std::vector<float> left(frames), right(frames);
    auto next = std::chrono::steady_clock::now();
    while (!stop_.load()) {
        // Cleared each period, since fluid_synth_process adds its output into these buffers
        // instead of writing over them.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float* out[2] = {left.data(), right.data()};
        renderPeriod(this, frames, 0, nullptr, 2, out);
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(next);
    }
}

// NaN, zero and negative durations are rejected by !(seconds > 0); longer ones are capped at an
// hour. Blocks are rounded up: one second at 44100 Hz with a period of 64 gives 689.06, so 690
// blocks. Rendering stops at the first block that fails to write.
void SynthMidiOut::render(double seconds) {
    if (!file_ || !(seconds > 0)) return;
    seconds = std::min(seconds, 3600.0);
    int period = 64;
    double rate = 44100;
    fluid_settings_getint(settings_, "audio.period-size", &period);
    fluid_settings_getnum(settings_, "synth.sample-rate", &rate);
    const long blocks = std::lround(std::ceil(seconds * rate / period));
    for (long i = 0; i < blocks; ++i) {
        pump();
        if (fluid_file_renderer_process_block(file_) != FLUID_OK) break;
    }
}

}  // namespace gorvik
