#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

// Where a menu of `menuSize` opened at `globalPos` stands inside `window` (global coordinates):
// right and below the point where it fits, else to its left or above it, and never past the
// window's edges.
QRect menuPlacement(QSize menuSize, QPoint globalPos, const QRect &window);

// Opens `menu` at `globalPos` (a row's ⋮ where it was pressed) inside the window of `context`:
// a menu near the window's edge opens towards the window instead of leaving it.
void popUpInsideWindow(QMenu *menu, QPoint globalPos, const QWidget *context);
