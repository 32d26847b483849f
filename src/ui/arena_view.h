// Picture1: shows the arena surface and turns the mouse into arena units.
// The arena is square: it takes the largest square the widget has, centred,
// and the surface is drawn at that square's real pixel size (device pixels
// on a high-density screen), so the arena stays sharp at any window size.
#pragma once

#include <functional>
#include <vector>

#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWidget>

class QPainter;

#include "robot/robot_interface_drawing.h"
#include "ui/image_surface.h"

namespace gorvik {

class ArenaView : public QWidget {
    Q_OBJECT
public:
    // Repaints wait at most this long after the first change; everything
    // drawn meanwhile goes out with the same repaint: at most 30 a second,
    // as smooth as film, however many turns are played (each repaint costs
    // the display server a round trip and the window a copy).
    static constexpr int repaintDelayMs = 33;

    ArenaView(ImageSurface& surface, QWidget* parent = nullptr);

    // Widget position -> arena units.
    QPointF toArena(QPointF pos) const;
    // Where the arena lies in the widget (logical pixels).
    QRect arenaRect() const;
    // Sizes the surface to the arena's pixels now (also done on resizing).
    void syncSurfaceSize();

    QSize sizeHint() const override;
    // Image pixel rectangles -> the widget's rectangles that show them.
    std::vector<QRect> toWidget(const std::vector<QRect>& pixels) const;
    // Arena units -> the widget's coordinates.
    QTransform arenaToWidget() const;

    // The robots' debug shapes painted over the arena (robot_interface_drawing.h):
    // asked for on every paint. overlayChanged() repaints where the last
    // shapes were and where the new ones are, with the next repaint.
    void setOverlay(std::function<std::vector<DrawShape>()> shapes) { overlay_ = std::move(shapes); }
    void overlayChanged();
    // A line written across the middle of the arena (the match's outcome);
    // empty: none.
    void setBanner(const QString& text);
    const QString& banner() const { return banner_; }

signals:
    void pressed(double x, double y, bool rightButtonDown);
    void moved(double x, double y);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    ImageSurface& surface_;
    void repaintChanged();
    void paintBanner(QPainter& p, const QRect& arena);

    QTimer repaint_;
    std::function<std::vector<DrawShape>()> overlay_;
    bool overlayChanged_ = false;
    QRegion overlayArea_;  // where the shapes on screen are (widget pixels)
    QString banner_;
};

}  // namespace gorvik
