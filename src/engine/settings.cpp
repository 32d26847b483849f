#include "engine/settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "engine/world.h"

namespace gorvik {

namespace {

// The fields in file order: booleans take 2 bytes (-1 true), numbers 4.
template <typename Fn>
void eachField(World& w, Fn fn) {
    for (size_t i = 0; i < settingsFileRules; ++i) fn(&(w.*rules[i].field), nullptr);
    int32_t* numbers[] = {&w.scoringMode, &w.arenaWidth, &w.arenaHeight, &w.gameCount, &w.animDelay};
    for (int32_t* n : numbers) fn(nullptr, n);
    bool* switches[] = {&w.allowUnsafe, &w.blockTelnet, &w.logMatch, &w.broadcastLog,
                        &w.recordMatch, &w.broadcastRecording, &w.boldRobots};
    for (bool* b : switches) fn(b, nullptr);
    for (size_t i = settingsFileRules; i < rules.size(); ++i) fn(&(w.*rules[i].field), nullptr);
}

}  // namespace

void readSettings(World& w, const std::string& path) {
    std::array<uint8_t, settingsFileSize> buf{};
    size_t got = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(buf.data(), 1, buf.size(), f);
        std::fclose(f);
    }
    size_t at = 0;
    eachField(w, [&](bool* b, int32_t* n) {
        const size_t size = b ? 2 : 4;
        uint32_t v = 0;
        if (at + size <= got)
            for (size_t k = 0; k < size; ++k) v |= uint32_t{buf[at + k]} << (8 * k);
        // Any non-zero boolean reads as true.
        if (b) *b = v != 0;
        else *n = static_cast<int32_t>(v);
        at += size;
    });
    if (w.arenaWidth == 0) {
        w.arenaWidth = 800;
        w.arenaHeight = 800;
        w.gameCount = 10;
    }
    // Values that only another writer could have put there are brought back
    // into the ranges the dialogs offer.
    if (w.animDelay < -1) w.animDelay = -1;
    if (w.animDelay > 3999) w.animDelay = 3999;
    if (w.scoringMode < 0 || w.scoringMode > 2) w.scoringMode = 0;
    // A height of 0 is taken as the width, as the aspect does; a negative or
    // huge size would leave no room to place robots or overflow positions.
    if (w.arenaHeight == 0) w.arenaHeight = w.arenaWidth;
    w.arenaWidth = std::clamp(w.arenaWidth, minArenaSide, maxArenaSide);
    w.arenaHeight = std::clamp(w.arenaHeight, minArenaSide, maxArenaSide);
}

bool writeSettings(const World& w, const std::string& path) {
    std::array<uint8_t, settingsFileSize> buf{};
    size_t at = 0;
    eachField(const_cast<World&>(w), [&](bool* b, int32_t* n) {
        const size_t size = b ? 2 : 4;
        const uint32_t v = b ? (*b ? 0xFFFFu : 0u) : static_cast<uint32_t>(*n);
        for (size_t k = 0; k < size; ++k) buf[at + k] = static_cast<uint8_t>(v >> (8 * k));
        at += size;
    });
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(buf.data(), 1, buf.size(), f) == buf.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace gorvik
