// Defaults the programs share: one place for each.
#pragma once

#include <cstdint>

namespace gorvik {

// The audience's TCP port (clients expect it there); 0 on a command line: no audience.
inline constexpr uint16_t defaultAudiencePort = 12232;

// The longest run of one robot routine call, in milliseconds, in the headless runner.
inline constexpr int defaultScriptTimeoutMs = 10000;

}  // namespace gorvik
