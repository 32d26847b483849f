#include "scripting/programs/slot_host.h"

#include <time.h>

#include <algorithm>
#include <utility>

#include "scripting/jscript/jscript_host.h"
#include "scripting/vbscript/vbscript_host.h"

namespace gorvik {

namespace {
bool timedOut(const ScriptHost& e) {
    const int number = e.error().number;
    if (e.language() == "JScript") return number == JScriptHost::Timeout;
    return number == VBScriptHost::kTimeoutError;
}
}  // namespace

SlotHost::SlotHost() { engine_ = make("VBScript"); }
SlotHost::~SlotHost() = default;

std::unique_ptr<ScriptHost> SlotHost::make(std::string_view language) {
    std::unique_ptr<ScriptHost> e;
    if (language == "JScript") e = std::make_unique<JScriptHost>();
    else e = std::make_unique<VBScriptHost>();
    e->setSafeSubset(safe_);
    e->setTimeout(timeoutMs_);
    e->setEnv(env_);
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
    engine_->setEnv(env_);
}

}  // namespace gorvik

namespace gorvik {

namespace {

int64_t threadCpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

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
    const int64_t start = threadCpuUs() - ScriptClock::heldCpuUs();
    const bool ok = engine_->run(name, args, result);
    const int64_t spent = threadCpuUs() - ScriptClock::heldCpuUs() - start;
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
