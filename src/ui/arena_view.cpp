#include "ui/arena_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace gorvik {

ArenaView::ArenaView(ImageSurface& surface, QWidget* parent) : QWidget(parent), surface_(surface) {
    setObjectName("Picture1");
    setFixedSize(ImageSurface::pixels, ImageSurface::pixels);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    repaint_.setSingleShot(true);
    repaint_.setInterval(repaintDelayMs);
    // Clean as soon as the repaint is asked for, not when it is painted: a
    // paint that never comes (the window not shown yet, or hidden) must not
    // stop later drawing from asking again.
    connect(&repaint_, &QTimer::timeout, this, [this] {
        surface_.markClean();
        update();
    });
    surface_.setChangedHandler([this] {
        if (!repaint_.isActive()) repaint_.start();
    });
}

QPointF ArenaView::toArena(QPointF pos) const {
    return {pos.x() * surface_.extentWidth() / width(), pos.y() * surface_.extentHeight() / height()};
}

void ArenaView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Pixels stay pixels, also on a high-density screen.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(rect(), surface_.image());
}

void ArenaView::mousePressEvent(QMouseEvent* e) {
    const QPointF a = toArena(e->position());
    emit pressed(a.x(), a.y(), (e->buttons() & Qt::RightButton) != 0);
}

void ArenaView::mouseMoveEvent(QMouseEvent* e) {
    const QPointF a = toArena(e->position());
    emit moved(a.x(), a.y());
}

}  // namespace gorvik
