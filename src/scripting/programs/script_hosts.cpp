#include "scripting/programs/script_hosts.h"

#include "engine/platform.h"

namespace gorvik {

ScriptHosts::ScriptHosts(ScriptEnv env, int timeoutMs) : env_(std::move(env)), timeoutMs_(timeoutMs) { create(0); }

ScriptHosts::~ScriptHosts() = default;

bool ScriptHosts::create(int slot) {
    if (slot < 0 || slot >= tableSize || sc_[slot]) return false;
    sc_[slot] = std::make_unique<SlotHost>();
    sc_[slot]->setEnv(env_);
    sc_[slot]->setTimeout(timeoutMs_);
    return true;
}

ScriptHost* ScriptHosts::host(int slot) {
    if (slot < 0 || slot >= tableSize) return nullptr;
    return sc_[slot].get();
}

void ScriptHosts::setLanguage(int slot, std::string_view language) {
    if (slot >= 0 && slot < tableSize && sc_[slot]) sc_[slot]->setLanguage(language);
}

ScriptEnv platformEnv(World& w) {
    ScriptEnv env;
    World* world = &w;
    env.messageBox = [world](const std::string& text, const std::string& title, int) {
        if (world->platform) world->platform->messageBox(text, title);
        return 1;
    };
    return env;
}

}  // namespace gorvik
