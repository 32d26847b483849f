#include "engine/match_log.h"

#include <cstdio>

#include "engine/match_watcher.h"
#include "engine/platform.h"
#include "engine/world.h"

namespace gorvik {

namespace {
bool writeFile(const std::string& path, const char* mode, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}
}  // namespace

void writeLog(World& w, const std::string& text) {
    const std::string line = text + crlf;
    if (w.recordMatch || w.broadcastRecording) w.recText += line;
    if (w.logMatch) writeFile(inFolder(w, "gorvik.log"), "ab", line);  // failure ignored
    if (w.broadcastLog && w.platform) {
        for (int i = 0; i < tableSize; ++i) {
            if (!w.socketInUse[i]) continue;
            w.platform->audienceSend(i, line);
            w.platform->yield();
        }
    }
    if (w.platform) w.platform->logLine(text);
    w.watchers.each([&text](MatchWatcher& m) { m.logged(text); });
}

bool startLogFile(World& w) {
    return writeFile(inFolder(w, "gorvik.log"), "wb", std::string("Match log") + crlf);
}

}  // namespace gorvik
