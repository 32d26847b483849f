#include "viewer/drawing_paint.h"

#include <cmath>

#include <QFont>

namespace gorvik {

QColor robotColor(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

void paintDrawings(QPainter& painter, const std::vector<DrawShape>& shapes, const QTransform& toWidget) {
    if (shapes.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const double sx = std::hypot(toWidget.m11(), toWidget.m12());
    const double sy = std::hypot(toWidget.m21(), toWidget.m22());
    for (const DrawShape& s : shapes) {
        QPen pen(robotColor(s.color), 1.5);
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
            painter.drawRect(toWidget.mapRect(QRectF(s.a, s.b, s.c, s.d).normalized()));
            break;
        case DrawShape::Kind::Text: {
            const QPointF at = toWidget.map(QPointF(s.a, s.b));
            // Top left at the point; Latin-1 as the program gave it.
            painter.drawText(QRectF(at, QSizeF(1000, 100)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                             QString::fromLatin1(s.text.data(), static_cast<qsizetype>(s.text.size())));
            break;
        }
        }
    }
    painter.restore();
}

}  // namespace gorvik
