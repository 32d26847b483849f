// The arena surface of the window: a persistent square QImage, as many
// pixels across as the view shows (404 at the smallest), on which robots,
// missiles and blasts are drawn in arena units. Pixels are set whole (no
// antialiasing) and always the same ones for the same shape, so drawing a
// picture again in white erases exactly the pixels it set. Pens grow with
// the image: one pen width per 404 pixels of side.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QRect>

#include "display/surface.h"

namespace gorvik {

class ImageSurface : public Surface {
public:
    // The smallest side, and the one pens are measured against.
    static constexpr int basePixels = 404;

    ImageSurface();
    ~ImageSurface() override;

    // The arena's logical extent: (0, 0)-(width, height) covers the image.
    void setExtent(int width, int height);
    int extentWidth() const { return width_; }
    int extentHeight() const { return height_; }
    int lineWidth() const { return lineWidth_; }
    // Pixels across. A new side starts a white image; the handler set here
    // then draws the scene again (the window draws what the World shows).
    void setSide(int pixels);
    int side() const { return side_; }
    void setRedrawHandler(std::function<void()> handler) { redraw_ = std::move(handler); }
    // Pixels a pen of width 1 covers at this side.
    int penScale() const;

    // Called once when the image changes after the last markClean(), so a
    // view can schedule one repaint however much is drawn before it comes.
    void setChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }
    void markClean();
    bool dirty() const { return dirty_; }
    // The pixels changed since markClean(): a few rectangles that cover them
    // (the whole image after a clear or a new size).
    const std::vector<QRect>& dirtyRects() const { return dirtyRects_; }
    static constexpr size_t maxDirtyRects = 64;

    // The image as it is now, for painting it ...
    const QImage& image() const { return image_; }
    // ... and a copy that stays as it is.
    QImage snapshot() const { return image_.copy(); }

    // Pixel of an arena point: pixel p covers the arena units from
    // p * extent / side up to (p + 1) * extent / side.
    QPoint toPixel(int x, int y) const;
    double pixelsPerUnitX() const { return double(side_) / width_; }
    double pixelsPerUnitY() const { return double(side_) / height_; }

    void clear() override;
    void setPenColor(int32_t color) override;
    void setLineWidth(int pixels) override;
    void line(int x1, int y1, int x2, int y2) override;
    void arc(int cx, int cy, double r, double startDeg, double endDeg) override;
    void circle(int cx, int cy, double r, int32_t color, bool filled) override;
    void setOutline(int32_t color) override { outline_ = color; }

    // 24-bit colour red + 256 * green + 65536 * blue as a QColor.
    static QColor toColor(int32_t color);

private:
    // Pixels in the box (image pixels, clipped to the image) have changed.
    void touched(const QRect& box);
    void touched(double left, double top, double right, double bottom);
    void touchedAround(QPoint centre, double rx, double ry);
    int penPixels() const { return lineWidth_ * penScale(); }
    void plotLine(int x0, int y0, int x1, int y1, QRgb colour, int width);
    void plotEllipse(QPoint centre, double rx, double ry, double startDeg, double spanDeg, QRgb colour, int width);
    bool clipToImage(QLineF& line, int margin) const;
    // An ellipse's arc around its centre: its points (x right, y up) and,
    // per pen width, the pixels the lines between them set.
    struct EllipsePattern {
        std::vector<QPoint> pixels;
        QRect bounds;
    };
    struct EllipseShape {
        std::vector<QPointF> offsets;
        bool nearHalf = false;  // a point halfway between pixels: no pattern
        std::map<int, EllipsePattern> byWidth;
    };
    EllipseShape& ellipseShape(double rx, double ry, double startDeg, double spanDeg);
    static const EllipsePattern& ellipsePattern(EllipseShape& shape, int width);

    QImage image_;
    int side_ = basePixels;
    int width_ = 800, height_ = 800;
    int32_t outline_ = noOutline;
    int lineWidth_ = 1;
    QColor pen_ = Qt::black;
    bool dirty_ = false;
    std::vector<QRect> dirtyRects_;
    std::function<void()> changed_;
    std::function<void()> redraw_;
    using EllipseKey = std::tuple<double, double, double, double>;
    std::map<EllipseKey, EllipseShape> ellipses_;
};

}  // namespace gorvik
