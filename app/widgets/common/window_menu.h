#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

// Where a menu of `menuSize` opened from `anchor` stands inside `window` (global coordinates):
// under the anchor from its left edge where it fits, else ending at its right edge or standing
// above it, and never past the window's edges.
QRect menuPlacement(QSize menuSize, const QRect &anchor, const QRect &window);

// Opens `menu` from `anchor` (a button, or the point where a row's ⋮ was pressed) inside the
// window of `context`: a menu near the window's edge opens towards the window instead of leaving
// it. It does not wait for the choice (no event loop of its own).
void popUpInsideWindow(QMenu *menu, const QRect &anchor, const QWidget *context);
void popUpInsideWindow(QMenu *menu, QPoint globalPos, const QWidget *context);
// The same under `button`.
void popUpUnder(QMenu *menu, const QWidget *button);
