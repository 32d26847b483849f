// The replay view as Qt pictures: the two-colour picture as an image (for
// PNG export and checks), and the current frame drawn at any size with
// smooth lines (for the window).
#pragma once

#include <QImage>
#include <QRectF>

#include "viewer/replay_view.h"

class QPainter;

namespace gorvik::view {

// The picture in its two colours, each view pixel `scale` pixels across.
QImage toImage(const Picture& p, int scale = 1);

// The robots and missiles the view shows now, drawn into `target` (the
// 256 x 256 view stretched to it) in `ink`, pens growing with the size.
void paintFrame(QPainter& painter, const ReplayView& view, const QRectF& target, const QColor& ink);

}  // namespace gorvik::view
