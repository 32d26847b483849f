// The arena's drawing surface. Coordinates are arena units (x right, y down);
// the implementation maps them to pixels, so a circle of radius r measures r
// arena units across and up and down (an ellipse on a non-square arena).
#pragma once

#include <cstdint>

namespace gorvik {

// 24-bit colour packed as red + 256 * green + 65536 * blue.
constexpr int32_t rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }
constexpr int32_t colorWhite = rgb(255, 255, 255);
constexpr int32_t colorBlack = rgb(0, 0, 0);
constexpr int32_t colorRed = rgb(255, 0, 0);
constexpr int32_t colorAmber = rgb(255, 191, 0);
constexpr int32_t colorLightBlue = rgb(0, 0, 255);
constexpr int32_t colorOutline = rgb(128, 128, 128);
constexpr int32_t noOutline = -1;

class Surface {
public:
    virtual ~Surface() = default;
    virtual void clear() = 0;                       // all white
    virtual void setPenColor(int32_t color) = 0;
    virtual void setLineWidth(int pixels) = 0;
    virtual void line(int x1, int y1, int x2, int y2) = 0;  // in the pen colour
    // Arc of the circle of radius r around (cx, cy), in the pen colour, running
    // counterclockwise from startDeg to endDeg, angles measured from +x.
    virtual void arc(int cx, int cy, double r, double startDeg, double endDeg) = 0;
    // Whole circle in its own colour; the pen colour is left alone.
    virtual void circle(int cx, int cy, double r, int32_t color, bool filled) = 0;
    // Lines and arcs drawn from now on first get a border one pixel wider on
    // each side in `color` (noOutline: none), so a light pen stays visible on
    // the white arena. Erasing draws the border in white to take it away.
    virtual void setOutline(int32_t /*color*/) {}
};

}  // namespace gorvik
