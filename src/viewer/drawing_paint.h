// Robots' debug shapes painted over an arena picture: the window's arena
// view and gorview's both use this. Lines keep a thin pen at any size;
// texts keep a small, readable font.
#pragma once

#include <vector>

#include <QColor>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include "robot/robot_interface_drawing.h"

namespace gorvik {

// A robot's colour (red + 256 * green + 65536 * blue) as Qt takes it.
QColor robotColor(int32_t rgb);

// Paints `shapes` (arena units) with `toWidget` taking arena units to the
// painter's coordinates.
void paintDrawings(QPainter& painter, const std::vector<DrawShape>& shapes, const QTransform& toWidget);

// The area paintDrawings covers, with a pixel to spare around each shape;
// `font` is the painter's font before paintDrawings sets its size.
QRegion drawingsArea(const std::vector<DrawShape>& shapes, const QTransform& toWidget, const QFont& font);

}  // namespace gorvik
