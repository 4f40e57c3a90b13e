#include "app/widgets/common/window_menu.h"

#include <algorithm>

#include <QMenu>
#include <QWidget>

QRect menuPlacement(const QSize menuSize, const QPoint globalPos, const QRect &window)
{
    int x = globalPos.x();
    int y = globalPos.y();
    if (x + menuSize.width() > window.right() + 1)
        x -= menuSize.width();
    if (y + menuSize.height() > window.bottom() + 1)
        y -= menuSize.height();
    // A menu larger than the window keeps its top left corner in view.
    x = std::max(window.left(), std::min(x, window.right() + 1 - menuSize.width()));
    y = std::max(window.top(), std::min(y, window.bottom() + 1 - menuSize.height()));
    return QRect(QPoint(x, y), menuSize);
}

void popUpInsideWindow(QMenu *menu, const QPoint globalPos, const QWidget *context)
{
    const QWidget *window = context ? context->window() : nullptr;
    if (!window) {
        menu->popup(globalPos);
        return;
    }
    menu->ensurePolished();
    const QRect inside = menuPlacement(menu->sizeHint(), globalPos, window->geometry());
    menu->popup(inside.topLeft());
}
