#pragma once

#include <cstdint>

#include "engine/match_watcher.h"

namespace gorvik {

struct World;

void putRecordByte(World& w, int32_t value);
void putRecordText(World& w);
void putRecordFrame(World& w);
void endRecording(World& w);
// Removes the recording file at match start; failures are ignored.
void removeRecording(World& w);

// Records the match as the World's settings ask (recordMatch: into the
// recording file; broadcastRecording: for the audience) while this lives:
// the file is removed when a match starts, a frame follows every turn and
// the end record the match's last log line.
class MatchRecorder : public LastingWatcher {
public:
    explicit MatchRecorder(World& w);

    void matchStarted() override;
    void turnPlayed() override;
    void matchEnded() override;

private:
    World& w_;
};

}  // namespace gorvik
