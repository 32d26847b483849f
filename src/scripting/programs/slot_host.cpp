#include "scripting/programs/slot_host.h"


#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "scripting/languages.h"

namespace gorvik {

namespace {
bool timedOut(const ScriptHost& e) {
    const Language* l = languageNamed(e.language());
    return l && e.error().number == l->timeoutError;
}
}  // namespace

SlotHost::SlotHost() { engine_ = make(languages().front().name); }
SlotHost::~SlotHost() = default;

std::unique_ptr<ScriptHost> SlotHost::make(std::string_view language) {
    const Language* l = languageNamed(language);
    std::unique_ptr<ScriptHost> e = (l ? *l : languages().front()).make();
    e->setSafeSubset(safe_);
    e->setTimeout(timeoutMs_);
    e->setEnv(engineEnv());
    e->setMemoryLimit(memoryLimit_);
    // The game's handler may clear the error: whether it was a time-out is
    // noted first.
    ScriptHost* raw = e.get();
    e->setErrorHandler([this, raw] {
        if (timedOut(*raw)) sawTimeout_ = true;
        if (onError_) onError_();
    });
    return e;
}

void SlotHost::setLanguage(std::string_view language) {
    if (language == engine_->language()) return;
    // The slot's previous program goes with its engine (and its debugger).
    engine_ = make(language);
    game_ = {};
    satOutLastGame_ = false;
}

void SlotHost::setSafeSubset(bool safe) {
    safe_ = safe;
    engine_->setSafeSubset(safe);
}

void SlotHost::setErrorHandler(std::function<void()> onError) { onError_ = std::move(onError); }

void SlotHost::setTimeout(int ms) {
    timeoutMs_ = ms;
    engine_->setTimeout(ms);
}

void SlotHost::setEnv(ScriptEnv env) {
    env_ = std::move(env);
    engine_->setEnv(engineEnv());
}

// The engine does not know its slot: the report of a call that does not
// come back names it here.
ScriptEnv SlotHost::engineEnv() {
    ScriptEnv env = env_;
    if (env_.notAnswering)
        env.notAnswering = [this, report = env_.notAnswering](int, int64_t ms) { report(slot_, ms); };
    return env;
}

}  // namespace gorvik

namespace gorvik {

namespace {

// Processor time is charged per call without reading the thread's
// processor clock each time: that read is a system call, and on some
// virtual machines it costs more than a short routine does. A call is
// timed on the steady clock (less the time a debugger held), and charged
// that time times the share of the processor this thread had over the last
// stretch of at least `stretch`, which the real processor clock measures at
// the stretch's end. The call that closes a stretch is charged at that
// stretch's share, so a call longer than a stretch is charged its own.
class ProcessorShare {
public:
    static constexpr auto stretch = std::chrono::milliseconds(10);

    // The processor time, in microseconds, of a call that took `wall` of
    // the steady clock and ended at `end` (both without held time).
    int64_t charge(ScriptClock::Clock::duration wall, ScriptClock::Clock::time_point end) {
        if (!started_) {
            // The first call on this thread: the stretch starts with it.
            started_ = true;
            from_ = end - wall;
            cpuFrom_ = cpuNow() - std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
        }
        if (end - from_ >= stretch) {
            const int64_t cpu = cpuNow();
            const double wallUs = std::chrono::duration<double, std::micro>(end - from_).count();
            share_ = std::clamp(static_cast<double>(cpu - cpuFrom_) / wallUs, 0.0, 1.0);
            from_ = end;
            cpuFrom_ = cpu;
        }
        return std::llround(std::chrono::duration<double, std::micro>(wall).count() * share_);
    }

private:
    static int64_t cpuNow() { return ScriptClock::threadCpuUs() - ScriptClock::heldCpuUs(); }

    bool started_ = false;
    ScriptClock::Clock::time_point from_;
    int64_t cpuFrom_ = 0;
    double share_ = 1.0;
};

thread_local ProcessorShare processorShare;

// Processor time of the routine calls nested in the one running now (a
// request runs the other program's HandleRequest inside the caller's call):
// each call counts only its own.
thread_local int64_t nestedUs = 0;

// 30000 -> "30 s", 1500 -> "1.5 s".
std::string seconds(int64_t ms) {
    std::string s = std::to_string(ms / 1000);
    if (ms % 1000) {
        std::string frac = std::to_string(1000 + ms % 1000).substr(1);
        while (frac.back() == '0') frac.pop_back();
        s += "." + frac;
    }
    return s + " s";
}

}  // namespace

bool SlotHost::run(std::string_view name, std::span<const Value> args, Value& result) {
    if (name == "Init") {
        satOutLastGame_ = game_.sitsOut;
        game_ = {};
    }
    if (game_.sitsOut) return false;
    sawTimeout_ = false;
    const int64_t outer = std::exchange(nestedUs, 0);
    const auto start = ScriptClock::now();
    const bool ok = engine_->run(name, args, result);
    const auto end = ScriptClock::now();
    const int64_t spent = processorShare.charge(end - start, end);
    game_.cpuUs += std::max<int64_t>(0, spent - nestedUs);
    nestedUs = outer + spent;
    if (!ok && (sawTimeout_ || timedOut(*engine_))) ++game_.timeouts;
    const int allowed = satOutLastGame_ ? 1 : maxTimeoutsPerGame;
    if (game_.timeouts >= allowed)
        sitOut("it ran out of time " + std::to_string(game_.timeouts) +
               (game_.timeouts == 1 ? " time" : " times") + " in this game");
    else if (cpuAllowanceMs_ > 0 && game_.cpuUs > cpuAllowanceMs_ * 1000)
        sitOut("it used up its processor time of " + seconds(cpuAllowanceMs_) + " for this game");
    return ok;
}

void SlotHost::sitOut(const std::string& why) {
    if (game_.sitsOut) return;
    game_.sitsOut = true;
    if (env_.sitsOut) env_.sitsOut(slot_, why);
}

void SlotHost::setMemoryLimit(int64_t bytes) {
    memoryLimit_ = bytes;
    engine_->setMemoryLimit(bytes);
}

}  // namespace gorvik
