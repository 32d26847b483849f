#include "ui/image_surface.h"

#include <cmath>


namespace gorvik {

namespace {

// Arena coordinates can be anything a robot program managed to reach; keep
// the pixel arithmetic far from overflow while staying off the image.
int mapAxis(int v, int extent) {
    const double p = std::floor(double(v) * ImageSurface::pixels / extent);
    if (p < -100000.0) return -100000;
    if (p > 100000.0) return 100000;
    return static_cast<int>(p);
}

}  // namespace

ImageSurface::ImageSurface() : image_(pixels, pixels, QImage::Format_RGB32) {
    image_.fill(Qt::white);
    // One painter for every drawing call: opening one per line would cost
    // more than the line.
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

ImageSurface::~ImageSurface() { painter_->end(); }

void ImageSurface::setExtent(int width, int height) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : width_;
}

QPoint ImageSurface::toPixel(int x, int y) const { return {mapAxis(x, width_), mapAxis(y, height_)}; }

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
    painter_->fillRect(image_.rect(), Qt::white);
    touched();
}

void ImageSurface::setPenColor(int32_t color) { pen_ = toColor(color); }

void ImageSurface::setLineWidth(int px) { lineWidth_ = px < 1 ? 1 : px; }

void ImageSurface::line(int x1, int y1, int x2, int y2) {
    QPainter& p = *painter_;
    p.setPen(QPen(pen_, lineWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawLine(toPixel(x1, y1), toPixel(x2, y2));
    touched();
}

void ImageSurface::arc(int cx, int cy, double r, double startDeg, double endDeg) {
    double span = endDeg - startDeg;
    if (span < 0) span += 360.0;
    const QPoint c = toPixel(cx, cy);
    const double rx = r * pixelsPerUnitX(), ry = r * pixelsPerUnitY();
    QPainter& p = *painter_;
    p.setPen(QPen(pen_, lineWidth_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry), static_cast<int>(std::lround(startDeg * 16)),
              static_cast<int>(std::lround(span * 16)));
    touched();
}

void ImageSurface::circle(int cx, int cy, double r, int32_t color, bool filled) {
    const QPoint c = toPixel(cx, cy);
    const double rx = r * pixelsPerUnitX(), ry = r * pixelsPerUnitY();
    const QColor col = toColor(color);
    QPainter& p = *painter_;
    p.setPen(QPen(col, lineWidth_));
    p.setBrush(filled ? QBrush(col) : QBrush(Qt::NoBrush));
    p.drawEllipse(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry));
    touched();
}

}  // namespace gorvik
