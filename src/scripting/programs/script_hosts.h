// The engine table `sc`: one SlotHost per robot slot. Slot 0 exists from the
// start; the others are created when a robot is first loaded into them.
#pragma once

#include <array>
#include <memory>

#include "engine/world.h"
#include "scripting/host_table.h"
#include "scripting/programs/slot_host.h"

namespace gorvik {

class ScriptHosts : public ScriptHostTable {
public:
    // `env`, `timeoutMs` and the processor allowance per game (0: none)
    // are given to every host.
    explicit ScriptHosts(ScriptEnv env = {}, int timeoutMs = ScriptHost::defaultTimeoutMs,
                         int64_t cpuAllowanceMs = SlotHost::defaultCpuAllowanceMs);
    ~ScriptHosts() override;

    bool create(int slot) override;
    ScriptHost* host(int slot) override;
    void setLanguage(int slot, std::string_view language) override;

private:
    std::array<std::unique_ptr<SlotHost>, tableSize> sc_;
    ScriptEnv env_;
    int timeoutMs_;
    int64_t cpuAllowanceMs_;
};

// Processor time the program of `slot` has used in this game, in
// microseconds; 0 when the slot has no program of ours.
int64_t programCpuUs(const World& w, int slot);

// A ScriptEnv whose message box goes through the world's platform, and that
// logs a program that sits out the rest of a game.
ScriptEnv platformEnv(World& w);

}  // namespace gorvik
