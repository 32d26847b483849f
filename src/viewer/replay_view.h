// The arena view of the viewer: a 256 x 256 picture, one view unit per pixel
// (x right, y down), on which each recorded frame is drawn in 1-pixel black
// lines after the previous frame's robots and missiles are erased by drawing
// them again in white. Plain C++: the window shows the picture, the export
// writes it out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "recording/reader.h"

namespace gorvik::view {

constexpr int viewSize = 256;
// Pixel values: palette colour 0 draws, palette colour 15 erases.
constexpr uint8_t black = 0;
constexpr uint8_t white = 15;

struct Picture {
    std::vector<uint8_t> px = std::vector<uint8_t>(viewSize * viewSize, white);
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * viewSize + x]; }
    void set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < viewSize && y < viewSize) px[static_cast<size_t>(y) * viewSize + x] = c;
    }
    bool operator==(const Picture&) const = default;
};

// Byte angles: 256 to a full turn, 0 up, clockwise.
inline int wrap(int a) { return a & 255; }
double sinByte(int a);
double cosByte(int a);

// 1-pixel primitives; points outside the picture are left out.
void drawLine(Picture& p, int x1, int y1, int x2, int y2, uint8_t c);
void drawCircle(Picture& p, int cx, int cy, int r, uint8_t c);
// The part of the circle from angle `from` to angle `to` counterclockwise,
// angles in byte units measured counterclockwise from the +x axis.
void drawArc(Picture& p, int cx, int cy, int r, int from, int to, uint8_t c);

class ReplayView {
public:
    Picture picture;

    // Erases what the previous frame drew and draws this one. The end record
    // draws nothing.
    void show(const rec::Record& frame);
    // Clears the picture and forgets what was drawn.
    void reset();

    void drawrobot(int index, uint8_t color);
    void drawmissile(int index, uint8_t color);

    int robotRadius = 1, gunLength = 1, radarLength = 1, missileRadius = 1;
    std::array<rec::RobotEntry, rec::maxEntries> shownRobots{};
    std::array<rec::MissileEntry, rec::maxEntries> shownMissiles{};
    int shownRobotCount = 0, shownMissileCount = 0;
};

}  // namespace gorvik::view
