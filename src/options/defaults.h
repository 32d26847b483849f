// The audience's port: the window, the headless runner and the audience
// server offer it, and it is written only here. Every other default that
// more than one program uses has its one place beside what it sets: a robot
// routine's time-out in scripting/script_host.h, the web spectators' options
// in web/web_options.h, the arena's bounds and the rules in
// engine/rule_table.h.
#pragma once

#include <cstdint>

namespace gorvik {

// The audience's TCP port (clients expect it there); 0 on a command line: no audience.
inline constexpr uint16_t defaultAudiencePort = 12232;

}  // namespace gorvik
