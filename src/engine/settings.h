// "gorvik.ini": the settings file, 50 bytes, little-endian, no header: the
// eight rules of engine/rule_table.h (2 bytes each), scoring, arena width and
// height, games, animation (4 bytes each), then the seven switches (2 bytes
// each). A rule added after the eighth takes 2 more bytes at the end.
#pragma once

#include <cstddef>
#include <string>

#include "engine/rule_table.h"

namespace gorvik {

struct World;

constexpr size_t settingsFileRules = 8;  // the rules before the numbers
constexpr int settingsFileSize = 50 + 2 * static_cast<int>(rules.size() - settingsFileRules);

// Reads the settings; a missing or short file leaves what is missing at 0 /
// false, and a width of 0 gives the 800 x 800, 10-game defaults.
void readSettings(World& w, const std::string& path);
// Writes all fields from offset 0 without truncating a longer file.
bool writeSettings(const World& w, const std::string& path);

}  // namespace gorvik
