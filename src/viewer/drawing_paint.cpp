/*
 * Paints robots' drawings (lines, circles, rectangles and texts in program coordinates) through a
 * transform onto a widget, and computes the widget region those shapes cover. Both paths use the
 * same font, text box and text flags, so the region found for a text matches what is painted. The
 * scale along each axis of the transform turns a circle's radius into pixels.
 */
#include "viewer/drawing_paint.h"

#include <cmath>

#include <QFont>
#include <QFontMetricsF>

namespace gorvik {

// The value is read as 0x00BBGGRR: 0x0000FF is red and 0xFF0000 is blue.
QColor robotColor(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

namespace {

QFont drawingFont(QFont font) {
    font.setPixelSize(11);
    return font;
}

constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

// Where a text goes: its top left at the point, Latin-1 as the program gave it.
QRectF textBox(const DrawShape& s, const QTransform& toWidget) {
    // The fixed 1000 by 100 box only anchors the text at its top left; with TextDontClip, a longer
    // text still shows in full.
    return {toWidget.map(QPointF(s.a, s.b)), QSizeF(1000, 100)};
}
QString textOf(const DrawShape& s) { return QString::fromLatin1(s.text.data(), static_cast<qsizetype>(s.text.size())); }

}  // namespace

void paintDrawings(QPainter& painter, const std::vector<DrawShape>& shapes, const QTransform& toWidget) {
    if (shapes.empty()) return;
    // save and restore hand the caller's painter back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(drawingFont(painter.font()));
    // The length of each axis vector of the transform is its scale, so a radius of 10 units under
    // a scale of 2 is drawn 20 px wide.
    const double sx = std::hypot(toWidget.m11(), toWidget.m12());
    const double sy = std::hypot(toWidget.m21(), toWidget.m22());
    for (const DrawShape& s : shapes) {
        QPen pen(robotColor(s.color), 1.5);
        // A cosmetic pen stays 1.5 px wide however the transform scales.
        pen.setCosmetic(true);
        painter.setPen(pen);
        switch (s.kind) {
        case DrawShape::Kind::Line:
            painter.drawLine(toWidget.map(QPointF(s.a, s.b)), toWidget.map(QPointF(s.c, s.d)));
            break;
        case DrawShape::Kind::Circle:
            painter.drawEllipse(toWidget.map(QPointF(s.a, s.b)), s.c * sx, s.c * sy);
            break;
        case DrawShape::Kind::Rect:
            // normalized lets a rectangle with a negative width or height be drawn from its other
            // corner.
            painter.drawRect(toWidget.mapRect(QRectF(s.a, s.b, s.c, s.d).normalized()));
            break;
        case DrawShape::Kind::Text:
            painter.drawText(textBox(s, toWidget), textFlags, textOf(s));
            break;
        }
    }
    painter.restore();
}

}  // namespace gorvik

namespace gorvik {

QRegion drawingsArea(const std::vector<DrawShape>& shapes, const QTransform& toWidget, const QFont& font) {
    QRegion area;
    if (shapes.empty()) return area;
    const QFontMetricsF metrics(drawingFont(font));
    const double sx = std::hypot(toWidget.m11(), toWidget.m12());
    const double sy = std::hypot(toWidget.m21(), toWidget.m22());
    for (const DrawShape& s : shapes) {
        QRectF r;
        switch (s.kind) {
        case DrawShape::Kind::Line:
            r = QRectF(toWidget.map(QPointF(s.a, s.b)), toWidget.map(QPointF(s.c, s.d))).normalized();
            break;
        case DrawShape::Kind::Circle: {
            const QPointF c = toWidget.map(QPointF(s.a, s.b));
            // abs keeps the box right side out for a negative radius or a mirroring transform.
            const double rx = std::abs(s.c * sx), ry = std::abs(s.c * sy);
            r = QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
            break;
        }
        case DrawShape::Kind::Rect:
            r = toWidget.mapRect(QRectF(s.a, s.b, s.c, s.d).normalized());
            break;
        case DrawShape::Kind::Text:
            // Measured with the same box, flags and 11 px font that paintDrawings uses.
            r = metrics.boundingRect(textBox(s, toWidget), textFlags, textOf(s));
            break;
        }
        // The pen's width and antialiasing reach past the geometry.
        area += r.toAlignedRect().adjusted(-2, -2, 2, 2);
    }
    return area;
}

}  // namespace gorvik
