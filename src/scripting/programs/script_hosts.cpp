/*
 * Keeps the slot hosts, made on demand with one shared environment, time-out and CPU allowance;
 * the constructor makes only slot 0. It also holds helpers: a robot program's CPU time, cached
 * display names, the not-answering line, and the platform environment. That environment's
 * callbacks reach the World through a captured pointer, so the World must outlive every copy of
 * it.
 */
#include "scripting/programs/script_hosts.h"

#include <algorithm>
#include <memory>

#include "engine/match_log.h"
#include "engine/platform.h"
#include "scripting/loading.h"
#include "robot/robot.h"
#include "robot/robot_interface.h"
#include "robot/robot_text.h"

namespace gorvik {

ScriptHosts::ScriptHosts(ScriptEnv env, int timeoutMs, int64_t cpuAllowanceMs)
    : env_(std::move(env)), timeoutMs_(timeoutMs), cpuAllowanceMs_(cpuAllowanceMs) {
    create(0);
}

ScriptHosts::~ScriptHosts() = default;

// Refuses a slot out of range and one already made, so an existing host keeps its state. The
// settings are copied in before the slot number is set.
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

// Gives 0 for an empty slot or for a robot whose sc is not a SlotHost, where dynamic_cast yields
// null.
int64_t programCpuUs(const World& w, int slot) {
    if (slot < 0 || slot >= tableSize || !w.robots[slot]) return 0;
    const auto* host = dynamic_cast<const SlotHost*>(w.robots[slot]->sc);
    return host ? host->cpuUsedUs() : 0;
}

// robotCount is clamped to 0 through tableSize. A slot is rebuilt only when its shown name is
// still empty or its raw name changed. An empty name is shown as "Robot.k", cut by robotText and
// then turned into UTF-8.
void RobotNames::note(const World& w) {
    std::lock_guard guard(lock_);
    const size_t count = static_cast<size_t>(std::clamp(w.robotCount, 0, tableSize));
    raw_.resize(count);
    shown_.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const Robot* r = w.robots[k].get();
        const std::string now = r && r->interface ? r->name() : std::string();
        if (!shown_[k].empty() && now == raw_[k]) continue;
        raw_[k] = now;
        shown_[k] = latin1ToUtf8(robotText(now.empty() ? "Robot." + std::to_string(k) : now, RobotTextLimits::maxName));
    }
}

std::string RobotNames::name(int slot) const {
    std::lock_guard guard(lock_);
    return slot >= 0 && static_cast<size_t>(slot) < shown_.size() ? shown_[static_cast<size_t>(slot)] : std::string();
}

std::string notAnsweringLine(int slot, const std::string& name, int64_t ms) {
    return "Not answering: robot " + std::to_string(slot) + " \"" + name + "\" has been in one call for " +
           std::to_string(ms) + " ms";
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
    // shown is shared, so every copy of this environment counts against one budget.
    env.messageBox = [world, shown](const std::string& text, const std::string& title, int) {
        if (!world->platform) return 1;
        // The count restarts whenever the turn or the games left change. Past 4 ×
        // debugLinesPerTurn boxes in a turn, further calls show nothing; every call returns 1.
        if (shown->turn != world->turnCounter || shown->gamesLeft != world->gamesLeft) *shown = {world->turnCounter, world->gamesLeft, 0};
        if (shown->count++ >= 4 * RobotTextLimits::debugLinesPerTurn) return 1;
        world->platform->messageBox(robotText(text, RobotTextLimits::maxLine), robotText(title, RobotTextLimits::maxName));
        return 1;
    };
    // A slot out of range, empty or without an interface is named "Robot.N" in the log line.
    env.sitsOut = [world](int slot, const std::string& why) {
        const bool known = slot >= 0 && slot < tableSize && world->robots[slot] && world->robots[slot]->interface;
        const std::string who = known ? world->robots[slot]->name() : "Robot." + std::to_string(slot);
        writeLog(*world, who + " sits out the rest of this game: " + why + ".");
    };
    return env;
}

}  // namespace gorvik
