#include "scripting/programs/script_hosts.h"

#include <mutex>
#include <vector>

#include "engine/platform.h"

namespace gorvik {

ScriptHosts::ScriptHosts(ScriptEnv env, int timeoutMs) : env_(std::move(env)), timeoutMs_(timeoutMs) { create(0); }

// Taking a JScript engine down frees every object of its heap one by one,
// which for a full table costs a good part of a short run. The JScript hosts
// of a table that goes are therefore kept, idle and still reachable, until
// the next table goes; those of the last table end with the program.
ScriptHosts::~ScriptHosts() {
    static std::mutex lock;
    static auto* const retired = new std::vector<std::unique_ptr<SlotHost>>();
    std::vector<std::unique_ptr<SlotHost>> previous;
    std::lock_guard hold(lock);
    previous.swap(*retired);
    for (auto& host : sc_)
        if (host && host->language() == "JScript") retired->push_back(std::move(host));
}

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
