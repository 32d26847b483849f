#include "scripting/programs/script_hosts.h"

#include <memory>

#include "engine/match_log.h"
#include "engine/platform.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "robot/robot_text.h"

namespace gorvik {

ScriptHosts::ScriptHosts(ScriptEnv env, int timeoutMs, int64_t cpuAllowanceMs)
    : env_(std::move(env)), timeoutMs_(timeoutMs), cpuAllowanceMs_(cpuAllowanceMs) {
    create(0);
}

ScriptHosts::~ScriptHosts() = default;

bool ScriptHosts::create(int slot) {
    if (slot < 0 || slot >= tableSize || sc_[slot]) return false;
    sc_[slot] = std::make_unique<SlotHost>();
    sc_[slot]->setEnv(env_);
    sc_[slot]->setTimeout(timeoutMs_);
    sc_[slot]->setCpuAllowance(cpuAllowanceMs_);
    sc_[slot]->setSlot(slot);
    return true;
}

ScriptHost* ScriptHosts::host(int slot) {
    if (slot < 0 || slot >= tableSize) return nullptr;
    return sc_[slot].get();
}

void ScriptHosts::setLanguage(int slot, std::string_view language) {
    if (slot >= 0 && slot < tableSize && sc_[slot]) sc_[slot]->setLanguage(language);
}

int64_t programCpuUs(const World& w, int slot) {
    if (slot < 0 || slot >= tableSize || !w.robots[slot]) return 0;
    const auto* host = dynamic_cast<const SlotHost*>(w.robots[slot]->sc);
    return host ? host->cpuUsedUs() : 0;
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
    env.sitsOut = [world](int slot, const std::string& why) {
        const bool known = slot >= 0 && slot < tableSize && world->robots[slot] && world->robots[slot]->interface;
        const std::string who = known ? world->robots[slot]->name() : "Robot." + std::to_string(slot);
        writeLog(*world, who + " sits out the rest of this game: " + why + ".");
    };
    return env;
}

}  // namespace gorvik
