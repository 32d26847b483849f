#include "ui/image_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QLineF>


namespace gorvik {

namespace {

// Arena coordinates can be anything a robot program managed to reach; keep
// the pixel arithmetic far from overflow while staying off the image.
int mapAxis(int v, int extent, int side) {
    const double p = std::floor(double(v) * side / extent);
    if (p < -100000.0) return -100000;
    if (p > 100000.0) return 100000;
    return static_cast<int>(p);
}

}  // namespace

ImageSurface::ImageSurface() : image_(basePixels, basePixels, QImage::Format_RGB32) { image_.fill(Qt::white); }

ImageSurface::~ImageSurface() = default;

void ImageSurface::setExtent(int width, int height) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : width_;
}

void ImageSurface::setSide(int px) {
    px = std::clamp(px, 1, 16384);
    if (px == side_) return;
    side_ = px;
    image_ = QImage(side_, side_, QImage::Format_RGB32);
    image_.fill(Qt::white);
    if (redraw_) redraw_();
    touched();
}

int ImageSurface::penScale() const { return std::max(1, static_cast<int>(std::lround(double(side_) / basePixels))); }

QPoint ImageSurface::toPixel(int x, int y) const { return {mapAxis(x, width_, side_), mapAxis(y, height_, side_)}; }

QColor ImageSurface::toColor(int32_t color) {
    const uint32_t c = static_cast<uint32_t>(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void ImageSurface::touched() {
    if (dirty_) return;
    dirty_ = true;
    if (changed_) changed_();
}

void ImageSurface::clear() {
    image_.fill(Qt::white);
    touched();
}

void ImageSurface::setPenColor(int32_t color) { pen_ = toColor(color); }

void ImageSurface::setLineWidth(int px) { lineWidth_ = px < 1 ? 1 : px; }

void ImageSurface::line(int x1, int y1, int x2, int y2) {
    // Straight into the pixels: a painter call per line would cost more
    // than the robot's whole turn.
    const QPoint a = toPixel(x1, y1), b = toPixel(x2, y2);
    if (outline_ != noOutline) plotLine(a.x(), a.y(), b.x(), b.y(), toColor(outline_).rgb(), penPixels() + 2);
    plotLine(a.x(), a.y(), b.x(), b.y(), pen_.rgb(), penPixels());
    touched();
}

void ImageSurface::plotLine(int xa, int ya, int xb, int yb, QRgb colour, int width) {
    // Lines far off the image are clipped to a box around it first, so the
    // walk below never takes long; the part inside stays where it was.
    const int margin = 2 + width;
    QLineF l(xa, ya, xb, yb);
    if (!clipToImage(l, margin)) return;
    int x0 = static_cast<int>(std::lround(l.x1())), y0 = static_cast<int>(std::lround(l.y1()));
    const int x1 = static_cast<int>(std::lround(l.x2())), y1 = static_cast<int>(std::lround(l.y2()));
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= -dy;
    int err = dx + dy;
    uchar* bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    const int side = side_;
    auto plot = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= side || y >= side) return;
        reinterpret_cast<QRgb*>(bits + y * stride)[x] = colour;
    };
    // A wide pen sets the pixels across the line's run: from -(width-1)/2 to
    // width/2, so a 2-pixel pen adds the pixel below (or right of) the line.
    const int from = -(width - 1) / 2, to = width / 2;
    for (;;) {
        for (int k = from; k <= to; ++k) {
            if (xMajor) plot(x0, y0 + k);
            else plot(x0 + k, y0);
        }
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

bool ImageSurface::clipToImage(QLineF& l, int margin) const {
    // Liang-Barsky against the image grown by `margin`.
    const double lo = -margin, hi = side_ - 1 + margin;
    double t0 = 0, t1 = 1;
    const double dx = l.dx(), dy = l.dy();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {l.x1() - lo, hi - l.x1(), l.y1() - lo, hi - l.y1()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    l = QLineF(l.x1() + t0 * dx, l.y1() + t0 * dy, l.x1() + t1 * dx, l.y1() + t1 * dy);
    return true;
}

void ImageSurface::arc(int cx, int cy, double r, double startDeg, double endDeg) {
    double span = endDeg - startDeg;
    if (span < 0) span += 360.0;
    const QPoint c = toPixel(cx, cy);
    const double rx = r * pixelsPerUnitX(), ry = r * pixelsPerUnitY();
    if (outline_ != noOutline) plotEllipse(c, rx, ry, startDeg, span, toColor(outline_).rgb(), penPixels() + 2);
    plotEllipse(c, rx, ry, startDeg, span, pen_.rgb(), penPixels());
    touched();
}

void ImageSurface::circle(int cx, int cy, double r, int32_t color, bool filled) {
    const QPoint c = toPixel(cx, cy);
    const double rx = r * pixelsPerUnitX(), ry = r * pixelsPerUnitY();
    const QRgb colour = toColor(color).rgb();
    if (filled && rx < 100000 && ry < 100000) {
        const int rows = static_cast<int>(std::floor(ry));
        for (int dy = -rows; dy <= rows; ++dy) {
            const int y = c.y() + dy;
            if (y < 0 || y >= side_) continue;
            const double f = ry > 0 ? double(dy) / ry : 0.0;
            const int half = static_cast<int>(std::lround(rx * std::sqrt(std::max(0.0, 1.0 - f * f))));
            const int from = std::max(0, c.x() - half), to = std::min(side_ - 1, c.x() + half);
            QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = from; x <= to; ++x) row[x] = colour;
        }
    }
    plotEllipse(c, rx, ry, 0.0, 360.0, colour, penPixels());
    touched();
}

void ImageSurface::plotEllipse(QPoint c, double rx, double ry, double startDeg, double spanDeg, QRgb colour,
                               int width) {
    // Counterclockwise from +x (y grows downwards), in steps of about a
    // pixel joined by lines: the same points every time, so drawing again in
    // white takes exactly what was drawn.
    const double a0 = startDeg * M_PI / 180.0, span = spanDeg * M_PI / 180.0;
    const double steps = std::ceil(span * std::max(rx, ry));
    const int n = static_cast<int>(std::clamp(steps, 4.0, 4096.0));
    auto at = [&](int i) {
        const double t = a0 + span * i / n;
        const double x = std::clamp(c.x() + rx * std::cos(t), -1e6, 1e6);
        const double y = std::clamp(c.y() - ry * std::sin(t), -1e6, 1e6);
        return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    };
    QPoint prev = at(0);
    for (int i = 1; i <= n; ++i) {
        const QPoint p = at(i);
        plotLine(prev.x(), prev.y(), p.x(), p.y(), colour, width);
        prev = p;
    }
}

}  // namespace gorvik
