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

// std::lround for |x| well inside the int range, without the library call:
// the fraction x - trunc(x) is exact in a double.
inline int roundHalfAway(double x) {
    int t = static_cast<int>(x);
    const double f = x - t;
    if (f >= 0.5) ++t;
    else if (f <= -0.5) --t;
    return t;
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
    touched(image_.rect());
}

int ImageSurface::penScale() const { return std::max(1, static_cast<int>(std::lround(double(side_) / basePixels))); }

QPoint ImageSurface::toPixel(int x, int y) const { return {mapAxis(x, width_, side_), mapAxis(y, height_, side_)}; }

QColor ImageSurface::toColor(int32_t color) {
    const uint32_t c = static_cast<uint32_t>(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void ImageSurface::touched(double left, double top, double right, double bottom) {
    const double last = side_ - 1;
    const QRect box(QPoint(static_cast<int>(std::clamp(std::floor(left), 0.0, last)),
                           static_cast<int>(std::clamp(std::floor(top), 0.0, last))),
                    QPoint(static_cast<int>(std::clamp(std::ceil(right), 0.0, last)),
                           static_cast<int>(std::clamp(std::ceil(bottom), 0.0, last))));
    if (left <= last && top <= last && right >= 0 && bottom >= 0) touched(box);
    else touched(QRect());
}

void ImageSurface::touched(const QRect& box) {
    if (!box.isEmpty()) {
        // Pictures drawn one over the other (a robot erased and drawn again)
        // make one rectangle; too many small ones make their bounding box.
        if (!dirtyRects_.empty() && dirtyRects_.back().adjusted(-4, -4, 4, 4).intersects(box)) {
            dirtyRects_.back() |= box;
        } else if (dirtyRects_.size() >= maxDirtyRects) {
            QRect all = box;
            for (const QRect& r : dirtyRects_) all |= r;
            dirtyRects_.assign(1, all);
        } else {
            dirtyRects_.push_back(box);
        }
    }
    if (dirty_) return;
    dirty_ = true;
    if (changed_) changed_();
}

void ImageSurface::markClean() {
    dirty_ = false;
    dirtyRects_.clear();
}

void ImageSurface::clear() {
    image_.fill(Qt::white);
    touched(image_.rect());
}

void ImageSurface::setPenColor(int32_t color) { pen_ = toColor(color); }

void ImageSurface::setLineWidth(int px) { lineWidth_ = px < 1 ? 1 : px; }

void ImageSurface::line(int x1, int y1, int x2, int y2) {
    // Straight into the pixels: a painter call per line would cost more
    // than the robot's whole turn.
    const QPoint a = toPixel(x1, y1), b = toPixel(x2, y2);
    if (outline_ != noOutline) plotLine(a.x(), a.y(), b.x(), b.y(), toColor(outline_).rgb(), penPixels() + 2);
    plotLine(a.x(), a.y(), b.x(), b.y(), pen_.rgb(), penPixels());
    const double grow = penPixels() + 3;
    touched(std::min(a.x(), b.x()) - grow, std::min(a.y(), b.y()) - grow, std::max(a.x(), b.x()) + grow,
            std::max(a.y(), b.y()) + grow);
}

void ImageSurface::plotLine(int xa, int ya, int xb, int yb, QRgb colour, int width) {
    // Lines far off the image are clipped to a box around it first, so the
    // walk below never takes long; the part inside stays where it was.
    const int margin = 2 + width;
    const int lo = -margin, hi = side_ - 1 + margin;
    int x0 = xa, y0 = ya, x1 = xb, y1 = yb;
    if (std::min({xa, ya, xb, yb}) < lo || std::max({xa, ya, xb, yb}) > hi) {
        // (A line inside the box comes out of the clip as it went in.)
        QLineF l(xa, ya, xb, yb);
        if (!clipToImage(l, margin)) return;
        x0 = static_cast<int>(std::lround(l.x1()));
        y0 = static_cast<int>(std::lround(l.y1()));
        x1 = static_cast<int>(std::lround(l.x2()));
        y1 = static_cast<int>(std::lround(l.y2()));
    }
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= -dy;
    int err = dx + dy;
    uchar* bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    const int side = side_;
    // A wide pen sets the pixels across the line's run: from -(width-1)/2 to
    // width/2, so a 2-pixel pen adds the pixel below (or right of) the line.
    const int from = -(width - 1) / 2, to = width / 2;
    const int acrossX0 = xMajor ? 0 : from, acrossX1 = xMajor ? 0 : to;
    const int acrossY0 = xMajor ? from : 0, acrossY1 = xMajor ? to : 0;
    const bool inside = std::min(x0, x1) + acrossX0 >= 0 && std::max(x0, x1) + acrossX1 < side &&
                        std::min(y0, y1) + acrossY0 >= 0 && std::max(y0, y1) + acrossY1 < side;
    for (;;) {
        if (inside) {
            // Every pixel of the run is on the image: no checks.
            if (xMajor) {
                uchar* at = bits + qsizetype(y0 + from) * stride + qsizetype(x0) * 4;
                for (int k = from; k <= to; ++k, at += stride) *reinterpret_cast<QRgb*>(at) = colour;
            } else {
                QRgb* row = reinterpret_cast<QRgb*>(bits + qsizetype(y0) * stride);
                for (int k = from; k <= to; ++k) row[x0 + k] = colour;
            }
        } else {
            for (int k = from; k <= to; ++k) {
                const int x = x0 + (xMajor ? 0 : k), y = y0 + (xMajor ? k : 0);
                if (x >= 0 && y >= 0 && x < side && y < side)
                    reinterpret_cast<QRgb*>(bits + qsizetype(y) * stride)[x] = colour;
            }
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
    touchedAround(c, rx, ry);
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
    touchedAround(c, rx, ry);
}

void ImageSurface::touchedAround(QPoint c, double rx, double ry) {
    const double gx = std::abs(rx) + penPixels() + 4, gy = std::abs(ry) + penPixels() + 4;
    if (std::isfinite(gx) && std::isfinite(gy)) touched(c.x() - gx, c.y() - gy, c.x() + gx, c.y() + gy);
    else touched(QRect());
}

ImageSurface::EllipseShape& ImageSurface::ellipseShape(double rx, double ry, double startDeg, double spanDeg) {
    const EllipseKey key{rx, ry, startDeg, spanDeg};
    auto found = ellipses_.find(key);
    if (found != ellipses_.end()) return found->second;
    // Robots turn through 360 body angles at a few radii: far fewer shapes
    // than this, unless something odd draws at ever new sizes.
    if (ellipses_.size() >= 4096) ellipses_.clear();
    const double a0 = startDeg * M_PI / 180.0, span = spanDeg * M_PI / 180.0;
    const double steps = std::ceil(span * std::max(rx, ry));
    const int n = static_cast<int>(std::clamp(steps, 4.0, 4096.0));
    EllipseShape shape;
    shape.offsets.resize(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double t = a0 + span * i / n;
        const QPointF o(rx * std::cos(t), ry * std::sin(t));
        shape.offsets[static_cast<size_t>(i)] = o;
        // Rounding centre + offset is centre + rounded offset, unless the
        // offset lies (nearly) halfway between two pixels.
        for (double v : {o.x(), o.y()}) {
            const double f = std::abs(v - std::trunc(v));
            if (std::abs(f - 0.5) < 1e-6) shape.nearHalf = true;
        }
    }
    return ellipses_.emplace(key, std::move(shape)).first->second;
}

namespace {

// The pixels a line of the given pen width sets, with no image around it.
template <typename F>
void walkLine(int x0, int y0, int x1, int y1, int width, F&& set) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= -dy;
    const int from = -(width - 1) / 2, to = width / 2;
    int err = dx + dy;
    for (;;) {
        for (int k = from; k <= to; ++k) set(x0 + (xMajor ? 0 : k), y0 + (xMajor ? k : 0));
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

}  // namespace

const ImageSurface::EllipsePattern& ImageSurface::ellipsePattern(EllipseShape& shape, int width) {
    auto found = shape.byWidth.find(width);
    if (found != shape.byWidth.end()) return found->second;
    EllipsePattern pattern;
    auto at = [](const QPointF& o) { return QPoint(roundHalfAway(o.x()), roundHalfAway(-o.y())); };
    QPoint prev = at(shape.offsets.front());
    for (size_t i = 1; i < shape.offsets.size(); ++i) {
        const QPoint p = at(shape.offsets[i]);
        walkLine(prev.x(), prev.y(), p.x(), p.y(), width, [&](int x, int y) { pattern.pixels.emplace_back(x, y); });
        prev = p;
    }
    auto order = [](const QPoint& a, const QPoint& b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); };
    std::sort(pattern.pixels.begin(), pattern.pixels.end(), order);
    pattern.pixels.erase(std::unique(pattern.pixels.begin(), pattern.pixels.end()), pattern.pixels.end());
    for (const QPoint& q : pattern.pixels) pattern.bounds |= QRect(q, QSize(1, 1));
    return shape.byWidth.emplace(width, std::move(pattern)).first->second;
}

void ImageSurface::plotEllipse(QPoint c, double rx, double ry, double startDeg, double spanDeg, QRgb colour,
                               int width) {
    // Counterclockwise from +x (y grows downwards), in steps of about a
    // pixel joined by lines: the same points every time, so drawing again in
    // white takes exactly what was drawn. The points around the centre are
    // kept per shape; only the centre moves.
    if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(startDeg) || !std::isfinite(spanDeg)) return;
    EllipseShape& shape = ellipseShape(rx, ry, startDeg, spanDeg);
    if (!shape.nearHalf && std::abs(c.x()) < 100000 && std::abs(c.y()) < 100000) {
        // Wholly on the image: the pixels those lines set, kept per pen width.
        const EllipsePattern& pattern = ellipsePattern(shape, width);
        if (QRect(0, 0, side_, side_).contains(pattern.bounds.translated(c))) {
            uchar* bits = image_.bits();
            const qsizetype stride = image_.bytesPerLine();
            for (const QPoint& q : pattern.pixels)
                reinterpret_cast<QRgb*>(bits + qsizetype(c.y() + q.y()) * stride)[c.x() + q.x()] = colour;
            return;
        }
    }
    auto at = [&](const QPointF& o) {
        const double x = std::clamp(c.x() + o.x(), -1e6, 1e6);
        const double y = std::clamp(c.y() - o.y(), -1e6, 1e6);
        return QPoint(roundHalfAway(x), roundHalfAway(y));
    };
    QPoint prev = at(shape.offsets.front());
    for (size_t i = 1; i < shape.offsets.size(); ++i) {
        const QPoint p = at(shape.offsets[i]);
        plotLine(prev.x(), prev.y(), p.x(), p.y(), colour, width);
        prev = p;
    }
}

}  // namespace gorvik
