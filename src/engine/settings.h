// "gorvik.ini": the settings file, 50 bytes, little-endian, no header.
#pragma once

#include <string>

namespace gorvik {

struct World;

constexpr int settingsFileSize = 50;

// Reads the settings; a missing or short file leaves what is missing at 0 /
// false, and a width of 0 gives the 800 x 800, 10-game defaults.
void readSettings(World& w, const std::string& path);
// Writes all fields from offset 0 without truncating a longer file.
bool writeSettings(const World& w, const std::string& path);

}  // namespace gorvik
