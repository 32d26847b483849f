// The engine table: one script host per robot slot, created on first use and
// kept until the program ends.
#pragma once

#include <string_view>

#include "scripting/script_host.h"

namespace gorvik {

class ScriptHostTable {
public:
    virtual ~ScriptHostTable() = default;
    // Creates host `slot`; false (and nothing changes) when it exists already.
    virtual bool create(int slot) = 0;
    // The host of `slot`; it stays the same object for the whole run.
    virtual ScriptHost* host(int slot) = 0;
    // Chooses the language of the code added to `slot` from now on.
    virtual void setLanguage(int slot, std::string_view language) = 0;
};

}  // namespace gorvik
