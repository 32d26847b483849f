/*
 * Turns a replay view into Qt images. toImage maps the indexed Picture to black and white.
 * paintFrame draws robots and missiles antialiased, in view units stretched to any target, then
 * writes names in screen pixels. frameImage puts paintFrame's output on a white square inside a
 * grey border.
 */
#include "viewer/picture_image.h"

#include <algorithm>

#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>

namespace gorvik::view {

QImage toImage(const Picture& p, int scale) {
    // This QImage constructor wraps p.px in place, one byte per pixel and viewSize bytes per row,
    // so the image below must be a copy that does not outlive `p`.
    QImage img(reinterpret_cast<const uchar*>(p.px.data()), viewSize, viewSize, viewSize, QImage::Format_Indexed8);
    // All 16 entries start white, so any index other than `black` shows as white.
    QList<QRgb> colors(16, qRgb(255, 255, 255));
    colors[black] = qRgb(0, 0, 0);
    img.setColorTable(colors);
    if (scale <= 1) return img.copy();
    // Nearest-neighbour scaling makes each view pixel a solid scale x scale block, with no blended
    // greys.
    return img.scaled(viewSize * scale, viewSize * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

namespace {
// A name stays readable on the white arena: a robot's colour too light for
// text is written in black.
QColor textColour(const QColor& c) { return qGray(c.rgb()) > 170 ? QColor(Qt::black) : c; }
}  // namespace

void paintFrame(QPainter& painter, const ReplayView& v, const QRectF& target, const QColor& ink,
                const std::vector<RosterRobot>* who) {
    // Screen pixels per view unit across; a 512-wide target gives k = 2 and a pen 1.5 pixels wide.
    const double k = target.width() / viewSize;
    painter.save();
    painter.setClipRect(target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // View units from here on; the pen keeps its width in screen pixels.
    painter.translate(target.topLeft());
    // The two axes are scaled separately, so a non-square target stretches the view.
    painter.scale(k, target.height() / viewSize);
    QPen pen(ink, std::max(1.0, k * 0.75));
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    auto inColour = [&](const QColor& c) {
        pen.setColor(c);
        painter.setPen(pen);
    };
    // Pixel centres: view pixel (x, y) covers x..x+1.
    auto toward = [](double x, double y, double d, int a) {
        // A point d units from (x, y) at heading a (256 steps per turn), with cosByte along
        // negative y.
        return QPointF(x + d * sinByte(wrap(a)), y - d * cosByte(wrap(a)));
    };
    const RosterRobot plain;
    for (int i = 0; i < v.shownRobotCount; ++i) {
        const rec::RobotEntry& e = v.shownRobots[i];
        // A robot gets its own colours only when `who` has an entry for it; otherwise everything
        // is drawn in `ink`.
        const RosterRobot* r = who && static_cast<size_t>(i) < who->size() ? &(*who)[static_cast<size_t>(i)] : nullptr;
        const double x = e.x + 0.5, y = e.y + 0.5, r0 = v.robotRadius;
        const QPointF c(x, y);
        // Front: the quarter of the circle around the body heading.
        const QRectF box(x - r0, y - r0, 2 * r0, 2 * r0);
        inColour(r ? r->body : ink);
        // drawArc counts in 1/16 degree, counterclockwise. For body 0 the start is 32 * 5760 / 256
        // = 720 (45 degrees) and the arc spans 90 degrees, so its ends meet the front corners at
        // body ± 32.
        painter.drawArc(box, wrap(32 - e.body) * 360 * 16 / 256, 90 * 16);
        const QPointF fl = toward(x, y, r0, e.body - 32), bl = toward(x, y, r0, e.body - 96);
        const QPointF fr = toward(x, y, r0, e.body + 32), br = toward(x, y, r0, e.body + 96);
        painter.drawLine(fl, bl);
        painter.drawLine(fr, br);
        painter.drawLine(br, bl);
        inColour(r ? r->radar : ink);
        // The radar lines sit 28 steps either side of the radar heading, since 228 = 256 - 28.
        painter.drawLine(c, toward(x, y, v.radarLength, e.radar + 228));
        painter.drawLine(c, toward(x, y, v.radarLength, e.radar + 28));
        inColour(r ? r->gun : ink);
        painter.drawLine(c, toward(x, y, v.gunLength, e.gun));
    }
    inColour(ink);
    for (int i = 0; i < v.shownMissileCount; ++i) {
        const rec::MissileEntry& m = v.shownMissiles[i];
        const double r = v.missileRadius;
        painter.drawEllipse(QPointF(m.x + 0.5, m.y + 0.5), r, r);
    }
    painter.restore();
    if (!who || who->empty()) return;
    // Names in screen pixels, below each robot.
    painter.save();
    painter.setClipRect(target);
    QFont font = painter.font();
    // Grows with the arena: k = 1 gives 9 px and k = 2 gives 14 px, the cap.
    font.setPixelSize(std::clamp(static_cast<int>(k * 7), 9, 14));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (int i = 0; i < v.shownRobotCount && static_cast<size_t>(i) < who->size(); ++i) {
        const RosterRobot& r = (*who)[static_cast<size_t>(i)];
        if (r.name.isEmpty()) continue;
        const rec::RobotEntry& e = v.shownRobots[i];
        const double w = metrics.horizontalAdvance(r.name);
        // Centred under the robot, with the baseline one ascent plus a pixel below its circle, in
        // screen coordinates now that the painter has been restored.
        QPointF at(target.left() + (e.x + 0.5) * k - w / 2, target.top() + (e.y + 0.5 + v.robotRadius) * k + metrics.ascent() + 1);
        // Kept inside the arena.
        at.setX(std::clamp(at.x(), target.left() + 1, std::max(target.left() + 1, target.right() - w - 1)));
        // A name that would fall below the arena is put above the robot instead.
        if (at.y() > target.bottom() - 2) at.setY(target.top() + (e.y + 0.5 - v.robotRadius) * k - metrics.descent() - 1);
        painter.setPen(textColour(r.body));
        painter.drawText(at, r.name);
    }
    painter.restore();
}

QImage frameImage(const ReplayView& view, int side, const std::vector<RosterRobot>* who) {
    QImage img(side + 2, side + 2, QImage::Format_RGB32);
    img.fill(QColor(96, 96, 96));  // the border
    QPainter painter(&img);
    const QRectF arena(1, 1, side, side);
    painter.fillRect(arena, Qt::white);
    paintFrame(painter, view, arena, Qt::black, who);
    painter.end();
    return img;
}

}  // namespace gorvik::view
