/*
 * Opens popup menus inside their window: a point or button becomes a global anchor rectangle, from
 * which menuPlacement() computes the menu's corner.
 */
#include "app/widgets/common/window_menu.h"

#include <algorithm>

#include <QMenu>
#include <QWidget>

QRect menuPlacement(const QSize menuSize, const QRect &anchor, const QRect &window)
{
    int x = anchor.left();
    int y = anchor.top() + anchor.height();
    // right() is left + width - 1, hence the + 1. In a window from 0 to 800, a 200-wide menu on a
    // 40-wide anchor at 700 would end at 900, so x becomes 540.
    if (x + menuSize.width() > window.right() + 1)
        x = anchor.left() + anchor.width() - menuSize.width();
    if (y + menuSize.height() > window.bottom() + 1)
        y = anchor.top() - menuSize.height();
    // A menu larger than the window keeps its top left corner in view.
    x = std::max(window.left(), std::min(x, window.right() + 1 - menuSize.width()));
    y = std::max(window.top(), std::min(y, window.bottom() + 1 - menuSize.height()));
    return QRect(QPoint(x, y), menuSize);
}

void popUpInsideWindow(QMenu *menu, const QRect &anchor, const QWidget *context)
{
    const QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        menu->popup(anchor.bottomLeft());
        return;
    }
    // Applies the style first, so that sizeHint() measures the menu as it will be shown.
    menu->ensurePolished();
    menu->popup(menuPlacement(menu->sizeHint(), anchor, window->geometry()).topLeft());
}

void popUpInsideWindow(QMenu *menu, const QPoint globalPos, const QWidget *context)
{
    popUpInsideWindow(menu, QRect(globalPos, QSize(0, 0)), context);
}

void popUpUnder(QMenu *menu, const QWidget *button)
{
    popUpInsideWindow(menu, QRect(button->mapToGlobal(QPoint()), button->size()), button);
}
