// The arena surface of the window: a persistent 404 x 404 QImage on which
// robots, missiles and blasts are drawn in arena units. Pixels are set whole
// (no antialiasing) and always the same ones for the same shape, so drawing
// a picture again in white erases exactly the pixels it set.
#pragma once

#include <functional>
#include <memory>

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPoint>

#include "display/surface.h"

namespace gorvik {

class ImageSurface : public Surface {
public:
    static constexpr int pixels = 404;

    ImageSurface();
    ~ImageSurface() override;

    // The arena's logical extent: (0, 0)-(width, height) covers the image.
    void setExtent(int width, int height);
    int extentWidth() const { return width_; }
    int extentHeight() const { return height_; }
    int lineWidth() const { return lineWidth_; }

    // Called once when the image changes after the last markClean(), so a
    // view can schedule one repaint however much is drawn before it comes.
    void setChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }
    void markClean() { dirty_ = false; }
    bool dirty() const { return dirty_; }

    // The image as it is now, for painting it ...
    const QImage& image() const { return image_; }
    // ... and a copy that stays as it is.
    QImage snapshot() const { return image_.copy(); }

    // Pixel of an arena point: pixel p covers the arena units from
    // p * extent / 404 up to (p + 1) * extent / 404.
    QPoint toPixel(int x, int y) const;
    double pixelsPerUnitX() const { return double(pixels) / width_; }
    double pixelsPerUnitY() const { return double(pixels) / height_; }

    void clear() override;
    void setPenColor(int32_t color) override;
    void setLineWidth(int pixels) override;
    void line(int x1, int y1, int x2, int y2) override;
    void arc(int cx, int cy, double r, double startDeg, double endDeg) override;
    void circle(int cx, int cy, double r, int32_t color, bool filled) override;

    // 24-bit colour red + 256 * green + 65536 * blue as a QColor.
    static QColor toColor(int32_t color);

private:
    void touched();
    void plotLine(int x0, int y0, int x1, int y1, QRgb colour);
    void plotEllipse(QPoint centre, double rx, double ry, double startDeg, double spanDeg, QRgb colour);
    static bool clipToImage(QLineF& line, int margin);

    QImage image_;
    int width_ = 800, height_ = 800;
    int lineWidth_ = 1;
    QColor pen_ = Qt::black;
    bool dirty_ = false;
    std::function<void()> changed_;
};

}  // namespace gorvik
