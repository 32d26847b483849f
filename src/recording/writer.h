#pragma once

#include <cstdint>

namespace gorvik {

struct World;

void putRecordByte(World& w, int32_t value);
void putRecordText(World& w);
void putRecordFrame(World& w);
void endRecording(World& w);
// Removes the recording file at match start; failures are ignored.
void removeRecording(World& w);

}  // namespace gorvik
