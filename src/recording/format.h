// The recording stream: 1024-byte blocks of one-byte items. A frame per turn
// (scale, robot count, five bytes per live robot, missile count, two bytes per
// missile, text, 0), then one end record (255, text, 0, 255 fill to the end of
// the block). Shared by the writer and the viewer.
#pragma once

#include <cstdint>

namespace gorvik::rec {

constexpr int blockSize = 1024;
constexpr int endMark = 255;
constexpr int textEnd = 0;
constexpr int scaleNumerator = 17408;  // 68 arena units * 256 view units
constexpr int viewSize = 256;
constexpr const char* fileFilter = "Match recordings (*.rec)|*.rec|All files (*.*)|*.*";
constexpr const char* defaultFileName = "untitled.rec";

inline int clampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

// Scale byte for an arena width; never the end mark (a width below 69 would
// give 255, so it is held at 254).
int scaleByte(int32_t arenaWidth);
// Position byte of a 16.16 coordinate along an axis of `extent` arena units.
int positionByte(int32_t fixed, int32_t extent);
// Heading in degrees (0 up, clockwise) to 256 units per turn.
int angleByte(int32_t degrees);
// Text byte for a character; 0 (which would end the text) becomes a space.
inline int textByte(unsigned char c) { return c == 0 ? 32 : c; }

// Drawing sizes for the viewer, in view units, from a scale byte.
inline int robotRadius(int b) { return b / 4 > 1 ? b / 4 : 1; }
inline int gunLength(int b) { return (16 * b) / 68 > 1 ? (16 * b) / 68 : 1; }
inline int radarLength(int b) { return (8 * b) / 68 > 1 ? (8 * b) / 68 : 1; }
inline int missileRadius(int b) { return (3 * b) / 68 > 1 ? (3 * b) / 68 : 1; }

}  // namespace gorvik::rec
