#include "scripting/programs/slot_host.h"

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
    // The slot's previous program goes with its engine.
    engine_ = make(language);
    timeouts_ = 0;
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

bool SlotHost::run(std::string_view name, std::span<const Value> args, Value& result) {
    if (name == "Init") timeouts_ = 0;
    if (timeouts_ >= maxTimeoutsPerGame) return false;
    sawTimeout_ = false;
    const bool ok = engine_->run(name, args, result);
    if (!ok && (sawTimeout_ || timedOut(*engine_))) ++timeouts_;
    return ok;
}

void SlotHost::setMemoryLimit(int64_t bytes) {
    memoryLimit_ = bytes;
    engine_->setMemoryLimit(bytes);
}

}  // namespace gorvik
