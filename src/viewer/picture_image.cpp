#include "viewer/picture_image.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace gorvik::view {

QImage toImage(const Picture& p, int scale) {
    QImage img(reinterpret_cast<const uchar*>(p.px.data()), viewSize, viewSize, viewSize, QImage::Format_Indexed8);
    QList<QRgb> colors(16, qRgb(255, 255, 255));
    colors[black] = qRgb(0, 0, 0);
    img.setColorTable(colors);
    if (scale <= 1) return img.copy();
    return img.scaled(viewSize * scale, viewSize * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void paintFrame(QPainter& painter, const ReplayView& v, const QRectF& target, const QColor& ink) {
    const double k = target.width() / viewSize;
    painter.save();
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // View units from here on; the pen keeps its width in screen pixels.
    painter.translate(target.topLeft());
    painter.scale(k, target.height() / viewSize);
    QPen pen(ink, std::max(1.0, k * 0.75));
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Pixel centres: view pixel (x, y) covers x..x+1.
    auto toward = [](double x, double y, double d, int a) {
        return QPointF(x + d * sinByte(wrap(a)), y - d * cosByte(wrap(a)));
    };
    for (int i = 0; i < v.shownRobotCount; ++i) {
        const rec::RobotEntry& e = v.shownRobots[i];
        const double x = e.x + 0.5, y = e.y + 0.5, r0 = v.robotRadius;
        const QPointF c(x, y);
        // Front: the quarter of the circle around the body heading.
        const QRectF box(x - r0, y - r0, 2 * r0, 2 * r0);
        painter.drawArc(box, wrap(32 - e.body) * 360 * 16 / 256, 90 * 16);
        painter.drawLine(c, toward(x, y, v.gunLength, e.gun));
        painter.drawLine(c, toward(x, y, v.radarLength, e.radar + 228));
        painter.drawLine(c, toward(x, y, v.radarLength, e.radar + 28));
        const QPointF fl = toward(x, y, r0, e.body - 32), bl = toward(x, y, r0, e.body - 96);
        const QPointF fr = toward(x, y, r0, e.body + 32), br = toward(x, y, r0, e.body + 96);
        painter.drawLine(fl, bl);
        painter.drawLine(fr, br);
        painter.drawLine(br, bl);
    }
    for (int i = 0; i < v.shownMissileCount; ++i) {
        const rec::MissileEntry& m = v.shownMissiles[i];
        const double r = v.missileRadius;
        painter.drawEllipse(QPointF(m.x + 0.5, m.y + 0.5), r, r);
    }
    painter.restore();
}

}  // namespace gorvik::view
