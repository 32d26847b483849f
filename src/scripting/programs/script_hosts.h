// The engine table `sc`: one SlotHost per robot slot. Slot 0 exists from the
// start; the others are created when a robot is first loaded into them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// The robots' names, noted on the game's thread for the watchdog's thread,
// which names a robot whose call does not come back (ScriptEnv::notAnswering).
class RobotNames {
public:
    // Takes the names of the robots in `w`'s slots as they are now.
    void note(const World& w);
    // Printable (UTF-8, no control characters); "" for a slot not noted.
    std::string name(int slot) const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> raw_, shown_;
};

// The line a match writes to standard error when a robot's call has not
// come back: `Not answering: robot N "NAME" has been in one call for T ms`.
// The tournament runner reads it to tell which robot to blame.
std::string notAnsweringLine(int slot, const std::string& name, int64_t ms);

// A ScriptEnv whose message box goes through the world's platform, and that
// logs a program that sits out the rest of a game.
ScriptEnv platformEnv(World& w);

}  // namespace gorvik
