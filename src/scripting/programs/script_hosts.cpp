#include "scripting/programs/script_hosts.h"

#include <memory>

#include "engine/platform.h"
#include "scripting/robot_text.h"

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
    // A program's boxes carry its own text: cleaned and cut, and no more
    // than a few per turn for all programs together (a program in a loop
    // would otherwise flood the operator's screen or terminal).
    struct Shown {
        int32_t turn = -1, gamesLeft = -1, count = 0;
    };
    auto shown = std::make_shared<Shown>();
    env.messageBox = [world, shown](const std::string& text, const std::string& title, int) {
        if (!world->platform) return 1;
        if (shown->turn != world->turnCounter || shown->gamesLeft != world->gamesLeft) *shown = {world->turnCounter, world->gamesLeft, 0};
        if (shown->count++ >= 4 * RobotTextLimits::debugLinesPerTurn) return 1;
        world->platform->messageBox(robotText(text, RobotTextLimits::maxLine), robotText(title, RobotTextLimits::maxName));
        return 1;
    };
    return env;
}

}  // namespace gorvik
