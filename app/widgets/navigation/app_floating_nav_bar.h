/*
 * Declares a bar whose buttons are created once, in the constructor, and belong to its widget
 * tree; the accessors give the index passed at construction and a copy of the button list.
 */
#pragma once

#include <functional>

#include <QList>

#include "app/widgets/common/kit_surface.h"
#include "app/widgets/navigation/app_navigator.h"

class QAbstractButton;

// A floating card holding a navigation bar of destinations.
class AppFloatingNavBar final : public KitSurface
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppFloatingNavBar)

public:
    AppFloatingNavBar(const QList<NavItem> &destinations, int selected,
                      std::function<void(int)> onSelected, QWidget *parent = nullptr);

    int selected() const { return m_selected; }
    QList<QAbstractButton *> buttons() const { return m_buttons; }

private:
    int m_selected;
    QList<QAbstractButton *> m_buttons;
};
