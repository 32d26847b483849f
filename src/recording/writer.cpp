#include "recording/writer.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/match_watcher.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "recording/format.h"
#include "robot/robot.h"

namespace gorvik {

namespace {
void flushBlock(World& w) {
    const std::string path = inFolder(w, w.recFileName);
    FILE* f = std::fopen(path.c_str(), "ab");
    bool ok = f && std::fwrite(w.recBuffer.data(), 1, w.recBuffer.size(), f) == w.recBuffer.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok && !w.recordingFailed) {
        // The block is lost; say so once per match and let the match go on.
        w.recordingFailed = true;
        if (w.platform)
            w.platform->messageBox("Cannot write the recording file " + path + ".", "Record match");
    }
}
}  // namespace

void putRecordByte(World& w, int32_t value) {
    const auto byte = static_cast<uint8_t>(rec::clampByte(value));
    if (w.watcher) w.recTap.push_back(byte);
    w.recBuffer[w.recBufferCount++] = byte;
    if (w.recBufferCount >= recBlockSize) {
        if (w.recordMatch) flushBlock(w);
        w.recBufferCount = 0;
    }
}

void putRecordText(World& w) {
    // Take the text first: a message box shown by a failed flush may let
    // events log more lines, which then wait for the next record.
    const std::string text = std::move(w.recText);
    w.recText.clear();
    for (unsigned char c : text) putRecordByte(w, rec::textByte(c));
    putRecordByte(w, rec::textEnd);
}

void putRecordFrame(World& w) {
    w.recTap.clear();
    putRecordByte(w, rec::scaleByte(w.arenaWidth));
    // The count is robotsLeft; counting the entries keeps the stream in step
    // even if the two ever disagreed.
    int live = 0;
    for (int i = 0; i < w.players(); ++i) live += w.robots[i]->dead ? 0 : 1;
    putRecordByte(w, live);
    for (int i = 0; i < w.players(); ++i) {
        const Robot& r = *w.robots[i];
        if (r.dead) continue;
        putRecordByte(w, rec::positionByte(r.x, w.arenaWidth));
        putRecordByte(w, rec::positionByte(r.y, w.arenaHeight));
        putRecordByte(w, rec::angleByte(r.bodyaim));
        putRecordByte(w, rec::angleByte(r.radaraim));
        putRecordByte(w, rec::angleByte(r.gunaim));
    }
    putRecordByte(w, w.missileCount);
    for (int i = 0; i < w.missileCount; ++i) {
        putRecordByte(w, rec::positionByte(w.missiles[i].x, w.arenaWidth));
        putRecordByte(w, rec::positionByte(w.missiles[i].y, w.arenaHeight));
    }
    putRecordText(w);
    if (w.watcher) w.watcher->recorded(w.recTap);
    w.recTap.clear();
}

void endRecording(World& w) {
    w.recTap.clear();
    putRecordByte(w, rec::endMark);
    putRecordText(w);
    if (w.watcher) w.watcher->recorded(w.recTap);
    w.recTap.clear();
    while (w.recBufferCount > 0) putRecordByte(w, rec::endMark);
}

void removeRecording(World& w) {
    // Only a regular file (the earlier recording) is removed: never a
    // folder (no name at all is the program's folder), a device, a FIFO or
    // a link.
    const std::string path = inFolder(w, w.recFileName);
    std::error_code ec;
    if (!path.empty() && std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular)
        std::remove(path.c_str());
    w.recordingFailed = false;
}

}  // namespace gorvik
