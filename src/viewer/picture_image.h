// The replay view as Qt pictures: the two-colour picture as an image (for
// PNG export and checks), and the current frame drawn at any size with
// smooth lines (for the window).
#pragma once

#include <QImage>
#include <QRectF>

#include <vector>

#include "viewer/replay_view.h"
#include "viewer/roster_replay.h"

class QPainter;

namespace gorvik::view {

// The picture in its two colours, each view pixel `scale` pixels across.
QImage toImage(const Picture& p, int scale = 1);

// The robots and missiles the view shows now, drawn into `target` (the
// 256 x 256 view stretched to it) in `ink`, pens growing with the size.
// With `who` (one robot per entry, as the roster gives them) each robot is
// drawn in its own colours with its name below it.
void paintFrame(QPainter& painter, const ReplayView& view, const QRectF& target, const QColor& ink,
                const std::vector<RosterRobot>* who = nullptr);

// The frame as a picture of its own: white arena `side` pixels across inside
// a one-pixel border, smooth lines, the robots in colour when `who` says
// whose they are.
QImage frameImage(const ReplayView& view, int side, const std::vector<RosterRobot>* who = nullptr);

}  // namespace gorvik::view
