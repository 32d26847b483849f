// The match rules, one row each: the name the command line and a league plan
// use, the rules dialog's box and caption, and the World field that holds
// the switch. Every reader of rules goes through this table; a rule's
// behaviour lives where the rule bites (robot/, engine/). Header only: the
// option parsers and the league plan read it without the engine's library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/world.h"

namespace gorvik {

struct Rule {
    const char* option;   // "no-recharge": `--rule no-recharge`, `rules = ["no-recharge"]`
    const char* box;      // the rules dialog's check box (its object name)
    const char* caption;  // the check box's text
    bool World::*field;
};

// In the order of the settings file (the first eight fill its rule block;
// any later rule follows its switches) and of the rules dialog.
inline constexpr std::array<Rule, 8> rules = {{
    {"force-lock-all", "cbForceLockall", "Force LockAll", &World::ruleForceLockAll},
    {"no-recharge", "cbNoCharge", "No Recharge", &World::ruleNoRecharge},
    {"no-shields", "cbNoShields", "No Shields", &World::ruleNoShields},
    {"no-comm", "cbNoComm", "No Robot Communication", &World::ruleNoComm},
    {"no-transfer", "cbNoTransfer", "No Energy Transfers", &World::ruleNoTransfer},
    {"no-firing", "cbNoFiring", "No Firing", &World::ruleNoFiring},
    {"front-armor", "cbFrontArmor", "No cost for front collisions", &World::ruleFrontArmor},
    {"file-restrict", "cbFileRestrict", "No file write until match end", &World::ruleFileRestrict},
}};

// The row whose option name is `name` (exactly), or null.
inline const Rule* findRule(std::string_view name) {
    for (const Rule& r : rules)
        if (name == r.option) return &r;
    return nullptr;
}

// Every rule's option name, in table order, joined by `separator`.
inline std::string ruleNames(std::string_view separator = ", ") {
    std::string out;
    for (const Rule& r : rules) {
        if (!out.empty()) out += separator;
        out += r.option;
    }
    return out;
}

// The arena's sides, in arena units: whatever sets a size keeps it in here.
constexpr int32_t minArenaSide = 100;
constexpr int32_t maxArenaSide = 30000;
// "100..30000", for help texts and messages.
inline std::string arenaSides() { return std::to_string(minArenaSide) + ".." + std::to_string(maxArenaSide); }

}  // namespace gorvik
