#include "scripting/programs/slot_host.h"

#include "scripting/jscript/jscript_host.h"
#include "scripting/vbscript/vbscript_host.h"

namespace gorvik {

SlotHost::SlotHost() { engine_ = make("VBScript"); }
SlotHost::~SlotHost() = default;

std::unique_ptr<ScriptHost> SlotHost::make(std::string_view language) const {
    std::unique_ptr<ScriptHost> e;
    if (language == "JScript") e = std::make_unique<JScriptHost>();
    else e = std::make_unique<VBScriptHost>();
    e->setSafeSubset(safe_);
    e->setTimeout(timeoutMs_);
    e->setEnv(env_);
    e->setMemoryLimit(memoryLimit_);
    if (onError_) e->setErrorHandler(onError_);
    return e;
}

void SlotHost::setLanguage(std::string_view language) {
    if (language == engine_->language()) return;
    // The slot's previous program goes with its engine.
    engine_ = make(language);
}

void SlotHost::setSafeSubset(bool safe) {
    safe_ = safe;
    engine_->setSafeSubset(safe);
}

void SlotHost::setErrorHandler(std::function<void()> onError) {
    onError_ = std::move(onError);
    engine_->setErrorHandler(onError_);
}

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

void SlotHost::setMemoryLimit(int64_t bytes) {
    memoryLimit_ = bytes;
    engine_->setMemoryLimit(bytes);
}

}  // namespace gorvik
