#include "ui/arena_view.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "viewer/drawing_paint.h"

namespace gorvik {

ArenaView::ArenaView(ImageSurface& surface, QWidget* parent) : QWidget(parent), surface_(surface) {
    setObjectName("Picture1");
    setMinimumSize(ImageSurface::basePixels, ImageSurface::basePixels);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    repaint_.setSingleShot(true);
    repaint_.setInterval(repaintDelayMs);
    // Clean as soon as the repaint is asked for, not when it is painted: a
    // paint that never comes (the window not shown yet, or hidden) must not
    // stop later drawing from asking again.
    connect(&repaint_, &QTimer::timeout, this, &ArenaView::repaintChanged);
    surface_.setChangedHandler([this] {
        if (!repaint_.isActive()) repaint_.start();
    });
}

void ArenaView::repaintChanged() {
    // One region, one update: each update() of its own costs a look at the
    // widget tree.
    QRegion changed;
    for (const QRect& r : toWidget(surface_.dirtyRects())) changed += r;
    surface_.markClean();
    if (overlayChanged_) {
        overlayChanged_ = false;
        const QRegion now =
            overlay_ ? drawingsArea(overlay_(), arenaToWidget(), font()).intersected(arenaRect()) : QRegion();
        changed += overlayArea_ + now;
        overlayArea_ = now;
    }
    if (!changed.isEmpty()) update(changed);
}

void ArenaView::overlayChanged() {
    overlayChanged_ = true;
    if (!repaint_.isActive()) repaint_.start();
}

QSize ArenaView::sizeHint() const { return {ImageSurface::basePixels, ImageSurface::basePixels}; }

QRect ArenaView::arenaRect() const {
    const int side = std::min(width(), height());
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

void ArenaView::syncSurfaceSize() {
    const double dpr = devicePixelRatioF();
    surface_.setSide(static_cast<int>(std::lround(arenaRect().width() * dpr)));
}

QPointF ArenaView::toArena(QPointF pos) const {
    const QRect a = arenaRect();
    const double side = a.width() > 0 ? a.width() : 1;
    return {(pos.x() - a.x()) * surface_.extentWidth() / side, (pos.y() - a.y()) * surface_.extentHeight() / side};
}

std::vector<QRect> ArenaView::toWidget(const std::vector<QRect>& pixels) const {
    const QRect a = arenaRect();
    const int side = surface_.side();
    if (a.width() <= 0 || side <= 0) return {};
    const double scale = double(a.width()) / side;
    std::vector<QRect> rects;
    rects.reserve(pixels.size());
    for (const QRect& p : pixels) {
        // Whole widget pixels around the image pixels, one more for rounding.
        const QRectF r(a.x() + p.x() * scale, a.y() + p.y() * scale, p.width() * scale, p.height() * scale);
        const QRect w = r.toAlignedRect().adjusted(-1, -1, 1, 1) & a;
        if (!w.isEmpty()) rects.push_back(w);
    }
    return rects;
}

void ArenaView::resizeEvent(QResizeEvent*) { syncSurfaceSize(); }

void ArenaView::paintEvent(QPaintEvent* e) {
    // Moved to a screen of another density since the last resize.
    syncSurfaceSize();
    QPainter p(this);
    const QRect a = arenaRect();
    const QRegion asked = e->region();
    const QRegion around = asked.subtracted(a);
    for (const QRect& r : around) p.fillRect(r, palette().window());
    // The image has the arena's device pixels: drawn one to one.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QImage& image = surface_.image();
    if (image.width() != a.width() || image.height() != a.height()) {
        // A high-density screen: the painter maps the whole image.
        p.drawImage(QRectF(a), image);
    } else {
        // Only the parts asked for, each its own small copy: a repaint of a few
        // robots moves a few thousand pixels, not the whole arena.
        for (const QRect& r : asked.intersected(a)) p.drawImage(r.topLeft(), image, r.translated(-a.topLeft()));
    }
    if (overlay_) {
        const std::vector<DrawShape> shapes = overlay_();
        if (!shapes.empty()) {
            p.setClipRect(a);
            paintDrawings(p, shapes, arenaToWidget());
            p.setClipping(false);
        }
    }
    if (!banner_.isEmpty()) paintBanner(p, a);
}

void ArenaView::setBanner(const QString& text) {
    if (text == banner_) return;
    banner_ = text;
    update();
}

void ArenaView::paintBanner(QPainter& p, const QRect& a) {
    // Dark text on a pale box across the middle, wrapped to the arena.
    QFont f = font();
    f.setBold(true);
    f.setPointSizeF(std::clamp(a.width() / 40.0, 10.0, 22.0));
    p.setFont(f);
    const int margin = std::max(8, a.width() / 30);
    const QRect room = a.adjusted(margin * 2, 0, -margin * 2, 0);
    QRect text = p.fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, banner_);
    text.moveCenter(a.center());
    const QRect box = text.adjusted(-margin, -margin / 2, margin, margin / 2);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(255, 250, 205));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(QColor(20, 20, 20));
    p.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, banner_);
}

QTransform ArenaView::arenaToWidget() const {
    const QRect a = arenaRect();
    const double ew = std::max(1, surface_.extentWidth()), eh = std::max(1, surface_.extentHeight());
    return QTransform(a.width() / ew, 0, 0, a.height() / eh, a.x(), a.y());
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
