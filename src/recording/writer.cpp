#include "recording/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/match_watcher.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "recording/format.h"
#include "recording/roster.h"
#include "robot/robot.h"

namespace gorvik {

namespace {

// Blocks kept while the file cannot be written (a moment without a free
// file descriptor, a full disk being cleared); past this the recording stops.
constexpr size_t maxUnwritten = 64 * recBlockSize;

// Appends `data` to the file at `path` whole or not at all: a write cut
// short is taken back, so the file stays a sequence of whole blocks.
// Interrupted calls are made again. False with errno on failure.
bool appendWhole(const std::string& path, const std::string& data) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;  // a FIFO or a device would block or swallow the match
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const int error = errno;
    const bool ok = done == data.size();
    if (!ok && done > 0 && ::ftruncate(fd, st.st_size) != 0) {
        // Cannot take it back either: nothing more may follow it.
    }
    ::close(fd);  // the data is in the file whatever close says
    errno = ok ? 0 : (error ? error : EIO);
    return ok;
}

// Failures that may pass while the match goes on: no free descriptor for a
// moment, a disk that is full or slow. Anything else (no such folder, no
// right to write, a folder by that name) stays.
bool passing(int error) {
    switch (error) {
    case EAGAIN:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOSPC:
    case EDQUOT:
    case EIO:
        return true;
    default:
        return false;
    }
}

void giveUp(World& w, const std::string& path, int error) {
    w.recUnwritten.clear();
    if (w.recordingFailed) return;
    // Said once per match; the file keeps what was written so far, which
    // plays up to there.
    w.recordingFailed = true;
    if (w.platform)
        w.platform->messageBox("Cannot write the recording file " + path + " (" + std::strerror(error) +
                                   "); the rest of this match is not recorded.",
                               "Record match");
}

void flushBlock(World& w) {
    if (w.recordingFailed) return;
    w.recUnwritten.append(reinterpret_cast<const char*>(w.recBuffer.data()), w.recBuffer.size());
    const std::string path = inFolder(w, w.recFileName);
    if (appendWhole(path, w.recUnwritten)) {
        w.recUnwritten.clear();
        return;
    }
    const int error = errno;
    if (!passing(error) || w.recUnwritten.size() >= maxUnwritten) giveUp(w, path, error);
}

}  // namespace

void putRecordByte(World& w, int32_t value) {
    const auto byte = static_cast<uint8_t>(rec::clampByte(value));
    if (!w.watchers.empty()) w.recTap.push_back(byte);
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
    if (w.roster) w.roster->frame(w);
    w.watchers.each([&w](MatchWatcher& m) { m.recorded(w.recTap); });
    w.recTap.clear();
}

void endRecording(World& w) {
    w.recTap.clear();
    putRecordByte(w, rec::endMark);
    putRecordText(w);
    w.watchers.each([&w](MatchWatcher& m) { m.recorded(w.recTap); });
    w.recTap.clear();
    while (w.recBufferCount > 0) putRecordByte(w, rec::endMark);
    // Nothing comes after this block to carry what is still unwritten.
    if (!w.recUnwritten.empty()) {
        const std::string path = inFolder(w, w.recFileName);
        if (appendWhole(path, w.recUnwritten)) w.recUnwritten.clear();
        else giveUp(w, path, errno);
    }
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
    w.recUnwritten.clear();
}

MatchRecorder::MatchRecorder(World& w) : LastingWatcher(w.watchers), w_(w) {}

void MatchRecorder::matchStarted() { removeRecording(w_); }

void MatchRecorder::turnPlayed() {
    if (w_.recordMatch || w_.broadcastRecording) putRecordFrame(w_);
}

void MatchRecorder::matchEnded() { endRecording(w_); }

}  // namespace gorvik
